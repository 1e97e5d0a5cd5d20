// info.cpp - "kdogg info [--json] FILE...".
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "commands.h"

namespace kdogg {
namespace {

// The links of a chain, from the reader's optional interface; none for a
// file of one link (or a module without the interface).
std::vector<KDOggLink> LinksOf(IKDBasicAudioReaderW* reader) {
    std::vector<KDOggLink> links;
    void* pointer = nullptr;
    // A refusal is not an error: the caller gets an empty list and shows the file without links.
    if (reader->QueryInterface(IID_IKDOggReaderLinks, &pointer) != S_OK) return links;
    hostkit::Ref<IKDOggReaderLinks> chain(static_cast<IKDOggReaderLinks*>(pointer));
    int32_t count = 0;
    // A single link would only repeat the stream's own figures, so it counts as no chain.
    if (chain->GetLinkCount(&count) != S_OK || count < 2) return links;
    for (int32_t i = 0; i < count; ++i) {
        KDOggLink link{};
        // A link that cannot be read is left out, so the list may be shorter than `count`.
        if (chain->GetLink(i, &link) == S_OK) links.push_back(link);
    }
    return links;
}

int RunInfo(Context& context) {
    const bool json = context.args.Has("json");
    // The lambda returns ForEachFile's reason: an empty string when the file was shown, otherwise
    // the text to report. Each return names std::string explicitly, because a lambda with no
    // stated return type needs the same type from all of them.
    return ForEachFile(context, json, [json](const std::string& path, IKDBasicAudioReaderW* reader) {
        AudioReaderInfo info;
        // Leaves before anything is printed, so a failed file puts no half-finished object on
        // standard output.
        if (reader->GetInfo(&info) != S_OK) return std::string("the module gave no stream information");
        const WAVEFORMATEX& w = info.waveFormat;
        const std::vector<KDOggLink> links = LinksOf(reader);
        if (json) {
            // The object is left open here so that the links can follow; its brace and line end
            // come last. A sample rate of 0 gives 0 seconds instead of a division by zero. Texts
            // go through JsonString, which adds their quotes, so the format has none around them.
            std::printf(
                "{\"file\": %s, \"channels\": %u, \"sampleRate\": %u, \"bitsPerSample\": %u, "
                "\"blockAlign\": %u, \"bytesPerSecond\": %u, \"totalFrames\": %" PRId64
                ", \"seconds\": %.3f, \"bitrateKbit\": %d, \"description\": %s",
                JsonString(path).c_str(), w.nChannels, static_cast<unsigned>(w.nSamplesPerSec), w.wBitsPerSample,
                w.nBlockAlign, static_cast<unsigned>(w.nAvgBytesPerSec), info.totalFrames,
                w.nSamplesPerSec ? static_cast<double>(info.totalFrames) / w.nSamplesPerSec : 0.0, info.bitrateKbit,
                JsonString(info.description).c_str());
            // The "links" key appears only for a chain, so a reader of the output must treat it as
            // optional.
            if (!links.empty()) {
                std::printf(", \"links\": [");
                for (std::size_t i = 0; i < links.size(); ++i)
                    std::printf("%s{\"startFrame\": %" PRId64 ", \"frames\": %" PRId64
                                ", \"channels\": %u, \"sampleRate\": %u, \"nativeFrames\": %" PRId64
                                ", \"converted\": %s}",
                                i == 0 ? "" : ", ", links[i].startFrame, links[i].frames, links[i].channels,
                                links[i].rate, links[i].nativeFrames, links[i].converted ? "true" : "false");
                std::printf("]");
            }
            std::printf("}\n");
            return std::string();
        }
        std::printf("File:         %s\n", Printable(path).c_str());
        // The casts make the DWORD fields match %u, as DWORD is an unsigned long on Windows.
        std::printf("Format:       PCM, %u-bit signed little-endian, %u channel%s, %u Hz\n", w.wBitsPerSample,
                    w.nChannels, w.nChannels == 1 ? "" : "s", static_cast<unsigned>(w.nSamplesPerSec));
        std::printf("Length:       %" PRId64 " frames (%s)\n", info.totalFrames,
                    FormatDuration(info.totalFrames, w.nSamplesPerSec).c_str());
        std::printf("Bit rate:     %d kbit/s\n", info.bitrateKbit);
        // The description comes from the module, so it is escaped like the file name before it
        // reaches a terminal.
        std::printf("Description:  %s\n", Printable(info.description).c_str());
        // A chain: where each link lies, and what it was before it was
        // delivered in the first link's format.
        for (std::size_t i = 0; i < links.size(); ++i) {
            // Only the first row carries the word "Link"; the others get blanks of the same width
            // to keep the columns. Numbers count from 1, and the second frame number is exclusive:
            // a link of 1000 frames at 0 reads "0 to 1000", and frame 1000 is no longer in it.
            std::printf("%s %2zu:      frames %" PRId64 " to %" PRId64 ", %u channel%s, %u Hz",
                        i == 0 ? "Link" : "    ", i + 1, links[i].startFrame, links[i].startFrame + links[i].frames,
                        links[i].channels, links[i].channels == 1 ? "" : "s", links[i].rate);
            // The native count is shown only here, since conversion to the first link's rate can
            // change the number of frames.
            if (links[i].converted)
                std::printf(" (%" PRId64 " frames, converted to %u Hz)", links[i].nativeFrames,
                            static_cast<unsigned>(w.nSamplesPerSec));
            std::printf("\n");
        }
        return std::string();
    });
}

}  // namespace

// The final `true` makes main load the module first, which RunInfo needs because OpenReader
// creates its readers from it.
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
