// info.cpp - "kdogg info [--json] FILE...".
#include <cinttypes>
#include <cstdio>

#include "commands.h"

namespace kdogg {
namespace {

int RunInfo(Context& context) {
    const bool json = context.args.Has("json");
    return ForEachFile(context, json, [json](const std::string& path, IKDBasicAudioReaderW* reader) {
        AudioReaderInfo info;
        if (reader->GetInfo(&info) != S_OK) return std::string("the module gave no stream information");
        const WAVEFORMATEX& w = info.waveFormat;
        if (json) {
            std::printf("{\"file\": %s, \"channels\": %u, \"sampleRate\": %u, \"bitsPerSample\": %u, "
                        "\"blockAlign\": %u, \"bytesPerSecond\": %u, \"totalFrames\": %" PRId64
                        ", \"seconds\": %.3f, \"bitrateKbit\": %d, \"description\": %s}\n",
                        JsonString(path).c_str(), w.nChannels, static_cast<unsigned>(w.nSamplesPerSec),
                        w.wBitsPerSample, w.nBlockAlign, static_cast<unsigned>(w.nAvgBytesPerSec), info.totalFrames,
                        w.nSamplesPerSec ? static_cast<double>(info.totalFrames) / w.nSamplesPerSec : 0.0,
                        info.bitrateKbit, JsonString(info.description).c_str());
            return std::string();
        }
        std::printf("File:         %s\n", Printable(path).c_str());
        std::printf("Format:       PCM, %u-bit signed little-endian, %u channel%s, %u Hz\n", w.wBitsPerSample,
                    w.nChannels, w.nChannels == 1 ? "" : "s", static_cast<unsigned>(w.nSamplesPerSec));
        std::printf("Length:       %" PRId64 " frames (%s)\n", info.totalFrames,
                    FormatDuration(info.totalFrames, w.nSamplesPerSec).c_str());
        std::printf("Bit rate:     %d kbit/s\n", info.bitrateKbit);
        std::printf("Description:  %s\n", Printable(info.description).c_str());
        return std::string();
    });
}

}  // namespace

const Command kInfoCommand = {
    {"info",
     "[--json] FILE...",
     "Shows each file's format, length, bit rate and description.",
     {{"json", 0, nullptr, "one JSON object per file, one per line, each with its file name"}},
     1,
     -1},
    RunInfo,
    true};

}  // namespace kdogg
