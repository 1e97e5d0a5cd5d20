// independent_decoder_test.cpp - the module's PCM against two decoders that
// share no code with it: oggdec (Debian's vorbis-tools, on the same
// libvorbisfile, so byte for byte the same), and FFmpeg's own Vorbis
// decoder (a separate implementation, so the same within rounding).
//
// The FFmpeg tolerance comes from measuring these fixtures: the two
// decoders start on the same frame, differ by at most 1 LSB on about 0.1 %
// of the samples, and agree at 106.9 to 114.5 dB SNR. The test allows
// 2 LSB and asks for 95 dB, which a decode that slips by one frame (under
// 30 dB), swaps channels or drops a packet (under 10 dB) cannot reach.
// FFmpeg trims the last packet of a link differently (by up to 128 frames
// here), so the last 256 frames of each link are left out and the lengths
// may differ by that much.
//
// The tools are installed by scripts/install-deps.sh; a machine without
// them skips these tests with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "reader/reader_test_util.h"
#include "support/process_checks.h"

namespace {

constexpr int kLinkEndFrames = 256;
constexpr double kMinSnrDb = 95.0;
constexpr int kMaxDifference = 2;

using kdtest::HaveTool;
using kdtest::RunTool;

std::vector<int16_t> Samples(const std::vector<unsigned char>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

struct Case {
    const char* name;
    std::vector<oggsynth::Link> links;
};

std::vector<Case> SingleLinkCases() {
    using oggsynth::LinkOf;
    using oggsynth::Signal;
    oggsynth::Link tagged = LinkOf(2, 44100, 1, Signal::Sweep, 0.5f);
    oggsynth::Link loud = LinkOf(2, 44100, 1, Signal::Noise, 0.5f);
    loud.amplitude = 1.0;
    tagged.comments = {"ARTIST=Someone", "TITLE=Something", "GENRE=Test"};
    return {
        {"mono sine 44.1 kHz", {LinkOf(1, 44100, 2, Signal::Sine)}},
        {"stereo sweep q0.5, tagged", {tagged}},
        {"stereo noise q-0.1", {LinkOf(2, 44100, 1, Signal::Noise, -0.1f)}},
        {"stereo noise q1.0", {LinkOf(2, 44100, 1, Signal::Noise, 1.0f)}},
        {"stereo noise at full scale (clipping)", {loud}},
        {"3 channels sine 32 kHz", {LinkOf(3, 32000, 1, Signal::Sine)}},
        {"4 channels sweep", {LinkOf(4, 44100, 1, Signal::Sweep)}},
        {"5 channels sine", {LinkOf(5, 44100, 1, Signal::Sine)}},
        {"5.1 noise 48 kHz", {LinkOf(6, 48000, 1, Signal::Noise)}},
        {"7.1 noise 48 kHz", {LinkOf(8, 48000, 1, Signal::Noise)}},
        {"stereo sweep 96 kHz", {LinkOf(2, 96000, 1, Signal::Sweep)}},
        {"mono noise 11.025 kHz", {LinkOf(1, 11025, 2, Signal::Noise)}},
        {"mono sweep 8 kHz", {LinkOf(1, 8000, 2, Signal::Sweep)}},
        {"stereo silence", {LinkOf(2, 44100, 1, Signal::Silence)}},
        {"stereo, 50 ms", {LinkOf(2, 44100, 0.05, Signal::Sine)}},
    };
}

class IndependentDecoderTest : public ::testing::Test {
protected:
    // The module's whole stream, read as a host reads it.
    static std::vector<unsigned char> ModulePcm(const std::string& path) {
        auto reader = kdtest::NewReader();
        EXPECT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK) << path;
        AudioReaderInfo info;
        reader->GetInfo(&info);
        return kdtest::ReadFrames(reader.Get(), 0, info.totalFrames, info.waveFormat.nChannels, 65536);
    }

    kdtest::TempDir dir_;
};

TEST_F(IndependentDecoderTest, ModuleEqualsOggdecByteForByte) {
    if (!HaveTool("oggdec", "--version")) GTEST_SKIP() << "oggdec (vorbis-tools) is not installed";
    // Single links only: oggdec 1.4.2 starts its output afresh at each new
    // link of a chain, so only a chain's last link would be left to compare.
    for (const Case& c : SingleLinkCases()) {
        const std::string ogg = dir_.Ogg("in.ogg", c.links), raw = dir_.File("oggdec.raw");
        ASSERT_EQ(RunTool({"oggdec", "--quiet", "--raw", "--bits", "16", "--endianness", "0", "--sign", "1", "--output",
                           raw, ogg}),
                  0)
            << c.name;
        std::vector<unsigned char> want = kdtest::ReadFileBytes(raw);
        std::vector<unsigned char> got = ModulePcm(ogg);
        EXPECT_EQ(got.size(), want.size()) << c.name;
        EXPECT_EQ(kdtest::FirstDifference(got, want), -1) << c.name;
    }
}

// FFmpeg writes its native channel layouts: output channel j carries the
// Vorbis channel kFromVorbis[channels - 1][j] (the Vorbis orders put the
// centre second and the LFE last; FFmpeg's put the centre third and the
// LFE fourth).
constexpr int kFromVorbis[8][8] = {
    {0},
    {0, 1},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 5, 3, 4},
    {0, 2, 1, 6, 5, 3, 4},
    {0, 2, 1, 7, 5, 6, 3, 4},
};

struct Agreement {
    double snrDb = 0;  // infinite when the signal and the difference are both empty
    int maxDifference = 0;
    long compared = 0;
};

// Compares the module's samples with FFmpeg's, frame by frame from frame
// 0, leaving out the last frames of each link.
Agreement Compare(const std::vector<int16_t>& module, const std::vector<int16_t>& ffmpeg, int channels,
                  const std::vector<int64_t>& linkEnds) {
    Agreement a;
    double signal = 0, error = 0;
    const int64_t frames = static_cast<int64_t>(std::min(module.size(), ffmpeg.size()) / channels);
    std::size_t link = 0;
    for (int64_t t = 0; t < frames; ++t) {
        while (link + 1 < linkEnds.size() && t >= linkEnds[link]) ++link;
        if (t >= linkEnds[link] - kLinkEndFrames) continue;
        for (int j = 0; j < channels; ++j) {
            const int m = module[static_cast<std::size_t>(t * channels + kFromVorbis[channels - 1][j])];
            const int f = ffmpeg[static_cast<std::size_t>(t * channels + j)];
            signal += double(m) * m;
            error += double(m - f) * (m - f);
            a.maxDifference = std::max(a.maxDifference, std::abs(m - f));
            ++a.compared;
        }
    }
    a.snrDb = error == 0 ? INFINITY : 10 * std::log10(signal / error);
    return a;
}

TEST_F(IndependentDecoderTest, ModuleAgreesWithFfmpegsOwnDecoder) {
    if (!HaveTool("ffmpeg", "-version")) GTEST_SKIP() << "ffmpeg is not installed";
    std::vector<Case> cases = SingleLinkCases();
    // A chain of one layout: each link is compared up to its last packet.
    cases.push_back({"chain of two stereo links",
                     {oggsynth::LinkOf(2, 44100, 1, oggsynth::Signal::Sine),
                      oggsynth::LinkOf(2, 44100, 1, oggsynth::Signal::Sweep)}});
    for (const Case& c : cases) {
        const std::string ogg = dir_.Ogg("in.ogg", c.links), raw = dir_.File("ffmpeg.raw");
        // "-c:a vorbis" before the input picks FFmpeg's native decoder, not
        // its wrapper of libvorbis.
        ASSERT_EQ(RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-c:a", "vorbis", "-i", ogg, "-f", "s16le",
                           "-c:a", "pcm_s16le", raw}),
                  0)
            << c.name;
        const int channels = c.links[0].channels;
        std::vector<int64_t> linkEnds;
        int64_t end = 0;
        for (const oggsynth::Link& link : c.links) linkEnds.push_back(end += oggsynth::FrameCount(link));
        std::vector<int16_t> module = Samples(ModulePcm(ogg));
        std::vector<int16_t> ffmpeg = Samples(kdtest::ReadFileBytes(raw));
        ASSERT_EQ(static_cast<int64_t>(module.size()) / channels, end) << c.name;
        EXPECT_NEAR(static_cast<double>(ffmpeg.size()) / channels, static_cast<double>(end),
                    kLinkEndFrames * c.links.size())
            << c.name;
        Agreement a = Compare(module, ffmpeg, channels, linkEnds);
        std::printf("  %-40s SNR %6.1f dB, max difference %d LSB over %ld samples\n", c.name, a.snrDb, a.maxDifference,
                    a.compared);
        EXPECT_GT(a.compared, 0) << c.name;
        EXPECT_LE(a.maxDifference, kMaxDifference) << c.name;
        if (c.links[0].signal != oggsynth::Signal::Silence) {
            EXPECT_GE(a.snrDb, kMinSnrDb) << c.name;
        }
    }
}

}  // namespace
