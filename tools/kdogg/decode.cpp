// decode.cpp - "kdogg decode FILE -o OUT [--start FRAME] [--frames N] [--raw]
// [--quiet]": the stream, or part of it, as a WAV file (RF64 beyond 4 GiB)
// with every channel on its WAV speaker, or as headerless PCM.
//
// The output appears only when the whole decode succeeded (see
// sys::OpenOutput): a failure or an interrupt leaves the target as it was.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "commands.h"
#include "system.h"
#include "wav.h"

namespace kdogg {
namespace {

// Decodes a range of frames from an Ogg Vorbis file into a PCM WAV file. The arguments are parsed
// first, then the range is fitted to the stream's length, and only then is the output created. The
// header goes out first with its final sizes, so the loop that follows must write exactly the
// number of frames computed before it. The frames pass through one buffer, a chunk at a time.
constexpr int64_t kChunkFrames = 16384;

bool ParseCount(const std::string& text, int64_t& value) {
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0) return false;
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

std::string Code(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

int RunDecode(Context& context) {
    const Arguments& args = context.args;
    const std::string& path = args.Operands()[0];
    if (!args.Has("output")) return UsageError(context.line, "no output given (-o OUT, or -o - for standard output)");
    const std::string& target = args.Value("output");
    if (target.empty()) return UsageError(context.line, "the output name is empty");
    int64_t start = 0, frames = -1;
    if (args.Has("start") && !ParseCount(args.Value("start"), start))
        return UsageError(context.line, "--start takes a frame number, not '" + Printable(args.Value("start")) + "'");
    if (args.Has("frames") && !ParseCount(args.Value("frames"), frames))
        return UsageError(context.line,
                          "--frames takes a count of frames, not '" + Printable(args.Value("frames")) + "'");
    const bool raw = args.Has("raw");

    std::string reason;
    hostkit::Ref<IKDBasicAudioReaderW> reader = OpenReader(context.module, path, reason);
    if (!reader) return Fail("cannot open '" + Printable(path) + "': " + reason);
    AudioReaderInfo info;
    if (reader->GetInfo(&info) != S_OK) return Fail("'" + Printable(path) + "': the module gave no stream information");
    const WAVEFORMATEX format = info.waveFormat;
    const int64_t frameBytes = format.nBlockAlign;
    if (frameBytes <= 0 || format.wBitsPerSample != 16 || frameBytes != 2 * format.nChannels)
        return Fail("'" + Printable(path) + "': the module describes a PCM format kdogg cannot write");
    if (start > info.totalFrames)
        return Fail("--start " + std::to_string(start) + " lies beyond the end of the stream (" +
                    std::to_string(info.totalFrames) + " frames)");
    const int64_t available = info.totalFrames - start;
    if (frames < 0 || frames > available) frames = available;
    if (frames > std::numeric_limits<int64_t>::max() / frameBytes) return Fail("the stream is too long to write");
    const uint64_t dataBytes = static_cast<uint64_t>(frames * frameBytes);

    const SpeakerLayout layout = LayoutFor(format.nChannels);
    std::unique_ptr<sys::Output> out = sys::OpenOutput(target, path, reason);
    if (!out) return Fail("cannot write '" + Printable(target) + "': " + reason);
    // The header goes out with the first audio, in one write: a reader of a
    // pipe (sox among them) may take a short first read for the whole file.
    std::vector<unsigned char> header;
    if (!raw) header = WavHeader(format, layout, dataBytes, static_cast<uint64_t>(frames));
    const std::size_t headerBytes = header.size();

    // A progress bar on the terminal, unless the terminal is where the
    // audio goes.
    const bool progress =
        !args.Has("quiet") && sys::StderrIsTerminal() && !(out->IsStandardOutput() && sys::StdoutIsTerminal());
    std::vector<unsigned char> buffer = std::move(header);
    buffer.resize(headerBytes + static_cast<std::size_t>(kChunkFrames * frameBytes));
    std::size_t pending = headerBytes;
    bool ok = true;
    for (int64_t done = 0; ok && done < frames;) {
        const int64_t chunk = frames - done < kChunkFrames ? frames - done : kChunkFrames;
        const std::size_t bytes = static_cast<std::size_t>(chunk * frameBytes);
        unsigned char* audio = buffer.data() + pending;
        // Read does not say how much it wrote: what a damaged file cannot
        // deliver stays silence.
        std::memset(audio, 0, bytes);
        HRESULT hr = reader->Read(start + done, audio, static_cast<int32_t>(bytes));
        if (hr != S_OK) {
            if (progress) std::fputc('\n', stderr);
            return Fail(
                "'" + Printable(path) + "': decoding failed at frame " + std::to_string(start + done) + " (" +
                Code(hr) + "); " +
                (out->IsStandardOutput() ? "the output stops there" : "'" + Printable(target) + "' is left as it was"));
        }
        ToWavOrder(layout, audio, static_cast<std::size_t>(chunk));
        ok = out->Write(buffer.data(), pending + bytes, reason);
        pending = 0;
        done += chunk;
        if (progress) ShowProgress(done, frames);
    }
    if (ok && pending > 0) ok = out->Write(buffer.data(), pending, reason);  // no audio: the header alone
    if (progress) std::fputc('\n', stderr);
    const std::string where = out->IsStandardOutput() ? "standard output" : "'" + Printable(target) + "'";
    if (!ok || !out->Commit(reason)) return Fail("cannot write " + where + ": " + reason);
    return kExitOk;
}

}  // namespace

const Command kDecodeCommand = {
    {"decode",
     "FILE -o OUT [--start FRAME] [--frames N] [--raw] [--quiet]",
     "Decodes FILE to a WAV file (RF64 when it passes 4 GiB), each channel on its WAV speaker, or with --raw to "
     "headerless PCM. OUT appears, or is replaced, only when the whole decode succeeded.",
     {{"output", 'o', "OUT", "the file to write; - writes to standard output"},
      {"start", 0, "FRAME", "the first frame to decode (default 0)"},
      {"frames", 0, "N", "how many frames to decode (default: to the end)"},
      {"raw", 0, nullptr, "write headerless signed 16-bit little-endian PCM, channels in WAV order"},
      {"quiet", 'q', nullptr, "show no progress bar"}},
     1,
     1},
    RunDecode,
    true};

}  // namespace kdogg
