// chain_fixtures.cpp - see chain_fixtures.h.
#include "reader/chain_fixtures.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <vorbis/vorbisfile.h>

#include "reader/rate_converter.h"
#include "support/process_checks.h"
#include "support/tone_measure.h"

namespace kdtest {
namespace {

// Channels, rate and length go to LinkOf; the frequency is set afterwards because LinkOf takes no
// such argument.
oggsynth::Link Tone(int channels, long rate, double seconds, double frequency) {
    oggsynth::Link link = oggsynth::LinkOf(channels, rate, seconds, oggsynth::Signal::Sine);
    link.frequency = frequency;
    return link;
}

// Emits the low bytes first, so 0x1234 with bytes = 2 gives 34 12, and anything above the
// requested width is dropped. Keep bytes at 4 or less: a fifth step would shift a 32-bit value by
// 32, which is undefined.
void PutLe(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A plain 16-bit PCM WAV file of the link's audio.
std::vector<unsigned char> Wav(const oggsynth::Link& link) {
    const std::vector<std::vector<float>> planes = oggsynth::Render(link);
    // The check keeps planes[0] from being read when there is no channel. The first plane sets the
    // frame count for all, so the planes must be equally long.
    const uint32_t frames = static_cast<uint32_t>(planes.empty() ? 0 : planes[0].size());
    const uint32_t channels = static_cast<uint32_t>(link.channels), data = frames * channels * 2;
    std::vector<unsigned char> out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own tag and size field, 8 bytes of the 44-byte header: 2000
    // mono frames make data 4000 and this field 4036.
    PutLe(out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, channels, 2);
    PutLe(out, static_cast<uint32_t>(link.rate), 4);
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    PutLe(out, static_cast<uint32_t>(link.rate) * channels * 2, 4);
    PutLe(out, channels * 2, 2);
    PutLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, data, 4);
    // Frames outside, channels inside, since WAV samples are interleaved.
    for (uint32_t f = 0; f < frames; ++f)
        for (const auto& plane : planes) {
            // A sample of 1.0 becomes 32767 and -1.0 becomes -32767; the clamp acts on values
            // beyond that, which would otherwise wrap round in the 16-bit cast.
            const long v = std::clamp(std::lround(plane[f] * 32767.0), -32768L, 32767L);
            PutLe(out, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(v))), 2);
        }
    return out;
}

}  // namespace

std::vector<ChainFixture> RateChangeChains() {
    // Built ahead of the table because Tone has no parameter for the one-page flag.
    oggsynth::Link onePage = Tone(1, 8000, 0.25, 600);
    onePage.onePage = true;
    return {
        {"44.1 kHz then 8 kHz", {Tone(2, 44100, 1.0, 440), Tone(2, 8000, 1.0, 660)}},
        {"8 kHz then 44.1 kHz", {Tone(2, 8000, 0.8, 500), Tone(2, 44100, 0.8, 350)}},
        {"48 kHz then 44.1 kHz", {Tone(2, 48000, 0.6, 1000), Tone(2, 44100, 0.7, 700)}},
        {"22.05 kHz, 48 kHz, 96 kHz", {Tone(1, 22050, 0.5, 400), Tone(1, 48000, 0.5, 800), Tone(1, 96000, 0.5, 550)}},
        {"96 kHz, 22.05 kHz, 8 kHz, 44.1 kHz",
         {Tone(2, 96000, 0.4, 900), Tone(2, 22050, 0.5, 450), Tone(2, 8000, 0.6, 300), Tone(2, 44100, 0.4, 750)}},
        {"layout and rate: stereo 44.1 kHz, 5.1 48 kHz, mono 22.05 kHz",
         {Tone(2, 44100, 0.5, 440), Tone(6, 48000, 0.5, 330), Tone(1, 22050, 0.5, 520)}},
        {"a one-page link at 8 kHz between 44.1 kHz links",
         {Tone(2, 44100, 0.5, 440), onePage, Tone(2, 44100, 0.5, 880)}},
    };
}

// A running sum in which each link is rounded by itself. One second at 44100 Hz followed by one at
// 8000 Hz gives 0, 44100, 88200. An empty list gives just {0}, as front() is only reached inside
// the loop.
std::vector<int64_t> TimelineStarts(const std::vector<oggsynth::Link>& links) {
    std::vector<int64_t> starts = {0};
    for (const oggsynth::Link& link : links)
        starts.push_back(starts.back() +
                         kdreader::ConvertedLength(oggsynth::FrameCount(link), link.rate, links.front().rate));
    return starts;
}

std::string OggencChain(const TempDir& dir, const std::string& name, const std::vector<oggsynth::Link>& links) {
    if (!HaveTool("oggenc", "--version")) return "";
    std::vector<unsigned char> chain;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (links[i].channels > 2) return "";
        const std::string wav = dir.Write(name + "." + std::to_string(i) + ".wav", Wav(links[i]));
        const std::string ogg = dir.File(name + "." + std::to_string(i) + ".ogg");
        // Each link gets its own serial number, 1000, 1001 and so on, because the logical streams
        // of a chained Ogg file must differ in theirs.
        if (RunTool({"oggenc", "--quiet", "--serial", std::to_string(1000 + i), "-o", ogg, wav}) != 0) return "";
        std::ifstream in(ogg, std::ios::binary);
        chain.insert(chain.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return dir.Write(name + ".ogg", chain);
}

std::vector<LinkDecode> DecodeLinks(const std::string& path) {
    std::vector<LinkDecode> links;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return links;
    // One entry per link is made before decoding, so that the section number from ov_read can
    // index the list, and a link without audio still counts.
    for (int i = 0; i < ov_streams(&file); ++i) {
        const vorbis_info* info = ov_info(&file, i);
        links.push_back({info->rate, info->channels, {}});
    }
    // libvorbisfile 1.3.7 stands past the start after opening a chain whose
    // first link is a single audio page, as a short tone's is: back to it.
    ov_pcm_seek(&file, 0);
    char buffer[8192];
    int section = 0;
    long got;
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. One call returns audio
    // of a single link, so section holds for the whole buffer; 0 marks the end of the file.
    while ((got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) != 0) {
        if (got < 0) continue;  // a hole: none in these fixtures
        if (section >= 0 && section < static_cast<int>(links.size()))
            links[static_cast<std::size_t>(section)].pcm.insert(links[static_cast<std::size_t>(section)].pcm.end(),
                                                                buffer, buffer + got);
    }
    ov_clear(&file);
    return links;
}

double PitchOf(const std::vector<unsigned char>& pcm, int channels, double rate, int64_t first, int64_t frames) {
    // Whole-number division: 2000 frames give an edge of 200 and leave 1600 to measure, while
    // fewer than 10 frames are measured untrimmed.
    const int64_t edge = frames / 10;
    const std::vector<double> samples = PcmChannel(pcm, channels, 0, static_cast<std::size_t>(first + edge),
                                                   static_cast<std::size_t>(frames - 2 * edge));
    return MeasurePitch(samples.data(), samples.size(), rate);
}

}  // namespace kdtest
