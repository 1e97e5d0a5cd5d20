// chain_test.cpp - chained files: links in one layout come out exactly as
// the decoder gives them; links with another channel count are mixed into
// the first link's layout, and positions stay exact.
#include <gtest/gtest.h>

#include <cmath>

#include "reader/rate_converter.h"
#include "reader_test_util.h"

namespace {

// A link of the generator with its own noise seed.
oggsynth::Link MakeLink(int channels, long rate, double seconds, oggsynth::Signal signal, uint32_t seed) {
    oggsynth::Link link = oggsynth::LinkOf(channels, rate, seconds, signal);
    link.seed = seed;
    return link;
}

int16_t Sample(const std::vector<unsigned char>& pcm, std::size_t index) {
    int16_t v;
    std::memcpy(&v, pcm.data() + index * 2, 2);
    return v;
}

TEST(ChainTest, SameLayoutLinksEqualThePlainDecode) {
    kdtest::TempDir dir;
    const std::vector<oggsynth::Link> links = {MakeLink(2, 44100, 0.8, oggsynth::Signal::Sine, 1),
                                               MakeLink(2, 44100, 1.1, oggsynth::Signal::Noise, 2),
                                               MakeLink(2, 44100, 0.5, oggsynth::Signal::Sweep, 3)};
    std::string path = dir.Ogg("three stereo links.ogg", links);
    kdtest::ReferenceStream want = kdtest::DecodeReference(path);
    auto reader = kdtest::NewReader();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
    kdtest::RawInfo info = kdtest::GetRawInfo(reader.Get());
    int64_t frames = 0;
    for (const auto& link : links) frames += oggsynth::FrameCount(link);
    EXPECT_EQ(kdtest::At<int64_t>(info.bytes, 24), frames);
    std::vector<unsigned char> got = kdtest::ReadFrames(reader.Get(), 0, want.totalFrames, 2, 4096);
    EXPECT_EQ(kdtest::FirstDifference(got, want.pcm), -1);
    EXPECT_EQ(static_cast<int64_t>(want.pcm.size()), frames * 4);
}

// A link at another rate takes its length at the first link's rate; the
// first link is the plain decode's as it is.
TEST(ChainTest, ALinkAtAnotherRateTakesItsLengthAtTheFirstLinksRate) {
    kdtest::TempDir dir;
    const std::vector<oggsynth::Link> links = {MakeLink(2, 44100, 0.7, oggsynth::Signal::Sine, 1),
                                               MakeLink(2, 22050, 0.9, oggsynth::Signal::Noise, 2)};
    std::string path = dir.Ogg("two rates.ogg", links);
    kdtest::ReferenceStream want = kdtest::DecodeReference(path);
    auto reader = kdtest::NewReader();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
    kdtest::RawInfo info = kdtest::GetRawInfo(reader.Get());
    const int64_t first = oggsynth::FrameCount(links[0]);
    const int64_t frames = first + kdreader::ConvertedLength(oggsynth::FrameCount(links[1]), 22050, 44100);
    EXPECT_EQ(kdtest::At<int64_t>(info.bytes, 24), frames);
    EXPECT_EQ(kdtest::At<uint32_t>(info.bytes, 64), 44100u) << "the first link's rate";
    std::vector<unsigned char> got = kdtest::ReadFrames(reader.Get(), 0, frames, 2, 4096);
    got.resize(static_cast<std::size_t>(first) * 4);
    want.pcm.resize(got.size());
    EXPECT_EQ(kdtest::FirstDifference(got, want.pcm), -1);
}

class MixedChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A stereo link, a mono link, a 5.1 link with a tone on the centre
        // channel only, and a stereo link again.
        links_ = {
            MakeLink(2, 44100, 0.6, oggsynth::Signal::Sweep, 1), MakeLink(1, 44100, 0.5, oggsynth::Signal::Noise, 2),
            MakeLink(6, 44100, 0.4, oggsynth::Signal::Sine, 3), MakeLink(2, 44100, 0.3, oggsynth::Signal::Noise, 4)};
        links_[2].channelGains = {0, 1, 0, 0, 0, 0};
        links_[2].amplitude = 0.8;
        chain_ = dir_.Ogg("mixed.ogg", links_);
        for (std::size_t i = 0; i < links_.size(); ++i)
            alone_.push_back(kdtest::DecodeReference(dir_.Ogg("link" + std::to_string(i) + ".ogg", {links_[i]})));
        reader_ = kdtest::NewReader();
        ASSERT_EQ(kdtest::OpenPath(reader_.Get(), chain_), S_OK);
        for (const auto& link : links_) total_ += oggsynth::FrameCount(link);
    }

    kdtest::TempDir dir_;
    std::vector<oggsynth::Link> links_;
    std::string chain_;
    std::vector<kdtest::ReferenceStream> alone_;
    hostkit::Ref<IKDBasicAudioReaderW> reader_;
    int64_t total_ = 0;
};

TEST_F(MixedChainTest, EveryLinkComesInTheFirstLinksLayout) {
    kdtest::RawInfo info = kdtest::GetRawInfo(reader_.Get());
    EXPECT_EQ(kdtest::At<uint16_t>(info.bytes, 62), 2u);
    EXPECT_EQ(kdtest::At<int64_t>(info.bytes, 24), total_);

    std::vector<unsigned char> got(static_cast<std::size_t>(total_ * 4) + 64, 0xEE);
    ASSERT_EQ(reader_->Read(0, got.data(), static_cast<int32_t>(got.size())), S_OK);
    EXPECT_EQ(std::count(got.end() - 64, got.end(), 0xEE), 64) << "more than the stream's frames delivered";

    std::size_t frame = 0;
    // Link 0 (stereo, the first layout): exactly the decoder's output.
    std::vector<unsigned char> first(got.begin(), got.begin() + alone_[0].pcm.size());
    EXPECT_EQ(kdtest::FirstDifference(first, alone_[0].pcm), -1);
    frame += alone_[0].totalFrames;

    // Link 1 (mono): the same sample on both channels, equal to its own decode.
    for (int64_t i = 0; i < alone_[1].totalFrames; ++i) {
        int16_t mono = Sample(alone_[1].pcm, i);
        ASSERT_EQ(Sample(got, (frame + i) * 2), mono) << "mono frame " << i;
        ASSERT_EQ(Sample(got, (frame + i) * 2 + 1), mono) << "mono frame " << i;
    }
    frame += alone_[1].totalFrames;

    // Link 2 (5.1, tone on the centre): folded into left and right at -3 dB,
    // scaled with the whole 5.1-to-stereo table by 1 / (1 + 2 * 0.7071) so
    // that no channel can exceed full scale.
    const double centreGain = std::sqrt(0.5) / (1 + 2 * std::sqrt(0.5));
    double energy = 0;
    for (int64_t i = 0; i < alone_[2].totalFrames; ++i) {
        double centre = Sample(alone_[2].pcm, i * 6 + 1);
        double left = Sample(got, (frame + i) * 2), right = Sample(got, (frame + i) * 2 + 1);
        ASSERT_NEAR(left, centre * centreGain, 1.5) << "5.1 frame " << i;
        ASSERT_EQ(left, right) << "5.1 frame " << i;
        energy += left * left;
    }
    EXPECT_GT(energy, 1e6) << "the centre tone is audible";
    frame += alone_[2].totalFrames;

    // Link 3 (stereo again): exact.
    std::vector<unsigned char> last(got.begin() + frame * 4, got.begin() + frame * 4 + alone_[3].pcm.size());
    EXPECT_EQ(kdtest::FirstDifference(last, alone_[3].pcm), -1);
    EXPECT_EQ(static_cast<int64_t>(frame) + alone_[3].totalFrames, total_);
}

TEST_F(MixedChainTest, PositionsStayExactAcrossLinks) {
    std::vector<unsigned char> whole(static_cast<std::size_t>(total_ * 4));
    ASSERT_EQ(reader_->Read(0, whole.data(), static_cast<int32_t>(whole.size())), S_OK);
    // Sequential reads of odd sizes, crossing every link boundary.
    ASSERT_EQ(reader_->Close(), S_OK);
    ASSERT_EQ(kdtest::OpenPath(reader_.Get(), chain_), S_OK);
    std::vector<unsigned char> pieces = kdtest::ReadFrames(reader_.Get(), 0, total_, 2, 4 * 777);
    EXPECT_EQ(kdtest::FirstDifference(pieces, whole), -1);
    // Seeks into each link.
    int64_t linkStart = 0;
    for (std::size_t i = 0; i < links_.size(); ++i) {
        int64_t start = linkStart + 1234;
        std::vector<unsigned char> got = kdtest::ReadFrames(reader_.Get(), start, 3000, 2, 4096);
        std::vector<unsigned char> want(whole.begin() + start * 4, whole.begin() + (start + 3000) * 4);
        EXPECT_EQ(kdtest::FirstDifference(got, want), -1) << "seek into link " << i;
        linkStart += oggsynth::FrameCount(links_[i]);
    }
}

}  // namespace

namespace {

// The decoder library, after opening a chain whose first link is a single
// audio page, stands at the end of that link. The reader must still deliver
// the first link from frame 0.
TEST(ChainTest, FirstLinkOfOnePageIsNotSkipped) {
    kdtest::TempDir dir;
    oggsynth::Link tone;  // a quiet tone of one second compresses into one page
    std::string alone = dir.Ogg("tone.ogg", {tone});
    std::string chain = dir.Ogg("chain.ogg", {tone, tone});
    kdtest::ReferenceStream first = kdtest::DecodeReference(alone);
    auto reader = kdtest::NewReader();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), chain), S_OK);
    const int64_t total = 2 * oggsynth::FrameCount(tone);
    std::vector<unsigned char> got(static_cast<std::size_t>(total * 4), 0x11);
    ASSERT_EQ(reader->Read(0, got.data(), static_cast<int32_t>(got.size())), S_OK);
    std::vector<unsigned char> head(got.begin(), got.begin() + first.pcm.size());
    EXPECT_EQ(kdtest::FirstDifference(head, first.pcm), -1);
    std::vector<unsigned char> tail(got.begin() + first.pcm.size(), got.end());
    EXPECT_EQ(kdtest::FirstDifference(tail, first.pcm), -1) << "the second link is the same audio";
}

}  // namespace
