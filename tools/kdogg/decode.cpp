// decode.cpp - "kdogg decode FILE -o OUT.wav [--start FRAME] [--frames N]".
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands.h"

namespace kdogg {
namespace {

// Decodes a range of frames from an Ogg Vorbis file into a PCM WAV file. The arguments are parsed
// first, then the range is fitted to the stream's length, and only then is the output created. The
// header goes out first with its final sizes, so the loop that follows must write exactly the
// number of frames computed before it. The frames pass through one buffer, a chunk at a time.
constexpr int64_t kChunkFrames = 16384;

void PutLe(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    // Shifting puts the lowest byte first whatever the byte order of the machine: 44100 in 4 bytes
    // becomes 44 AC 00 00.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::vector<unsigned char> WavHeader(const WAVEFORMATEX& format, uint32_t dataBytes) {
    std::vector<unsigned char> h;
    auto tag = [&h](const char* text) { h.insert(h.end(), text, text + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own 8-byte chunk head. The 36 are 4 for "WAVE", 24 for the
    // whole fmt chunk and 8 for the head of the data chunk.
    PutLe(h, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    PutLe(h, 16, 4);
    PutLe(h, WAVE_FORMAT_PCM, 2);
    PutLe(h, format.nChannels, 2);
    PutLe(h, format.nSamplesPerSec, 4);
    PutLe(h, format.nAvgBytesPerSec, 4);
    PutLe(h, format.nBlockAlign, 2);
    PutLe(h, format.wBitsPerSample, 2);
    tag("data");
    PutLe(h, dataBytes, 4);
    return h;
}

bool ParseCount(const std::string& text, int64_t& value) {
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an older error
    // would otherwise reject a good number.
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || parsed < 0) return false;
    value = parsed;
    return true;
}

void ShowProgress(int64_t done, int64_t total) {
    constexpr int kWidth = 40;
    int filled = total > 0 ? static_cast<int>(done * kWidth / total) : kWidth;
    int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    // The precision takes the first `filled` characters of the 40 and the width pads the rest with
    // spaces. 16384 of 65536 frames give 10 marks and 25%.
    std::fprintf(stderr, "\r[%-*.*s] %3d%%", kWidth, filled, "########################################", percent);
    std::fflush(stderr);
}

}  // namespace

int RunDecode(Context& context) {
    std::string path, output;
    // -1 means no --frames was given. ParseCount refuses negative numbers, so a user cannot enter
    // it.
    int64_t start = 0, frames = -1;
    const std::vector<std::string>& a = context.args;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] == "-o" || a[i] == "--output") && i + 1 < a.size()) output = a[++i];
        else if (a[i] == "--start" && i + 1 < a.size()) {
            if (!ParseCount(a[++i], start)) return Fail("--start takes a frame number");
        } else if (a[i] == "--frames" && i + 1 < a.size()) {
            if (!ParseCount(a[++i], frames)) return Fail("--frames takes a count");
        } else if (path.empty() && a[i][0] != '-') path = a[i];
        else return Fail("usage: kdogg decode FILE -o OUT.wav [--start FRAME] [--frames N]");
    }
    if (path.empty() || output.empty()) return Fail("usage: kdogg decode FILE -o OUT.wav [--start FRAME] [--frames N]");

    hostkit::Ref<IKDBasicAudioReaderW> reader = OpenReader(context.module, path);
    if (!reader) return kExitFailure;
    AudioReaderInfo info;
    reader->GetInfo(&info);
    const WAVEFORMATEX format = info.waveFormat;
    const int64_t frameBytes = format.nBlockAlign;
    if (start > info.totalFrames) return Fail("--start lies beyond the end of the stream");
    int64_t available = info.totalFrames - start;
    // A count past the end is shortened to what is left: with 1000 frames, --start 900 --frames
    // 500 decodes 100. A start equal to the length is accepted and gives a WAV without samples.
    if (frames < 0 || frames > available) frames = available;
    // Both sizes in the header are 32-bit fields, and the larger one is the data size plus 36.
    if (frames * frameBytes > 0xFFFFFFFFll - 36) return Fail("the stream is too long for one WAV file");

    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) return Fail("cannot create '" + output + "': " + std::strerror(errno));
    std::vector<unsigned char> header = WavHeader(format, static_cast<uint32_t>(frames * frameBytes));
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();

    const bool progress = isatty(STDERR_FILENO) != 0;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kChunkFrames * frameBytes));
    for (int64_t done = 0; ok && done < frames;) {
        int64_t chunk = frames - done < kChunkFrames ? frames - done : kChunkFrames;
        std::size_t bytes = static_cast<std::size_t>(chunk * frameBytes);
        // Read does not say how much it wrote: what a damaged file cannot
        // deliver stays silence.
        std::memset(buffer.data(), 0, bytes);
        if (reader->Read(start + done, buffer.data(), static_cast<int32_t>(bytes)) != S_OK) {
            ok = false;
            break;
        }
        ok = std::fwrite(buffer.data(), 1, bytes, out) == bytes;
        done += chunk;
        if (progress) ShowProgress(done, frames);
    }
    if (progress) std::fputc('\n', stderr);
    // fclose comes first in the expression so that the file is closed even after a failure. It
    // also flushes, so an error in the last buffered bytes shows up only here.
    ok = (std::fclose(out) == 0) && ok;
    if (!ok) return Fail("cannot write '" + output + "'");
    return kExitOk;
}

}  // namespace kdogg
