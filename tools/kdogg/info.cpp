// info.cpp - "kdogg info FILE [--json]".
#include <cinttypes>
#include <cstdio>

#include "commands.h"

namespace kdogg {

// Prints the stream's format, length, bit rate and description, either as one JSON object on a
// single line or as labelled text. Both forms are filled from the same GetInfo result, so a field
// added to one usually belongs in the other too.
int RunInfo(Context& context) {
    std::string path;
    bool json = false;
    for (const std::string& arg : context.args) {
        // The flag may stand before or after the file. The first other word is taken as the path,
        // and a second one is refused.
        if (arg == "--json") json = true;
        else if (path.empty()) path = arg;
        else return Fail("info takes one file");
    }
    if (path.empty()) return Fail("usage: kdogg info FILE [--json]");
    hostkit::Ref<IKDBasicAudioReaderW> reader = OpenReader(context.module, path);
    if (!reader) return kExitFailure;
    AudioReaderInfo info;
    if (reader->GetInfo(&info) != S_OK) return Fail("GetInfo failed");
    const WAVEFORMATEX& w = info.waveFormat;
    if (json) {
        // The path and the description are free text and go through JsonString, which adds the
        // quotes itself. A rate of 0 gives 0.000 seconds instead of a division by zero, while
        // 441000 frames at 44100 Hz give 10.000.
        std::printf("{\"file\": %s, \"channels\": %u, \"sampleRate\": %u, \"bitsPerSample\": %u, "
                    "\"blockAlign\": %u, \"bytesPerSecond\": %u, \"totalFrames\": %" PRId64
                    ", \"seconds\": %.3f, \"bitrateKbit\": %d, \"description\": %s}\n",
                    JsonString(path).c_str(), w.nChannels, static_cast<unsigned>(w.nSamplesPerSec), w.wBitsPerSample,
                    w.nBlockAlign, static_cast<unsigned>(w.nAvgBytesPerSec), info.totalFrames,
                    w.nSamplesPerSec ? static_cast<double>(info.totalFrames) / w.nSamplesPerSec : 0.0,
                    info.bitrateKbit, JsonString(info.description).c_str());
        return kExitOk;
    }
    std::printf("File:         %s\n", path.c_str());
    std::printf("Format:       PCM, %u-bit signed little-endian, %u channel%s, %u Hz\n", w.wBitsPerSample,
                w.nChannels, w.nChannels == 1 ? "" : "s", static_cast<unsigned>(w.nSamplesPerSec));
    std::printf("Length:       %" PRId64 " frames (%s)\n", info.totalFrames,
                FormatDuration(info.totalFrames, w.nSamplesPerSec).c_str());
    std::printf("Bit rate:     %d kbit/s\n", info.bitrateKbit);
    std::printf("Description:  %s\n", info.description);
    return kExitOk;
}

}  // namespace kdogg
