// rate_chain_test.cpp - a chain whose links change rate is heard at each
// link's own speed and pitch, in the first link's format: through the
// module, as the generator makes such chains and as a user makes them with
// oggenc and the files joined. (The timeline test holds the same chains to
// their reference frame by frame, in reads of every size and after seeks.)
#include <gtest/gtest.h>

#include <random>

#include "reader/chain_fixtures.h"
#include "reader/reader_test_util.h"
#include "reader/reference_timeline.h"
#include "support/tone_measure.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadWhole(IKDBasicAudioReaderW* reader, int64_t frames, int channels) {
    Bytes pcm(static_cast<std::size_t>(frames * channels * 2), 0xEE);
    EXPECT_EQ(reader->Read(0, pcm.data(), static_cast<int32_t>(pcm.size())), S_OK);
    return pcm;
}

TEST(RateChains, EveryLinkAtItsOwnPitchAndDurationOnTheFirstLinksTimeline) {
    kdtest::TempDir dir;
    int files = 0;
    for (const kdtest::ChainFixture& fixture : kdtest::RateChangeChains()) {
        std::vector<std::pair<std::string, std::string>> made = {
            {"generator", dir.Ogg(fixture.name + ".ogg", fixture.links)}};
        const std::string oggenc = kdtest::OggencChain(dir, fixture.name + " oggenc", fixture.links);
        if (!oggenc.empty()) made.emplace_back("oggenc", oggenc);
        for (const auto& [maker, path] : made) {
            const std::string name = fixture.name + " (" + maker + ")";
            const long rate = fixture.links[0].rate;
            const int channels = fixture.links[0].channels;
            auto reader = kdtest::NewReader();
            ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK) << name;
            AudioReaderInfo info;
            ASSERT_EQ(reader->GetInfo(&info), S_OK);
            EXPECT_EQ(info.waveFormat.nSamplesPerSec, static_cast<uint32_t>(rate)) << name;
            EXPECT_EQ(info.waveFormat.nChannels, channels) << name;
            // The length: each link's duration at the first link's rate.
            const std::vector<int64_t> starts = kdtest::TimelineStarts(fixture.links);
            EXPECT_EQ(info.totalFrames, starts.back()) << name;
            const Bytes pcm = ReadWhole(reader.Get(), info.totalFrames, channels);
            EXPECT_EQ(kdtest::FirstDifference(pcm, kdtest::ChainReference(path).pcm), -1) << name;
            for (std::size_t i = 0; i < fixture.links.size(); ++i) {
                const oggsynth::Link& link = fixture.links[i];
                const int64_t frames = starts[i + 1] - starts[i];
                if (link.channels <= channels) {
                    // Its first channel comes as it is (a mono link feeds
                    // every channel).
                    const double pitch = kdtest::PitchOf(pcm, channels, static_cast<double>(rate), starts[i], frames);
                    EXPECT_NEAR(pitch, link.frequency, link.frequency * 0.003)
                        << name << ", link " << i << " at " << link.rate << " Hz";
                } else {
                    // Mixed down: its first channel's tone is in the first
                    // channel at its own pitch, beside the others' tones.
                    const std::vector<double> samples =
                        kdtest::PcmChannel(pcm, channels, 0, static_cast<std::size_t>(starts[i] + frames / 10),
                                           static_cast<std::size_t>(frames * 8 / 10));
                    const double level =
                        kdtest::FitTone(samples.data(), samples.size(), link.frequency, static_cast<double>(rate))
                            .amplitude;
                    EXPECT_GT(level, 0.1) << name << ", link " << i << " at " << link.rate << " Hz";
                }
            }
            ++files;
        }
    }
    EXPECT_GE(files, 7);
}

// A seek into a converted link, and reads that cross from one link into
// the next, give what reading on gives.
TEST(RateChains, SeeksIntoConvertedLinksGiveWhatReadingOnGives) {
    kdtest::TempDir dir;
    for (const kdtest::ChainFixture& fixture : kdtest::RateChangeChains()) {
        const std::string path = dir.Ogg(fixture.name + ".ogg", fixture.links);
        const int channels = fixture.links[0].channels;
        const int64_t frameBytes = channels * 2;
        auto reader = kdtest::NewReader();
        ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
        AudioReaderInfo info;
        reader->GetInfo(&info);
        const Bytes whole = ReadWhole(reader.Get(), info.totalFrames, channels);
        std::vector<int64_t> starts;
        for (int64_t start : kdtest::TimelineStarts(fixture.links))
            for (int64_t d : {-3000, -1, 0, 1, 17000})
                starts.push_back(std::clamp<int64_t>(start + d, 0, info.totalFrames - 1));
        std::mt19937_64 random(0xC4A1 + starts.size());
        for (int i = 0; i < 40; ++i)
            starts.push_back(std::uniform_int_distribution<int64_t>(0, info.totalFrames - 1)(random));
        for (int64_t start : starts) {
            const int64_t frames = std::min<int64_t>(5000, info.totalFrames - start);
            Bytes got(static_cast<std::size_t>(frames * frameBytes));
            ASSERT_EQ(reader->Read(start, got.data(), static_cast<int32_t>(got.size())), S_OK);
            const Bytes want(whole.begin() + start * frameBytes, whole.begin() + (start + frames) * frameBytes);
            EXPECT_EQ(kdtest::FirstDifference(got, want), -1)
                << fixture.name << ": " << frames << " frames at " << start;
        }
    }
}

// A loud 5.1 link after a mono or stereo first link is mixed down with
// gains that keep full scale within full scale: the mix reaches the 16-bit
// limits no more often than the link's own channels do.
TEST(RateChains, ALoudSurroundLinkMixedDownDoesNotClip) {
    kdtest::TempDir dir;
    oggsynth::Link surround = oggsynth::LinkOf(6, 44100, 1.0, oggsynth::Signal::Noise);
    surround.amplitude = 1.0;
    surround.seed = 7;
    const std::vector<kdtest::LinkDecode> own = kdtest::DecodeLinks(dir.Ogg("surround.ogg", {surround}));
    ASSERT_EQ(own.size(), 1u);
    auto atLimit = [](const unsigned char* sample) {
        const int16_t value = static_cast<int16_t>(sample[0] | (sample[1] << 8));
        return value == 32767 || value == -32768;
    };
    int64_t sourceFrames = 0;
    const std::size_t frameBytes = 12;
    for (std::size_t f = 0; f + frameBytes <= own[0].pcm.size(); f += frameBytes) {
        bool any = false;
        for (std::size_t c = 0; c < 6; ++c) any |= atLimit(own[0].pcm.data() + f + 2 * c);
        sourceFrames += any;
    }
    for (int channels : {1, 2}) {
        const oggsynth::Link first = oggsynth::LinkOf(channels, 44100, 0.5, oggsynth::Signal::Sine);
        const std::string path = dir.Ogg("into " + std::to_string(channels) + ".ogg", {first, surround});
        auto reader = kdtest::NewReader();
        ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
        AudioReaderInfo info;
        reader->GetInfo(&info);
        const Bytes pcm = ReadWhole(reader.Get(), info.totalFrames, channels);
        const int64_t linkStart = oggsynth::FrameCount(first);
        int64_t atLimits = 0;
        double loudest = 0;
        for (int64_t f = linkStart; f < info.totalFrames; ++f)
            for (int c = 0; c < channels; ++c) {
                const unsigned char* sample = pcm.data() + (f * channels + c) * 2;
                atLimits += atLimit(sample);
                loudest = std::max(loudest,
                                   std::abs(static_cast<double>(static_cast<int16_t>(sample[0] | (sample[1] << 8)))));
            }
        EXPECT_LE(atLimits, sourceFrames * channels) << "into " << channels << " channels";
        EXPECT_GT(loudest, 8000) << "into " << channels << " channels: the link is heard";
    }
}

// The optional description of the links: where each starts on the
// timeline, its own format, and whether it is converted.
TEST(RateChains, TheLinksInterfaceDescribesEachLink) {
    kdtest::TempDir dir;
    auto reader = kdtest::NewReader();
    void* pointer = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IKDOggReaderLinks, &pointer), S_OK);
    hostkit::Ref<IKDOggReaderLinks> links(static_cast<IKDOggReaderLinks*>(pointer));
    int32_t count = 7;
    KDOggLink link{};
    EXPECT_EQ(links->GetLinkCount(&count), E_FAIL) << "no file is open";
    EXPECT_EQ(count, 0);
    EXPECT_EQ(links->GetLink(0, &link), E_FAIL);
    EXPECT_EQ(links->GetLinkCount(nullptr), E_POINTER);
    EXPECT_EQ(links->GetLink(0, nullptr), E_POINTER);

    const kdtest::ChainFixture chain = kdtest::RateChangeChains()[5];  // layout and rate together
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), dir.Ogg("chain.ogg", chain.links)), S_OK);
    ASSERT_EQ(links->GetLinkCount(&count), S_OK);
    ASSERT_EQ(count, static_cast<int32_t>(chain.links.size()));
    const std::vector<int64_t> starts = kdtest::TimelineStarts(chain.links);
    for (int32_t i = 0; i < count; ++i) {
        const oggsynth::Link& want = chain.links[static_cast<std::size_t>(i)];
        ASSERT_EQ(links->GetLink(i, &link), S_OK);
        EXPECT_EQ(link.size, sizeof(KDOggLink));
        EXPECT_EQ(link.channels, static_cast<uint32_t>(want.channels)) << i;
        EXPECT_EQ(link.rate, static_cast<uint32_t>(want.rate)) << i;
        EXPECT_EQ(link.converted, want.rate != chain.links[0].rate ? 1u : 0u) << i;
        EXPECT_EQ(link.startFrame, starts[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(link.frames, starts[static_cast<std::size_t>(i) + 1] - starts[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(link.nativeFrames, oggsynth::FrameCount(want)) << i;
    }
    KDOggLink untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    link = untouched;
    EXPECT_EQ(links->GetLink(count, &link), E_INVALIDARG);
    EXPECT_EQ(links->GetLink(-1, &link), E_INVALIDARG);
    EXPECT_EQ(std::memcmp(&link, &untouched, sizeof link), 0) << "nothing is written";
}

}  // namespace
