// info_test.cpp - GetInfo, checked at the record's raw byte offsets.
#include <gtest/gtest.h>

#include <cmath>

#include "damage.h"
#include "ogg_pages.h"
#include "reader_test_util.h"

namespace {

using kdtest::At;

// The bit rate a file of one link is described with: the system library's,
// which counts the bytes from the first audio page to the start of the last
// page. Where the audio is that one page it counts nothing and answers 0;
// the project's build counts the page instead: every byte from it to the
// end, over the duration.
int64_t ExpectedBitrate(const std::string& path, const kdtest::ReferenceStream& want, long rate) {
#if defined(KD_SYSTEM_DECODER)
    (void)path;
    (void)rate;
    return want.bitrate;
#else
    const std::vector<unsigned char> bytes = kdtest::ReadFileBytes(path);
    const std::vector<std::size_t> audio = oggsynth::AudioPages(bytes);
    if (audio.size() != 1) return want.bitrate;
    const std::vector<oggsynth::PageSpan> pages = oggsynth::FindPages(bytes.data(), bytes.size());
    const std::size_t first = pages[audio.front()].offset;
    return std::llrint(static_cast<double>(bytes.size() - first) * 8 / (static_cast<double>(want.totalFrames) / rate));
#endif
}

// The fixed part of every record, whatever the reader's state.
void ExpectFixedFields(const unsigned char* b, const std::string& what) {
    // Offsets are written as literal numbers, so a field that moves or changes size fails here
    // even where the code still compiles. The first word is the record's own size, 176 bytes.
    EXPECT_EQ(At<uint32_t>(b, 0), 176u) << what;
    EXPECT_EQ(At<uint32_t>(b, 4), 243u) << what;
    EXPECT_EQ(At<uint32_t>(b, 8), 5u) << what;
    EXPECT_EQ(At<uint32_t>(b, 12), 0u) << what;
    // The gap between the two zero ranges, bytes 24 to 35, holds the frame count (8 bytes) and the
    // bit rate (4 bytes). These vary by file, so the callers check them.
    for (int i = 16; i < 24; ++i) EXPECT_EQ(b[i], 0) << what << " byte " << i;
    for (int i = 36; i < 60; ++i) EXPECT_EQ(b[i], 0) << what << " byte " << i;
    // The wave format starts at byte 60 and is 18 bytes long, so it ends after cbSize at 77. Bytes
    // 78 and 79 pad the next field to offset 80 and must be zero too.
    EXPECT_EQ(At<uint16_t>(b, 60), 1u) << what << ": wFormatTag";
    EXPECT_EQ(At<uint16_t>(b, 76), 0u) << what << ": cbSize";
    EXPECT_EQ(b[78], 0) << what;
    EXPECT_EQ(b[79], 0) << what;
    EXPECT_EQ(At<uint32_t>(b, 80), 1u) << what << ": formatBlockCount";
    EXPECT_EQ(At<uint32_t>(b, 84), 18u) << what << ": formatBlockSize";
    for (int i = 160; i < 176; ++i) EXPECT_EQ(b[i], 0) << what << " byte " << i;
    // The buffer is longer than the record. These bytes must still hold their 0xCC fill, or
    // GetInfo has written past the end.
    for (int i = 176; i < 256; ++i) EXPECT_EQ(b[i], 0xCC) << what << ": byte " << i << " lies beyond the record";
    // The description is NUL-terminated and zero after its end.
    const char* text = reinterpret_cast<const char*>(b + 96);
    // The limit of 64 keeps the scan inside the field: a text without a terminator gives 64 and
    // fails the next check.
    std::size_t length = strnlen(text, 64);
    ASSERT_LT(length, 64u) << what;
    for (std::size_t i = length; i < 64; ++i) EXPECT_EQ(b[96 + i], 0) << what;
}

TEST(GetInfo, BeforeAnyOpen) {
    auto reader = kdtest::NewReader();
    HRESULT hr;
    kdtest::RawInfo raw = kdtest::GetRawInfo(reader.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    const unsigned char* b = raw.bytes;
    ExpectFixedFields(b, "before open");
    EXPECT_EQ(At<int64_t>(b, 24), 0);
    EXPECT_EQ(At<int32_t>(b, 32), 0);
    EXPECT_EQ(At<uint16_t>(b, 62), 0u) << "nChannels";
    EXPECT_EQ(At<uint32_t>(b, 64), 0u) << "nSamplesPerSec";
    EXPECT_EQ(At<uint32_t>(b, 68), 0u) << "nAvgBytesPerSec";
    EXPECT_EQ(At<uint16_t>(b, 72), 0u) << "nBlockAlign";
    EXPECT_EQ(At<uint16_t>(b, 74), 0u) << "wBitsPerSample";
    // The pointer must be usable before any file is open. Its block is all zero at this point,
    // while the record's own copy at byte 60 already carries format tag 1.
    const auto* block = At<const unsigned char*>(b, 88);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(block[i], 0) << "format block byte " << i;
    // Only a channel count of 1 reads as Mono, so zero channels come out as Stereo.
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 96), "0 Hz, Stereo, 0 kBit/s");
    EXPECT_EQ(reader->GetInfo(nullptr), E_POINTER);
}

TEST(GetInfo, DescribesEachFixture) {
    struct Case {
        int channels;
        long rate;
        oggsynth::Signal signal;
        const char* layout;
        bool onePage = false;  // a short sound effect: all its audio in one page
    } cases[] = {
        {1, 44100, oggsynth::Signal::Sine, "Mono"},        {2, 44100, oggsynth::Signal::Noise, "Stereo"},
        {2, 48000, oggsynth::Signal::Sweep, "Stereo"},     {1, 8000, oggsynth::Signal::Noise, "Mono"},
        {6, 44100, oggsynth::Signal::Sine, "Stereo"},      {3, 22050, oggsynth::Signal::Noise, "Stereo"},
        {2, 96000, oggsynth::Signal::Sine, "Stereo"},      {8, 48000, oggsynth::Signal::Silence, "Stereo"},
        {1, 22050, oggsynth::Signal::Sweep, "Mono", true},
    };
    kdtest::TempDir dir;
    auto reader = kdtest::NewReader();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        oggsynth::Link link;
        link.channels = c.channels;
        link.rate = c.rate;
        link.signal = c.signal;
        link.seconds = c.onePage ? 0.3 : 0.7;
        link.onePage = c.onePage;
        std::string path = dir.Ogg("f" + std::to_string(i) + ".ogg", {link});
        kdtest::ReferenceStream want = kdtest::DecodeReference(path);
        ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK) << "case " << i;
        kdtest::RawInfo raw = kdtest::GetRawInfo(reader.Get());
        const unsigned char* b = raw.bytes;
        std::string what = "case " + std::to_string(i);
        ExpectFixedFields(b, what);
        EXPECT_EQ(At<int64_t>(b, 24), want.totalFrames) << what;
        EXPECT_EQ(At<int64_t>(b, 24), oggsynth::FrameCount(link)) << what;
        const int64_t bitrate = ExpectedBitrate(path, want, c.rate);
#if !defined(KD_SYSTEM_DECODER)
        EXPECT_GT(bitrate, 1000) << what;
#endif
        EXPECT_EQ(At<int32_t>(b, 32), bitrate / 1000) << what;
        EXPECT_EQ(At<uint16_t>(b, 62), c.channels) << what;
        EXPECT_EQ(At<uint32_t>(b, 64), static_cast<uint32_t>(c.rate)) << what;
        EXPECT_EQ(At<uint32_t>(b, 68), static_cast<uint32_t>(c.rate * c.channels * 2)) << what;
        EXPECT_EQ(At<uint16_t>(b, 72), c.channels * 2) << what;
        EXPECT_EQ(At<uint16_t>(b, 74), 16u) << what;
        // The reader's own format block says the same.
        const auto* block = At<const unsigned char*>(b, 88);
        EXPECT_EQ(std::memcmp(block, b + 60, 18), 0) << what;
        std::string description =
            std::to_string(c.rate) + " Hz, " + c.layout + ", " + std::to_string(bitrate / 1000) + " kBit/s";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 96)), description) << what;
    }
}

// The bit rate of a chain, worked out from the file's page offsets as the
// header states it: each link counts its bytes from its first audio page up
// to the start of the next link, the last one up to the start of the file's
// last page, over the length of all links. The links are short and coarse,
// so that the later links' header pages, which the rule leaves out, weigh:
// counted from the first audio page to the last page, the figure is higher.
TEST(GetInfo, ChainBitRateCountsEachLinkUpToTheNextLink) {
    std::vector<oggsynth::Link> links = {
        oggsynth::LinkOf(2, 44100, 0.9, oggsynth::Signal::Noise, 0.0f),
        oggsynth::LinkOf(1, 22050, 0.7, oggsynth::Signal::Sweep, -0.1f),
        oggsynth::LinkOf(2, 48000, 1.0, oggsynth::Signal::Noise, 0.2f),
    };
    for (std::size_t i = 0; i < links.size(); ++i) links[i].seed = static_cast<uint32_t>(i + 5);
    kdtest::TempDir dir;
    const std::string path = dir.Ogg("chain.ogg", links);
    const std::vector<unsigned char> bytes = kdtest::ReadFileBytes(path);
    const std::vector<oggsynth::PageSpan> pages = oggsynth::FindPages(bytes.data(), bytes.size());
    ASSERT_FALSE(pages.empty());

    // Each link begins with a page that has the beginning-of-stream flag;
    // its first audio page is its first page with a granule position.
    auto granule = [&](const oggsynth::PageSpan& page) {
        int64_t value;
        std::memcpy(&value, bytes.data() + page.offset + oggsynth::kPageGranuleOffset, 8);
        return value;
    };
    std::vector<std::size_t> starts, firstAudio;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (bytes[pages[i].offset + oggsynth::kPageHeaderTypeOffset] & 0x02) starts.push_back(i);
        if (starts.size() > firstAudio.size() && granule(pages[i]) != 0) firstAudio.push_back(i);
    }
    ASSERT_EQ(starts.size(), links.size());
    ASSERT_EQ(firstAudio.size(), links.size());
    ASSERT_LT(firstAudio.back(), pages.size() - 1) << "the last link has more than one audio page";

    double counted = 0, seconds = 0;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::size_t end = i + 1 < links.size() ? pages[starts[i + 1]].offset : pages.back().offset;
        counted += static_cast<double>(end - pages[firstAudio[i]].offset);
        seconds += static_cast<double>(oggsynth::FrameCount(links[i])) / links[i].rate;
    }
    const int64_t want = std::llrint(counted * 8 / seconds) / 1000;
    const int64_t wholeSpan =
        std::llrint(static_cast<double>(pages.back().offset - pages[firstAudio[0]].offset) * 8 / seconds) / 1000;
    ASSERT_GT(wholeSpan, want) << "the fixture tells the rule from a count of every byte";

    auto reader = kdtest::NewReader();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
    kdtest::RawInfo raw = kdtest::GetRawInfo(reader.Get());
    EXPECT_EQ(At<int32_t>(raw.bytes, 32), want);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.bytes + 96)),
              "44100 Hz, Stereo, " + std::to_string(want) + " kBit/s");
}

TEST(GetInfo, KeepsTheLastOpenedFileAfterCloseAndFailedOpens) {
    kdtest::TempDir dir;
    oggsynth::Link link;
    link.channels = 1;
    link.rate = 22050;
    std::string good = dir.Ogg("good.ogg", {link});
    std::string bad = dir.Write("bad.ogg", std::string("definitely not an ogg file"));
    auto reader = kdtest::NewReader();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), good), S_OK);
    kdtest::RawInfo first = kdtest::GetRawInfo(reader.Get());
    // Kept to show that the format block stays at the same address through every step below.
    const void* block = At<const void*>(first.bytes, 88);

    // The steps run in order on the same reader, so their effects add up: the failed opens and the
    // failed probe all start from a reader that is already closed. Each result is compared with
    // the record taken while the good file was open.
    struct Step {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"Close", [&] { EXPECT_EQ(reader->Close(), S_OK); }},
        {"failed OpenW", [&] { EXPECT_EQ(kdtest::OpenPath(reader.Get(), bad), E_FAIL); }},
        {"failed CanOpenW", [&] { EXPECT_EQ(reader->CanOpenW(kdtest::Wide(bad).c_str()), S_FALSE); }},
        {"OpenW of a missing file", [&] { EXPECT_EQ(kdtest::OpenPath(reader.Get(), dir.File("none")), E_FAIL); }},
    };
    for (const Step& step : steps) {
        step.run();
        kdtest::RawInfo now = kdtest::GetRawInfo(reader.Get());
        // The compared bytes include the pointer at offset 88 but not the block it points to.
        EXPECT_EQ(std::memcmp(now.bytes, first.bytes, 176), 0) << "after " << step.name;
        EXPECT_EQ(At<const void*>(now.bytes, 88), block) << "after " << step.name;
    }
}

}  // namespace
