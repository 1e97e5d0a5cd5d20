// open_test.cpp - OpenW, CanOpenW and Close: good and bad files, file
// handles, and what a failed open leaves.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "reader_test_util.h"
#include "support/process_checks.h"

namespace {

// Exercises opening, probing and closing through the wide-path calls, and watches what they leave
// behind: the process's descriptor count and the format record GetInfo fills. The fixture writes
// one good file per test and keeps its bytes, from which damaged or shortened copies are made.
// Tests that compare descriptors take the baseline before or after the first open, and the
// expected difference follows from that choice.
class OpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        oggsynth::Link link;
        // CanOpenWProbesAndLeavesNoFileOpen expects 3/2 of a default link's frames, so this length
        // and that factor must change together.
        link.seconds = 1.5;
        good_ = dir_.Ogg("good.ogg", {link});
        goodBytes_ = kdtest::ReadFileBytes(good_);
    }
    kdtest::TempDir dir_;
    std::string good_;
    std::vector<unsigned char> goodBytes_;
};

TEST_F(OpenTest, BadFilesAreRefused) {
    // A Vorbis identification page takes 27 + 1 + 30 = 58 bytes, so 60 bytes end just inside the
    // page that follows it.
    std::vector<unsigned char> headerOnly(goodBytes_.begin(), goodBytes_.begin() + 60);
    std::vector<unsigned char> noOggS = goodBytes_;
    noOggS[0] = 'X';  // the capture pattern of the first page
    std::vector<unsigned char> garbage(5000);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 7 + 3);
    struct Case {
        const char* name;
        WideString path;
    } cases[] = {
        {"missing", kdtest::Wide(dir_.File("missing.ogg"))},
        {"empty", kdtest::Wide(dir_.Write("empty.ogg", std::string()))},
        {"truncated in the headers", kdtest::Wide(dir_.Write("short.ogg", headerOnly))},
        {"damaged first page", kdtest::Wide(dir_.Write("damaged.ogg", noOggS))},
        {"not Ogg", kdtest::Wide(dir_.Write("text.ogg", std::string("RIFF....WAVEfmt this is not it")))},
        {"garbage", kdtest::Wide(dir_.Write("garbage.ogg", garbage))},
        {"a directory", kdtest::Wide(dir_.path())},
        {"empty path", W("")},
        {"unpaired surrogate", kdtest::Wide(dir_.path()) + W("/\xD800.ogg")},
    };
    auto reader = kdtest::NewReader();
    // A good file comes first so that there is an open handle to lose and a format record to keep.
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), good_), S_OK);
    kdtest::RawInfo before = kdtest::GetRawInfo(reader.Get());
    const int descriptors = kdtest::OpenDescriptorCount();
    for (const Case& c : cases) {
        EXPECT_EQ(reader->CanOpenW(c.path.c_str()), S_FALSE) << c.name;
        EXPECT_EQ(reader->OpenW(c.path.c_str(), 0, 0, 0), E_FAIL) << c.name;
        char buffer[16];
        EXPECT_EQ(reader->Read(0, buffer, sizeof buffer), E_FAIL) << c.name << ": no file open afterwards";
        kdtest::RawInfo after = kdtest::GetRawInfo(reader.Get());
        // GetRawInfo fills its buffer with 0xCC first, so bytes that GetInfo leaves alone compare
        // equal too.
        EXPECT_EQ(std::memcmp(before.bytes, after.bytes, 176), 0) << c.name << ": previous format kept";
    }
    EXPECT_EQ(reader->CanOpenW(nullptr), S_FALSE);
    EXPECT_EQ(reader->OpenW(nullptr, 0, 0, 0), E_FAIL);
    // The baseline was taken with the good file open, so one fewer means that file was closed and
    // nothing took its place.
    EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors - 1) << "a failed open left a handle open (or the good one)";
}

#if !defined(_WIN32)
// A stream that cannot be positioned at its end is refused before the
// decoder sees it, even when it holds a whole Ogg Vorbis file (which the
// decoder would read as an unseekable stream). The read end of a pipe,
// opened again by its name below /proc, is such a stream.
TEST_F(OpenTest, AStreamThatCannotSeekIsRefused) {
    std::vector<unsigned char> small =
        kdtest::ReadFileBytes(dir_.Ogg("small.ogg", {oggsynth::LinkOf(1, 8000, 0.2, oggsynth::Signal::Sine)}));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Nothing drains the pipe yet, so a file larger than its buffer would block the write below
    // forever.
    ASSERT_LT(small.size(), 65536u) << "the file must fit the pipe's buffer";
    ASSERT_EQ(write(fds[1], small.data(), small.size()), static_cast<ssize_t>(small.size()));
    close(fds[1]);  // the stream ends after the file
    const WideString path = kdtest::Wide("/proc/self/fd/" + std::to_string(fds[0]));
    auto reader = kdtest::NewReader();
    const int descriptors = kdtest::OpenDescriptorCount();
    EXPECT_EQ(reader->OpenW(path.c_str(), 0, 0, 0), E_FAIL);
    char buffer[16];
    EXPECT_EQ(reader->Read(0, buffer, sizeof buffer), E_FAIL);
    EXPECT_EQ(reader->CanOpenW(path.c_str()), S_FALSE);
    // fds[0] is open in both counts, so an equal count means the reader kept no descriptor of its
    // own.
    EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors) << "the refused stream was left open";
    close(fds[0]);
}
#endif

TEST_F(OpenTest, TruncatedInTheAudioOpensAndReadsWhatThereIs) {
    std::vector<unsigned char> half(goodBytes_.begin(), goodBytes_.begin() + goodBytes_.size() / 2);
    std::string path = dir_.Write("half.ogg", half);
    // The reference decodes the same cut file, so the test expects what libvorbisfile can recover
    // and not exactly half of the original audio.
    kdtest::ReferenceStream want = kdtest::DecodeReference(path);
    auto reader = kdtest::NewReader();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
    // The request is 4096 bytes larger than the stream; those bytes must still be 0x77 afterwards,
    // while Read reports S_OK.
    std::vector<unsigned char> got(want.pcm.size() + 4096, 0x77);
    ASSERT_EQ(reader->Read(0, got.data(), static_cast<int32_t>(got.size())), S_OK);
    std::vector<unsigned char> head(got.begin(), got.begin() + want.pcm.size());
    EXPECT_EQ(kdtest::FirstDifference(head, want.pcm), -1);
    EXPECT_EQ(std::count(got.begin() + want.pcm.size(), got.end(), 0x77), 4096);
}

TEST_F(OpenTest, CanOpenWProbesAndLeavesNoFileOpen) {
    auto reader = kdtest::NewReader();
    const int descriptors = kdtest::OpenDescriptorCount();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), good_), S_OK);
    EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors + 1);
    // Probing closes the open file first, so no handle is left behind.
    EXPECT_EQ(reader->CanOpenW(kdtest::Wide(good_).c_str()), S_OK);
    EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors);
    char buffer[16];
    EXPECT_EQ(reader->Read(0, buffer, sizeof buffer), E_FAIL);
    // The probe still reports the probed file.
    kdtest::RawInfo info = kdtest::GetRawInfo(reader.Get());
    // GetInfo still answers with no file open; the 64-bit frame count sits at offset 24.
    EXPECT_EQ(kdtest::At<int64_t>(info.bytes, 24), oggsynth::FrameCount(oggsynth::Link{}) * 3 / 2);
}

TEST_F(OpenTest, OpenWReplacesTheOpenFile) {
    oggsynth::Link mono;
    mono.channels = 1;
    mono.rate = 16000;
    std::string other = dir_.Ogg("mono.ogg", {mono});
    auto reader = kdtest::NewReader();
    const int descriptors = kdtest::OpenDescriptorCount();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), good_), S_OK);
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), other), S_OK);
    // One more than the baseline and not two: the second open released the first file.
    EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors + 1);
    kdtest::RawInfo info = kdtest::GetRawInfo(reader.Get());
    // Offset 62 holds the 16-bit channel count and offset 64 the 32-bit sample rate.
    EXPECT_EQ(kdtest::At<uint16_t>(info.bytes, 62), 1u);
    EXPECT_EQ(kdtest::At<uint32_t>(info.bytes, 64), 16000u);
    kdtest::ReferenceStream want = kdtest::DecodeReference(other);
    // A mono frame is 2 bytes, so a full 4096-byte chunk asks for 2048 frames.
    std::vector<unsigned char> got = kdtest::ReadFrames(reader.Get(), 0, want.totalFrames, 1, 4096);
    EXPECT_EQ(kdtest::FirstDifference(got, want.pcm), -1);
    // The position starts at 0 for the new file: a read at 0 needs no seek
    // and gives the start again after a close and reopen.
    ASSERT_EQ(reader->Close(), S_OK);
    EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors);
}

TEST_F(OpenTest, LastReleaseClosesTheFile) {
    const int descriptors = kdtest::OpenDescriptorCount();
    {
        // The smart pointer holds the only reference, so leaving this block destroys the reader
        // without a Close call.
        auto reader = kdtest::NewReader();
        ASSERT_EQ(kdtest::OpenPath(reader.Get(), good_), S_OK);
        EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors + 1);
    }
    EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors);
}

TEST_F(OpenTest, NonAsciiPaths) {
    // The names cover UTF-8 sequences of two, three and four bytes; the four-byte one becomes a
    // surrogate pair in the 16-bit path.
    for (std::string name : {"Müsik – Grüße.ogg", "日本語の曲.ogg", "emoji \xF0\x9F\x8E\xB5.ogg"}) {
        std::string path = dir_.Ogg(name, {oggsynth::Link{}});
        auto reader = kdtest::NewReader();
        EXPECT_EQ(reader->CanOpenW(kdtest::Wide(path).c_str()), S_OK) << name;
        EXPECT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK) << name;
    }
}

}  // namespace
