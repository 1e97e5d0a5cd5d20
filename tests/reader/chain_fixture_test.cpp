// chain_fixture_test.cpp - the chains whose links change rate or layout are
// what they say (links, rates, layouts, lengths, each link's pitch), made by
// the generator and by oggenc with the files joined; and what the module
// delivers of them that does not depend on their rates.
#include <gtest/gtest.h>

#include <cmath>

#include "reader/chain_fixtures.h"
#include "reader/reader_test_util.h"

namespace {

// The generator's chains and, where oggenc is there, the same chains of
// mono and stereo links as a user makes them.
TEST(ChainFixtures, LinksAreWhatTheySay) {
    kdtest::TempDir dir;
    int made = 0;
    for (const kdtest::ChainFixture& fixture : kdtest::RateChangeChains()) {
        std::vector<std::pair<std::string, std::string>> files = {
            {"generator", dir.Ogg(fixture.name + ".ogg", fixture.links)}};
        const std::string oggenc = kdtest::OggencChain(dir, fixture.name + " oggenc", fixture.links);
        if (!oggenc.empty()) files.emplace_back("oggenc", oggenc);
        for (const auto& [maker, path] : files) {
            const std::string name = fixture.name + " (" + maker + ")";
            const std::vector<kdtest::LinkDecode> links = kdtest::DecodeLinks(path);
            ASSERT_EQ(links.size(), fixture.links.size()) << name;
            for (std::size_t i = 0; i < links.size(); ++i) {
                const oggsynth::Link& want = fixture.links[i];
                EXPECT_EQ(links[i].rate, want.rate) << name << ", link " << i;
                EXPECT_EQ(links[i].channels, want.channels) << name << ", link " << i;
                const int64_t frames = static_cast<int64_t>(links[i].pcm.size()) / (2 * want.channels);
                EXPECT_EQ(frames, oggsynth::FrameCount(want)) << name << ", link " << i;
                const double pitch = kdtest::PitchOf(links[i].pcm, want.channels, want.rate, 0, frames);
                EXPECT_NEAR(pitch, want.frequency, want.frequency * 0.002) << name << ", link " << i;
            }
            ++made;
        }

        // The timeline at the first link's rate: each link's native length
        // converted and rounded, the first link's unchanged.
        const std::vector<int64_t> starts = kdtest::TimelineStarts(fixture.links);
        ASSERT_EQ(starts.size(), fixture.links.size() + 1) << fixture.name;
        EXPECT_EQ(starts[1], oggsynth::FrameCount(fixture.links[0])) << fixture.name;
        for (std::size_t i = 0; i < fixture.links.size(); ++i) {
            const double seconds = static_cast<double>(starts[i + 1] - starts[i]) / fixture.links[0].rate;
            EXPECT_NEAR(seconds, fixture.links[i].seconds, 1.0 / fixture.links[0].rate)
                << fixture.name << ", link " << i;
        }

        // The module describes the first link, whatever the later links are.
        auto reader = kdtest::NewReader();
        ASSERT_EQ(kdtest::OpenPath(reader.Get(), files.front().second), S_OK) << fixture.name;
        kdtest::RawInfo info = kdtest::GetRawInfo(reader.Get());
        EXPECT_EQ(kdtest::At<uint32_t>(info.bytes, 64), static_cast<uint32_t>(fixture.links[0].rate)) << fixture.name;
        EXPECT_EQ(kdtest::At<uint16_t>(info.bytes, 62), static_cast<uint16_t>(fixture.links[0].channels))
            << fixture.name;
    }
    EXPECT_GE(made, 7);
}

// The pitch measure on a plain tone, and on one read at the wrong rate (the
// fault that a chain with a change of rate showed: an 8 kHz tone of 440 Hz
// played at 44.1 kHz sounds at 2,425.5 Hz).
TEST(ChainFixtures, PitchMeasure) {
    kdtest::TempDir dir;
    oggsynth::Link tone = oggsynth::LinkOf(1, 8000, 1.0, oggsynth::Signal::Sine);
    const std::vector<kdtest::LinkDecode> links = kdtest::DecodeLinks(dir.Ogg("tone.ogg", {tone}));
    ASSERT_EQ(links.size(), 1u);
    const int64_t frames = static_cast<int64_t>(links[0].pcm.size() / 2);
    EXPECT_NEAR(kdtest::PitchOf(links[0].pcm, 1, 8000, 0, frames), 440, 0.5);
    EXPECT_NEAR(kdtest::PitchOf(links[0].pcm, 1, 44100, 0, frames), 440 * 44100 / 8000.0, 3);
    EXPECT_EQ(kdtest::PitchOf(std::vector<unsigned char>(2000, 0), 1, 8000, 0, 1000), 0) << "silence has no pitch";
}

}  // namespace
