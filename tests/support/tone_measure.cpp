// tone_measure.cpp - see tone_measure.h.
#include "support/tone_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kdtest {

// Measures tones in sample arrays by least squares and by zero crossings. FitTone turns a
// frequency into a linear phase and leaves the work to FitPhase, which builds normal equations
// from the samples, solves them and then runs over the samples again for the residual. PcmChannel
// produces the scaled doubles that the measuring functions take, and Decibels puts a ratio of
// their results on a log scale. Too few samples or a singular system give a fit of zeros.
ToneFit FitPhase(const double* samples, std::size_t count, const std::function<double(std::size_t)>& phase) {
    // Four columns: sin and cos of the phase, and each times the distance
    // from the stretch's middle (a level and phase that drift linearly, as
    // a sweep's do through a filter's gentle roll-off). Normal equations,
    // solved by elimination with partial pivoting.
    if (count < 4) return {};
    constexpr int kColumns = 4;
    std::vector<double> columns(count * kColumns);
    double normal[kColumns][kColumns + 1] = {};
    // Distances are scaled to run from -1 to 1, which keeps the columns of similar size: for 5
    // samples the middle is 2 and the scale 0.5.
    const double middle = static_cast<double>(count - 1) / 2, scale = 1 / std::max(middle, 1.0);
    for (std::size_t n = 0; n < count; ++n) {
        const double p = phase(n), s = std::sin(p), c = std::cos(p), d = (static_cast<double>(n) - middle) * scale;
        double* row = &columns[n * kColumns];
        row[0] = s, row[1] = c, row[2] = d * s, row[3] = d * c;
        for (int i = 0; i < kColumns; ++i) {
            for (int j = 0; j < kColumns; ++j) normal[i][j] += row[i] * row[j];
            normal[i][kColumns] += row[i] * samples[n];
        }
    }
    for (int i = 0; i < kColumns; ++i) {
        int pivot = i;
        for (int r = i + 1; r < kColumns; ++r)
            if (std::fabs(normal[r][i]) > std::fabs(normal[pivot][i])) pivot = r;
        // No usable pivot means that the columns are linearly dependent, as with a phase that
        // stays constant.
        if (normal[pivot][i] == 0) return {};
        for (int j = 0; j <= kColumns; ++j) std::swap(normal[i][j], normal[pivot][j]);
        for (int r = 0; r < kColumns; ++r) {
            if (r == i) continue;
            const double f = normal[r][i] / normal[i][i];
            // Starts at column i because the earlier columns of row i are already zero.
            for (int j = i; j <= kColumns; ++j) normal[r][j] -= f * normal[i][j];
        }
    }
    double weight[kColumns];
    for (int i = 0; i < kColumns; ++i) weight[i] = normal[i][kColumns] / normal[i][i];
    double left = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double* row = &columns[n * kColumns];
        double fitted = 0;
        for (int i = 0; i < kColumns; ++i) fitted += weight[i] * row[i];
        left += (samples[n] - fitted) * (samples[n] - fitted);
    }
    // At the middle the distance is 0 and the drift columns vanish, so the first two weights alone
    // give the amplitude there.
    return {std::hypot(weight[0], weight[1]), std::sqrt(left / static_cast<double>(count))};
}

ToneFit FitTone(const double* samples, std::size_t count, double frequency, double rate) {
    const double step = 2 * 3.14159265358979323846 * frequency / rate;
    return FitPhase(samples, count, [step](std::size_t n) { return step * static_cast<double>(n); });
}

double MeasurePitch(const double* samples, std::size_t count, double rate) {
    double first = -1, last = -1;
    long crossings = 0;
    for (std::size_t n = 1; n < count; ++n) {
        if (samples[n - 1] < 0 && samples[n] >= 0) {
            // Linear interpolation: -1 at index 4 and 3 at index 5 cross at 4 + 1/4 = 4.25.
            const double at = static_cast<double>(n - 1) + samples[n - 1] / (samples[n - 1] - samples[n]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    // N crossings span N - 1 periods: 11 crossings from 10 to 110 at 1000 Hz give 10 * 1000 / 100
    // = 100 Hz.
    return static_cast<double>(crossings - 1) * rate / (last - first);
}

std::vector<double> PcmChannel(const std::vector<unsigned char>& pcm, int channels, int channel, std::size_t firstFrame,
                               std::size_t frames) {
    std::vector<double> out;
    out.reserve(frames);
    for (std::size_t f = firstFrame; f < firstFrame + frames; ++f) {
        const std::size_t at = (f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)) * 2;
        // Data that ends early gives a shorter result, not an error.
        if (at + 2 > pcm.size()) break;
        int16_t v;
        std::memcpy(&v, pcm.data() + at, 2);
        out.push_back(v / 32768.0);
    }
    return out;
}

// The added 1e-30 keeps a ratio of 0 finite, at -600 dB.
double Decibels(double ratio) { return 20 * std::log10(std::fabs(ratio) + 1e-30); }

}  // namespace kdtest
