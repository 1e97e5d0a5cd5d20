// page_scan_unit_test.cpp - which files make seeks decode from before a
// stretch: none of the well-formed shapes or simple damage (a walk that
// flags them would only make seeks slow, which no PCM comparison shows),
// and every shape of pages contradicting each other, from the start of
// the link they lie in.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <functional>

#include "damage.h"
#include "ogg_pages.h"
#include "oggsynth.h"
#include "reader/page_scan.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;
using oggsynth::Link;

Link Of(int channels, long rate, double seconds) {
    return oggsynth::LinkOf(channels, rate, seconds, oggsynth::Signal::Noise, 0.3f);
}

struct Case {
    const char* name;
    std::vector<Link> links;
    std::function<bool(Bytes&)> damage;
    // The link from whose start seeks decode, -1 for none.
    int contradictionLink;
};

// The first link's last page (the one that ends its stream) gets a wrong
// checksum, so that the decoder drops it and never sees that stream end.
bool SpoilFirstEnd(Bytes& bytes) {
    for (const oggsynth::PageSpan& page : oggsynth::FindPages(bytes.data(), bytes.size())) {
        if ((bytes[page.offset + oggsynth::kPageHeaderTypeOffset] & 0x04) != 0) {
            bytes[page.offset + 22] ^= 0x01;
            return true;
        }
    }
    return false;
}

std::vector<Case> Cases() {
    const Link a = Of(2, 44100, 3.0), b = Of(1, 22050, 2.0), c = Of(2, 48000, 2.0);
    return {
        {"well-formed", {a}, nullptr, -1},
        {"a chain", {a, b, c}, nullptr, -1},
        {"a hole", {a}, [](Bytes& f) { return oggsynth::CutAudioPages(f, 6, 2); }, -1},
        {"a stream cut from a longer one", {a}, [](Bytes& f) { return oggsynth::CutAudioPages(f, 0, 2); }, -1},
        {"a truncated end", {a}, [](Bytes& f) { return oggsynth::TruncateInPage(f, 3); }, -1},
        {"bytes before the first page",
         {a},
         [](Bytes& f) {
             f.insert(f.begin(), 1000, 'x');
             return true;
         },
         -1},
        {"a page repeated", {a}, [](Bytes& f) { return oggsynth::RepeatAudioPage(f, 5); }, 0},
        {"a page repeated in the second link",
         {a, b, c},
         [a](Bytes& f) {
             Bytes first;
             return oggsynth::Encode({a}, first) && oggsynth::RepeatAudioPage(f, oggsynth::AudioPages(first).size() + 2);
         },
         1},
        {"a stream begun twice",
         {a},
         [](Bytes& f) {
             const Bytes copy = f;
             f.insert(f.end(), copy.begin(), copy.end());
             return true;
         },
         0},
        {"bytes between pages",
         {a, b},
         [](Bytes& f) {
             const std::vector<std::size_t> audio = oggsynth::AudioPages(f);
             const auto pages = oggsynth::FindPages(f.data(), f.size());
             f.insert(f.begin() + static_cast<std::ptrdiff_t>(pages[audio.back()].offset), 100, 'x');
             return true;
         },
         1},
        {"the end of the first link damaged", {a, b}, SpoilFirstEnd, 0},
    };
}

class PageScanTest : public ::testing::TestWithParam<Case> {};

TEST_P(PageScanTest, SeeksDecodeFromTheLinkWithTheFirstContradiction) {
    const Case& c = GetParam();
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(oggsynth::Encode(c.links, bytes, &error)) << error;
    if (c.damage) {
        ASSERT_TRUE(c.damage(bytes)) << c.name;
    }
    kdtest::TempDir dir;
    const std::string path = dir.Write("file.ogg", bytes);
    OggVorbis_File vf;
    const int opened = ov_fopen(path.c_str(), &vf);
    ASSERT_EQ(opened, 0) << c.name;
    kdreader::UntrustedStretches stretches;
    stretches.Find(&vf);
    const int64_t total = ov_pcm_total(&vf, -1);
    const int64_t margin = 8192;
    if (c.contradictionLink < 0) {
        EXPECT_EQ(stretches.DecodeFrom(total - 1, margin), total - 1) << c.name;
    } else {
        int64_t linkStart = 0;
        for (int i = 0; i < c.contradictionLink; ++i) linkStart += ov_pcm_total(&vf, i);
        // From the link's start on, and nowhere before it.
        EXPECT_EQ(stretches.DecodeFrom(total - 1, margin), linkStart - margin) << c.name;
        if (linkStart > 2 * margin) {
            EXPECT_EQ(stretches.DecodeFrom(linkStart - 2 * margin, margin), linkStart - 2 * margin) << c.name;
        }
    }
    ov_clear(&vf);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PageScanTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
