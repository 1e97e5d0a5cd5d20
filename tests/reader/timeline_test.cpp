// timeline_test.cpp - every Read delivers the file's own timeline, whether
// the host reads on from the previous read or seeks: on chains of short
// links, across holes and repeated pages, after a damaged start and up to a
// truncated end. For each class of file the sequential decode through the
// module is first held to the truth: on a well-formed file the plain decode
// itself; on a damaged one the plain decode of the file before the damage,
// every frame of which must come out at its frame or as silence, with no
// more silence than the damage explains. Then the sequential decode in
// several read sizes and 200 seeded random windows must give exactly that
// decode.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "chain_fixtures.h"
#include "damage.h"
#include "ogg_pages.h"
#include "reader_test_util.h"
#include "reference_timeline.h"

namespace {

using oggsynth::Link;
using oggsynth::Signal;
using Bytes = std::vector<unsigned char>;

Link Short(int channels, long rate, double seconds, float quality, Signal signal = Signal::Sine) {
    Link link = oggsynth::LinkOf(channels, rate, seconds, signal, quality);
    link.onePage = true;  // a short sound effect: its audio in one page
    return link;
}

Link Long(int channels, long rate, double seconds, float quality, uint32_t seed) {
    Link link = oggsynth::LinkOf(channels, rate, seconds, Signal::Noise, quality);
    link.seed = seed;
    return link;
}

struct FileClass {
    std::string name;
    std::vector<Link> links;
    // Damage done to the encoded file; none for a well-formed one.
    std::function<bool(Bytes&)> damage;
    // What the damage may cost: the audio of this many pages, and one long
    // block around each of this many damaged places.
    int lostPages = 0;
    int places = 0;
    // The timeline is the plain decode of the file as it is: it is well
    // formed, or its damage only moves where its timeline begins.
    bool plain = false;
    // Frames near each damaged place that may hold audio that is not the
    // truth's: a link at another rate than the first is converted with a
    // filter, which spreads the edges of a hole's silence over its reach.
    int64_t smeared = 0;
};

// The classes of file: chains whose first link is one page (libvorbisfile
// 1.3.7's seeks land late in them), holes, starts and ends that real files
// suffer, and well-formed single links for the byte-for-byte comparison.
std::vector<FileClass> Classes() {
    std::vector<FileClass> classes = {
        {"stereo", {Long(2, 44100, 4.0, 0.3f, 1)}, nullptr, 0, 0, true},
        {"mono 22.05 kHz q10 then 5.1 q-1",
         {Short(1, 22050, 0.3, 1.0f), Long(6, 44100, 2.0, -0.1f, 2)},
         nullptr,
         0,
         0,
         true},
        {"mono 8 kHz then stereo", {Short(1, 8000, 0.5, 0.3f), Long(2, 44100, 2.0, 0.3f, 3)}, nullptr, 0, 0, true},
        {"stereo 22.05 kHz then 5.1", {Short(2, 22050, 0.2, 0.3f), Long(6, 48000, 2.0, 0.3f, 4)}, nullptr, 0, 0, true},
        {"three short links",
         {Short(1, 11025, 0.4, 0.5f), Short(2, 32000, 0.3, 0.3f), Short(2, 44100, 0.6, 0.1f, Signal::Sweep)},
         nullptr,
         0,
         0,
         true},
        // Its granule positions start above 0, and its timeline starts where
        // its first packet ends, as libvorbisfile counts it.
        {"a stream cut from a longer one",
         {Long(2, 44100, 5.0, 0.3f, 5)},
         [](Bytes& b) { return oggsynth::CutAudioPages(b, 0, 2); },
         0,
         0,
         true},
        {"a hole in the middle",
         {Long(2, 44100, 6.0, 0.3f, 6)},
         [](Bytes& b) { return oggsynth::CutAudioPages(b, 6, 3); },
         3,
         1},
        {"a hole in the second link of a chain",
         {Short(1, 22050, 0.3, 1.0f), Long(2, 44100, 5.0, 0.3f, 7)},
         [](Bytes& b) { return oggsynth::CutAudioPages(b, 5, 2); },
         2,
         1,
         false,
         4096},
        {"a page repeated",
         {Long(2, 44100, 3.0, 0.3f, 11)},
         [](Bytes& b) { return oggsynth::RepeatAudioPage(b, 5); },
         0,
         0},
        {"a page repeated, then holes in the middle and before the last page",
         {Long(2, 44100, 6.0, 0.3f, 12)},
         [](Bytes& b) {
             if (!oggsynth::RepeatAudioPage(b, 3) || !oggsynth::CutAudioPages(b, 10, 2)) return false;
             const std::size_t pages = oggsynth::AudioPages(b).size();
             return pages > 8 && oggsynth::CutAudioPages(b, pages - 4, 3);
         },
         5,
         2},
        {"a damaged start: its first pages without granule positions",
         {Long(2, 44100, 6.0, 0.3f, 8)},
         [](Bytes& b) { return oggsynth::UnmarkAudioPages(b, 2); },
         0,
         0},
        {"a truncated end",
         {Long(2, 44100, 5.0, 0.3f, 9)},
         [](Bytes& b) { return oggsynth::TruncateInPage(b, 3); },
         3,
         1},
    };
    // Chains whose links change rate (and layout): every later link at
    // another rate is converted to the first link's.
    for (const kdtest::ChainFixture& chain : kdtest::RateChangeChains())
        classes.push_back({"rates: " + chain.name, chain.links, nullptr, 0, 0, true});
    return classes;
}

// The most frames one audio page of the file holds.
int64_t LargestPage(const Bytes& bytes) {
    int64_t largest = 0, previous = 0;
    for (const oggsynth::PageSpan& page : oggsynth::FindPages(bytes.data(), bytes.size())) {
        int64_t granule;
        std::memcpy(&granule, bytes.data() + page.offset + oggsynth::kPageGranuleOffset, sizeof granule);
        if (granule <= 0) continue;
        if (granule > previous) largest = std::max(largest, granule - previous);
        previous = granule;
    }
    return largest;
}

class TimelineTest : public ::testing::TestWithParam<std::size_t> {
protected:
    static void SetUpTestSuite() {
        dir_ = new kdtest::TempDir();
        files_ = new std::vector<File>();
        const std::vector<FileClass> classes = Classes();
        for (std::size_t i = 0; i < classes.size(); ++i) {
            const FileClass& c = classes[i];
            Bytes bytes;
            std::string error;
            ASSERT_TRUE(oggsynth::Encode(c.links, bytes, &error)) << c.name << ": " << error;
            File file;
            file.name = c.name;
            file.links = c.links;
            file.plain = c.plain;
            file.lostPages = c.lostPages;
            file.places = c.places;
            file.smeared = c.smeared;
            file.largestPage = LargestPage(bytes);
            if (c.damage) {
                file.undamaged = dir_->Write("class" + std::to_string(i) + "-undamaged.ogg", bytes);
                ASSERT_TRUE(c.damage(bytes)) << c.name << ": the file has too few pages";
            }
            file.path = dir_->Write("class" + std::to_string(i) + ".ogg", bytes);
            // The timeline: the module's own sequential decode, in one read,
            // which the first test holds to the truth.
            auto reader = kdtest::NewReader();
            ASSERT_EQ(kdtest::OpenPath(reader.Get(), file.path), S_OK) << c.name;
            kdtest::RawInfo info = kdtest::GetRawInfo(reader.Get());
            file.timeline.channels = kdtest::At<uint16_t>(info.bytes, 62);
            file.timeline.totalFrames = kdtest::At<int64_t>(info.bytes, 24);
            file.timeline.pcm.assign(static_cast<std::size_t>(file.timeline.totalFrames * file.timeline.channels * 2),
                                     0xEE);
            ASSERT_EQ(reader->Read(0, file.timeline.pcm.data(), static_cast<int32_t>(file.timeline.pcm.size())), S_OK);
            files_->push_back(std::move(file));
        }
    }
    static void TearDownTestSuite() {
        delete files_;
        delete dir_;
    }

    struct File {
        std::string name;
        std::string path;
        std::string undamaged;  // the file before the damage, if any
        kdtest::Timeline timeline;
        std::vector<Link> links;
        bool plain;
        int lostPages;
        int places;
        int64_t smeared;
        int64_t largestPage;
    };

    const File& file() const { return (*files_)[GetParam()]; }

    hostkit::Ref<IKDBasicAudioReaderW> Open() const {
        auto reader = kdtest::NewReader();
        EXPECT_EQ(kdtest::OpenPath(reader.Get(), file().path), S_OK) << file().name;
        return reader;
    }

    Bytes Slice(int64_t start, int64_t frames) const {
        const kdtest::Timeline& t = file().timeline;
        const std::size_t frameBytes = static_cast<std::size_t>(t.channels) * 2;
        const int64_t end = std::min(start + frames, t.totalFrames);
        if (start >= end) return {};
        return Bytes(t.pcm.begin() + static_cast<std::ptrdiff_t>(start * frameBytes),
                     t.pcm.begin() + static_cast<std::ptrdiff_t>(end * frameBytes));
    }

    static kdtest::TempDir* dir_;
    static std::vector<File>* files_;
};

kdtest::TempDir* TimelineTest::dir_;
std::vector<TimelineTest::File>* TimelineTest::files_;

TEST_P(TimelineTest, IsTheTruth) {
    const File& f = file();
    if (f.plain) {
        const kdtest::Timeline plain = kdtest::ChainReference(f.path);
        EXPECT_EQ(plain.totalFrames, f.timeline.totalFrames) << f.name;
        EXPECT_EQ(kdtest::FirstDifference(f.timeline.pcm, plain.pcm), -1) << f.name;
        return;
    }
    // Every frame that survived stands at its frame; what is silent is no
    // more than the lost pages and a long block around each damaged place.
    const kdtest::Timeline truth = kdtest::ChainReference(f.undamaged);
    const kdtest::AgainstTruth against = kdtest::CompareWithTruth(f.timeline.pcm, truth.pcm, truth.channels);
    EXPECT_LE(against.wrong, f.places * f.smeared)
        << f.name << ": audio out of place from frame " << against.firstWrong;
    EXPECT_LE(against.lost, f.lostPages * f.largestPage + f.places * 2 * 2048)
        << f.name << ": silence from frame " << against.firstLost << " to " << against.lastLost;
}

TEST_P(TimelineTest, TheLengthIsTheLinksAtTheFirstLinksRateAndTheFormatTheFirstLinks) {
    const kdtest::Timeline plain = kdtest::ChainReference(file().path);
    EXPECT_EQ(file().timeline.totalFrames, plain.totalFrames);
    EXPECT_EQ(file().timeline.channels, plain.channels);
    EXPECT_GT(file().timeline.totalFrames, 0);
}

TEST_P(TimelineTest, SequentialReadsInAnySizeGiveTheTimeline) {
    const kdtest::Timeline& t = file().timeline;
    const int32_t frameBytes = t.channels * 2;
    const int32_t whole = static_cast<int32_t>(t.totalFrames * frameBytes);
    for (int32_t chunk : {4096 / frameBytes * frameBytes, 4100, 65536 + frameBytes, whole}) {
        auto reader = Open();
        Bytes got = kdtest::ReadFrames(reader.Get(), 0, t.totalFrames, t.channels, chunk);
        EXPECT_EQ(kdtest::FirstDifference(got, t.pcm), -1) << file().name << ", reads of " << chunk << " bytes";
        // Nothing lies past the end.
        Bytes after(64, 0xEE);
        EXPECT_EQ(reader->Read(t.totalFrames, after.data(), static_cast<int32_t>(after.size())), S_OK);
        EXPECT_EQ(std::count(after.begin(), after.end(), 0xEE), 64) << file().name;
    }
}

// Windows at seeded random starts, each read in two pieces (a seek, then a
// read that goes on from it); starts past the end deliver nothing. The
// bytes after what a window can deliver stay untouched.
TEST_P(TimelineTest, RandomWindowsGiveTheTimelinesSlices) {
    const kdtest::Timeline& t = file().timeline;
    const int32_t frameBytes = t.channels * 2;
    std::mt19937_64 random(0x71AE11E + GetParam());
    auto reader = Open();
    for (int i = 0; i < 200; ++i) {
        const int64_t start = std::uniform_int_distribution<int64_t>(0, t.totalFrames + 2000)(random);
        const int64_t frames = std::uniform_int_distribution<int64_t>(1, 12000)(random);
        const int64_t firstPiece = std::uniform_int_distribution<int64_t>(1, frames)(random);
        Bytes got(static_cast<std::size_t>(frames * frameBytes) + 64, 0xA5);
        ASSERT_EQ(reader->Read(start, got.data(), static_cast<int32_t>(firstPiece * frameBytes)), S_OK);
        const int64_t delivered = std::clamp<int64_t>(t.totalFrames - start, 0, firstPiece);
        if (delivered < frames) {
            ASSERT_EQ(reader->Read(start + delivered, got.data() + delivered * frameBytes,
                                   static_cast<int32_t>((frames - delivered) * frameBytes)),
                      S_OK);
        }
        const Bytes want = Slice(start, frames);
        Bytes head(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(want.size()));
        EXPECT_EQ(kdtest::FirstDifference(head, want), -1)
            << file().name << ": window " << i << " of " << frames << " frames at " << start << " (first piece "
            << firstPiece << ")";
        EXPECT_EQ(static_cast<std::size_t>(
                      std::count(got.begin() + static_cast<std::ptrdiff_t>(want.size()), got.end(), 0xA5)),
                  got.size() - want.size())
            << file().name << ": window " << i << " wrote past what the timeline holds";
        // A read a few frames back from where the window ended, as a host
        // that rereads the frames around a position makes.
        const int64_t back = std::min<int64_t>(frames, 1 + i % 8);
        const int64_t again = start + frames - back;
        Bytes reread(static_cast<std::size_t>(back * frameBytes));
        ASSERT_EQ(reader->Read(again, reread.data(), static_cast<int32_t>(reread.size())), S_OK);
        const Bytes wantAgain = Slice(again, back);
        reread.resize(wantAgain.size());
        EXPECT_EQ(kdtest::FirstDifference(reread, wantAgain), -1)
            << file().name << ": " << back << " frames at " << again << " after window " << i;
    }
    // Windows at the edges of the audio: where the first and the last
    // frame that is not silence lie.
    const std::size_t frameSize = static_cast<std::size_t>(frameBytes);
    int64_t first = -1, last = -1;
    for (int64_t f = 0; f < t.totalFrames; ++f) {
        const auto at = t.pcm.begin() + static_cast<std::ptrdiff_t>(f * frameBytes);
        if (std::any_of(at, at + static_cast<std::ptrdiff_t>(frameSize), [](unsigned char b) { return b != 0; })) {
            if (first < 0) first = f;
            last = f;
        }
    }
    for (int64_t edge : {first, last}) {
        for (int64_t start = std::max<int64_t>(edge - 2, 0); edge >= 0 && start <= edge + 2; ++start) {
            Bytes got(static_cast<std::size_t>(64 * frameBytes));
            ASSERT_EQ(reader->Read(start, got.data(), static_cast<int32_t>(got.size())), S_OK);
            const Bytes want = Slice(start, 64);
            got.resize(want.size());
            EXPECT_EQ(kdtest::FirstDifference(got, want), -1) << file().name << ": 64 frames at " << start;
        }
    }
}

std::string ClassName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name = Classes()[info.param].name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Classes, TimelineTest, ::testing::Range<std::size_t>(0, Classes().size()), ClassName);

}  // namespace
