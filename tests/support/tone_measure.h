// tone_measure.h - measuring tones in decoded or resampled audio: a sine's
// level and what is left beside it, and a tone's pitch.
#ifndef KD_TESTS_SUPPORT_TONE_MEASURE_H
#define KD_TESTS_SUPPORT_TONE_MEASURE_H

#include <cstddef>
#include <functional>
#include <vector>

namespace kdtest {

// The least-squares fit of a tone A sin(phase(n)) + B cos(phase(n)) to
// samples[0..count), n counted from the first sample, whose A and B may
// drift linearly across the stretch (as a sweep's level does through a
// filter's gentle roll-off): the amplitude at the stretch's middle, and
// the RMS of what the fit leaves (everything that is not the tone: aliases,
// images, noise, distortion).
struct ToneFit {
    double amplitude = 0;
    double residual = 0;
};
ToneFit FitPhase(const double* samples, std::size_t count, const std::function<double(std::size_t)>& phase);

// The same for a steady tone of `frequency` Hz in audio at `rate` Hz.
ToneFit FitTone(const double* samples, std::size_t count, double frequency, double rate);

// The pitch of the tone that dominates samples[0..count) at `rate` Hz, from
// the interval between its first and last rising zero crossings
// (interpolated between samples). 0 when there are fewer than two.
double MeasurePitch(const double* samples, std::size_t count, double rate);

// Samples of one channel of interleaved signed 16-bit little-endian PCM,
// scaled to [-1, 1): frames [firstFrame, firstFrame + frames).
std::vector<double> PcmChannel(const std::vector<unsigned char>& pcm, int channels, int channel, std::size_t firstFrame,
                               std::size_t frames);

// 20 log10(ratio), with a floor far below anything measured.
double Decibels(double ratio);

}  // namespace kdtest

#endif
