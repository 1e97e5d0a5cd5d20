// read_test.cpp - Read delivers exactly what a plain libvorbisfile decode
// gives, from any position, and keeps its position bookkeeping.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <random>

#include "ogg_pages.h"
#include "reader_test_util.h"
#include "reference_timeline.h"

namespace {

// Compares the bytes Read delivers with what libvorbisfile decodes from the same file, for
// sequential, random, odd-sized and out-of-range requests and for a stream with a missing page.
// The suite encodes and decodes one stereo file once, and its tests only read that shared data;
// each test opens the file with its own reader. Buffers with a known fill show where Read stopped
// writing. Read takes its start in frames but its size in bytes, so both units appear side by
// side.
class ReadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kdtest::TempDir();
        oggsynth::Link link;
        link.seconds = 4.0;
        link.signal = oggsynth::Signal::Sweep;
        stereo_ = dir_->Ogg("stereo.ogg", {link});
        reference_ = new kdtest::ReferenceStream(kdtest::DecodeReference(stereo_));
    }
    static void TearDownTestSuite() {
        delete reference_;
        delete dir_;
    }
    void SetUp() override {
        reader_ = kdtest::NewReader();
        ASSERT_EQ(kdtest::OpenPath(reader_.Get(), stereo_), S_OK);
    }

    // Cuts the expected bytes for a frame range out of the reference. A stereo 16-bit frame is 4
    // bytes, so start 1000 with 2 frames gives bytes 4000 to 4008, end excluded. The end is
    // clipped to the stream, but start must not lie beyond it.
    std::vector<unsigned char> ReferenceRange(int64_t start, int64_t frames) const {
        const auto& pcm = reference_->pcm;
        std::size_t from = static_cast<std::size_t>(start * 4);
        std::size_t to = std::min(pcm.size(), static_cast<std::size_t>((start + frames) * 4));
        return std::vector<unsigned char>(pcm.begin() + from, pcm.begin() + to);
    }

    static kdtest::TempDir* dir_;
    static std::string stereo_;
    static kdtest::ReferenceStream* reference_;
    hostkit::Ref<IKDBasicAudioReaderW> reader_;
};

kdtest::TempDir* ReadTest::dir_;
std::string ReadTest::stereo_;
kdtest::ReferenceStream* ReadTest::reference_;

TEST_F(ReadTest, SequentialReadsEqualThePlainDecode) {
    const int64_t total = reference_->totalFrames;
    // ReferenceRange and the byte counts in these tests rest on 4 bytes a frame, so that is
    // checked first.
    ASSERT_EQ(static_cast<int64_t>(reference_->pcm.size()), total * 4);
    for (int32_t chunk : {4096, 65536, 4100, 1 << 20}) {
        // Reopening gives each chunk size a newly opened stream and not the state the last pass
        // left.
        ASSERT_EQ(reader_->Close(), S_OK);
        ASSERT_EQ(kdtest::OpenPath(reader_.Get(), stereo_), S_OK);
        std::vector<unsigned char> got = kdtest::ReadFrames(reader_.Get(), 0, total, 2, chunk);
        EXPECT_EQ(kdtest::FirstDifference(got, reference_->pcm), -1) << "chunk " << chunk;
    }
}

TEST_F(ReadTest, RandomStartsEqualTheSeekingDecode) {
    // The fixed seed repeats the same starts and lengths, so a failure can be reproduced.
    std::mt19937 random(20261222);
    const int64_t total = reference_->totalFrames;
    for (int i = 0; i < 40; ++i) {
        int64_t start = std::uniform_int_distribution<int64_t>(0, total - 1)(random);
        int64_t frames = std::uniform_int_distribution<int64_t>(1, 6000)(random);
        // Without the cap ReadFrames would ask past the end and return zeros there. start is at
        // most total - 1, so at least one frame remains.
        frames = std::min(frames, total - start);
        std::vector<unsigned char> got = kdtest::ReadFrames(reader_.Get(), start, frames, 2, 8192);
        std::vector<unsigned char> want = kdtest::DecodeReferenceRange(stereo_, start, frames);
        EXPECT_EQ(kdtest::FirstDifference(got, want), -1) << "read " << i << " at " << start << " for " << frames;
        // And the whole-stream decode agrees with the seeking one.
        EXPECT_EQ(kdtest::FirstDifference(want, ReferenceRange(start, frames)), -1) << "read " << i;
    }
}

TEST_F(ReadTest, ConsecutiveReadsContinueWhereThePreviousEnded) {
    // Odd sizes and an unaligned buffer: each read continues at the position
    // the previous one reached.
    std::vector<unsigned char> storage(100000 + 1);
    // One byte past the start of the allocation is an odd address, so no 16-bit sample is aligned.
    unsigned char* buffer = storage.data() + 1;
    int64_t position = 1000;
    std::vector<unsigned char> got;
    // All sizes are whole stereo frames. They sum to 44552 bytes, or 11138 frames, so position
    // ends at 12138.
    for (int32_t bytes : {4, 400, 44, 40000, 8, 4096}) {
        ASSERT_EQ(reader_->Read(position, buffer, bytes), S_OK);
        got.insert(got.end(), buffer, buffer + bytes);
        position += bytes / 4;
    }
    EXPECT_EQ(kdtest::FirstDifference(got, ReferenceRange(1000, position - 1000)), -1);
}

TEST_F(ReadTest, CountsThatDeliverNothing) {
    // {start, byte count, result, bytes that must change}
    struct Case {
        const char* name;
        int64_t start;
        int32_t bytes;
        HRESULT want;
    } cases[] = {
        {"zero count", 0, 0, E_FAIL},
        {"less than one frame", 0, 2, S_OK},
        {"three bytes", 0, 3, S_OK},
        {"negative count", 0, -4096, S_OK},
        {"negative count after a seek", 5000, -1, S_OK},
        {"start at the end", reference_->totalFrames, 4096, S_OK},
        {"start beyond the end", reference_->totalFrames + 10000, 4096, S_OK},
        {"negative start", -5, 4096, S_OK},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> buffer(8192, 0xA5);
        // Only the zero count is an error here. Two or three bytes hold no whole frame, and
        // negative counts or starts outside the stream also succeed without writing.
        EXPECT_EQ(reader_->Read(c.start, buffer.data(), c.bytes), c.want) << c.name;
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5), 8192) << c.name << ": buffer touched";
    }
    // None of them disturbed the stream: a read from 0 is still exact.
    std::vector<unsigned char> got = kdtest::ReadFrames(reader_.Get(), 0, 3000, 2, 4096);
    EXPECT_EQ(kdtest::FirstDifference(got, ReferenceRange(0, 3000)), -1);
}

TEST_F(ReadTest, PastTheEndFillsOnlyWhatTheStreamHas) {
    const int64_t total = reference_->totalFrames;
    const int64_t start = total - 100;
    std::vector<unsigned char> buffer(4096, 0x5A);
    // The request is for 1024 frames with 100 left, so 400 bytes are written and 3696 keep the
    // fill.
    ASSERT_EQ(reader_->Read(start, buffer.data(), 4096), S_OK);
    std::vector<unsigned char> head(buffer.begin(), buffer.begin() + 400);
    EXPECT_EQ(kdtest::FirstDifference(head, ReferenceRange(start, 100)), -1);
    EXPECT_EQ(std::count(buffer.begin() + 400, buffer.end(), 0x5A), 4096 - 400) << "sentinel bytes overwritten";
    // The position is at the end now: another read there gives nothing.
    std::fill(buffer.begin(), buffer.end(), 0x5A);
    ASSERT_EQ(reader_->Read(total, buffer.data(), 4096), S_OK);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x5A), 4096);
}

TEST_F(ReadTest, RefusedWithoutFileOrBuffer) {
    char buffer[64];
    // The null buffer is tried while a file is open, so the refusal can come only from the buffer.
    EXPECT_EQ(reader_->Read(0, nullptr, 64), E_FAIL);
    ASSERT_EQ(reader_->Close(), S_OK);
    EXPECT_EQ(reader_->Read(0, buffer, sizeof buffer), E_FAIL);
    auto fresh = kdtest::NewReader();
    EXPECT_EQ(fresh->Read(0, buffer, sizeof buffer), E_FAIL);
}

}  // namespace

namespace {

// A page missing from the middle of the audio is a gap the decoder reports
// once; the audio on both sides of it is delivered in the same Read, with
// silence for the missing frames.
TEST(ReadAcrossAGap, AMissingPageDoesNotEndTheRead) {
    kdtest::TempDir dir;
    oggsynth::Link link;
    link.seconds = 3.0;
    link.signal = oggsynth::Signal::Noise;
    std::vector<unsigned char> whole = kdtest::ReadFileBytes(dir.Ogg("whole.ogg", {link}));
    const std::vector<oggsynth::PageSpan> pages = oggsynth::FindPages(whole.data(), whole.size());
    ASSERT_GE(pages.size(), 7u) << "the fixture has too few pages";
    const oggsynth::PageSpan& cut = pages[(pages.size() + 1) / 2];
    std::vector<unsigned char> gap(whole.begin(), whole.begin() + cut.offset);
    gap.insert(gap.end(), whole.begin() + cut.end(), whole.end());
    std::string path = dir.Write("gap.ogg", gap);

    // The fixture shows the case: a plain decode meets the gap.
    int holes = 0;
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0);
    char scratch[4096];
    int bitstream;
    for (long n; (n = ov_read(&vf, scratch, sizeof scratch, 0, 2, 1, &bitstream)) != 0;) {
        if (n == OV_HOLE) ++holes;
        if (n < 0 && n != OV_HOLE) break;
    }
    ov_clear(&vf);
    ASSERT_EQ(holes, 1);

    // The audio on both sides of the gap stays at its frames; the frames of
    // the missing page, and of the packet after it (which has nothing to
    // overlap), are silence.
    const kdtest::Timeline truth = kdtest::ReferenceTimeline(dir.Write("whole-again.ogg", whole));
    auto reader = kdtest::NewReader();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
    AudioReaderInfo info;
    ASSERT_EQ(reader->GetInfo(&info), S_OK);
    ASSERT_EQ(info.totalFrames, truth.totalFrames);
    std::vector<unsigned char> got(truth.pcm.size() + 64, 0xEE);
    ASSERT_EQ(reader->Read(0, got.data(), static_cast<int32_t>(got.size())), S_OK);
    EXPECT_EQ(std::count(got.end() - 64, got.end(), 0xEE), 64) << "more than the stream delivers";
    got.resize(truth.pcm.size());
    const kdtest::AgainstTruth against = kdtest::CompareWithTruth(got, truth.pcm, 2);
    EXPECT_EQ(against.wrong, 0) << "audio out of place from frame " << against.firstWrong;
    EXPECT_GT(against.lost, 0) << "the missing page is not silence";
    int64_t cutFrom, cutTo;  // the granule positions around the missing page
    const oggsynth::PageSpan& before = pages[(pages.size() + 1) / 2 - 1];
    std::memcpy(&cutFrom, whole.data() + before.offset + oggsynth::kPageGranuleOffset, sizeof cutFrom);
    std::memcpy(&cutTo, whole.data() + cut.offset + oggsynth::kPageGranuleOffset, sizeof cutTo);
    EXPECT_LE(against.lost, cutTo - cutFrom + 2048)
        << "silence from frame " << against.firstLost << " to " << against.lastLost;

    // Reads in pieces, each where the previous one ended, give the same.
    ASSERT_EQ(reader->Close(), S_OK);
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
    EXPECT_EQ(kdtest::FirstDifference(kdtest::ReadFrames(reader.Get(), 0, truth.totalFrames, 2, 4096), got), -1);
}

}  // namespace
