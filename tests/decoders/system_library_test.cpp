// system_library_test.cpp - the module decodes exactly as the system's
// shared libvorbisfile does, and keeps to its own copy of the decoder.
//
// The module carries the project's build of libogg and libvorbis, compiled
// with Debian's arithmetic flags so that its PCM is Debian's byte for byte.
// This program links the system's shared libvorbisfile (the yardstick of
// kdtest::DecodeReference) and loads the module beside it, as a host that
// uses the library itself would.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include "reader/rate_converter.h"
#include "reader/reader_test_util.h"

namespace {

using oggsynth::Link;
using oggsynth::LinkOf;
using oggsynth::Signal;

struct Fixture {
    const char* name;
    std::vector<Link> links;
};

Link Tagged(Link link, std::vector<std::string> comments) {
    link.comments = std::move(comments);
    return link;
}

Link Loud(Link link) {
    link.amplitude = 1.0;
    return link;
}

// Every channel count the encoder takes a mapping for, the common rates,
// the quality range, clipping, silence, very short links and chains.
std::vector<Fixture> Fixtures() {
    return {
        {"mono 8 kHz sweep q0", {LinkOf(1, 8000, 2, Signal::Sweep, 0.0f)}},
        {"mono 11.025 kHz noise", {LinkOf(1, 11025, 2, Signal::Noise)}},
        {"mono 22.05 kHz sine q1", {LinkOf(1, 22050, 2, Signal::Sine, 1.0f)}},
        {"stereo 44.1 kHz noise q-0.1", {LinkOf(2, 44100, 2, Signal::Noise, -0.1f)}},
        {"stereo 44.1 kHz sweep q0.5", {LinkOf(2, 44100, 2, Signal::Sweep, 0.5f)}},
        {"stereo 44.1 kHz noise q1", {LinkOf(2, 44100, 2, Signal::Noise, 1.0f)}},
        {"stereo at full scale (clipping)", {Loud(LinkOf(2, 44100, 2, Signal::Noise, 0.3f))}},
        {"stereo silence", {LinkOf(2, 44100, 1, Signal::Silence)}},
        {"stereo 20 ms", {LinkOf(2, 44100, 0.02, Signal::Sine)}},
        {"stereo 48 kHz tagged", {Tagged(LinkOf(2, 48000, 1, Signal::Sine), {"ARTIST=A", "TITLE=T"})}},
        {"stereo 96 kHz sweep", {LinkOf(2, 96000, 1, Signal::Sweep)}},
        {"3 channels 32 kHz", {LinkOf(3, 32000, 1, Signal::Noise)}},
        {"4 channels sweep", {LinkOf(4, 44100, 1, Signal::Sweep)}},
        {"5 channels sine", {LinkOf(5, 44100, 1, Signal::Sine)}},
        {"5.1 48 kHz noise", {LinkOf(6, 48000, 1, Signal::Noise)}},
        {"6.1 48 kHz sweep", {LinkOf(7, 48000, 1, Signal::Sweep)}},
        {"7.1 48 kHz noise q0.8", {LinkOf(8, 48000, 1, Signal::Noise, 0.8f)}},
        {"chain of three stereo links",
         {LinkOf(2, 44100, 1, Signal::Sine), LinkOf(2, 44100, 0.5, Signal::Noise, 0.9f),
          LinkOf(2, 44100, 1, Signal::Sweep, 0.0f)}},
        {"chain with a first link of one page",
         {LinkOf(2, 44100, 0.05, Signal::Sine), LinkOf(2, 44100, 1, Signal::Noise)}},
        {"chain of two rates", {LinkOf(1, 22050, 1, Signal::Sweep), LinkOf(1, 48000, 1, Signal::Noise)}},
    };
}

class SystemLibraryTest : public ::testing::Test {
protected:
    kdtest::TempDir dir_;
};

// Links at another rate than the first link's are converted to it (the
// reader tests hold those to their reference); up to the first of them the
// module's frames are the system library's, and the length counts every
// later link at the first link's rate.
TEST_F(SystemLibraryTest, ModuleDecodesEveryFixtureAsTheSystemLibrary) {
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const std::string path = dir_.Ogg("fixture.ogg", f.links);
        kdtest::ReferenceStream want = kdtest::DecodeReference(path);
        int64_t same = 0, total = 0;  // frames of the links at the first link's rate, and of all
        bool converted = false;
        for (const Link& link : f.links) {
            const int64_t frames = oggsynth::FrameCount(link);
            converted |= link.rate != f.links[0].rate;
            if (!converted) same += frames;
            total += converted ? kdreader::ConvertedLength(frames, link.rate, f.links[0].rate) : frames;
        }
        const std::size_t frameBytes = static_cast<std::size_t>(want.channels) * 2;
        want.pcm.resize(static_cast<std::size_t>(same) * frameBytes);
        auto reader = kdtest::NewReader();
        ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
        AudioReaderInfo info;
        reader->GetInfo(&info);
        ASSERT_EQ(info.totalFrames, converted ? total : want.totalFrames);
        // The whole stream in the reads of a player, then reads after seeks.
        std::vector<unsigned char> got = kdtest::ReadFrames(reader.Get(), 0, info.totalFrames, want.channels, 16384);
        got.resize(want.pcm.size());
        EXPECT_EQ(kdtest::FirstDifference(got, want.pcm), -1);
        for (int64_t start : {same / 2, same / 7, int64_t{0}, same - 100}) {
            if (start < 0) continue;
            const int64_t frames = std::min<int64_t>(2048, same - start);
            const std::vector<unsigned char> seeked =
                kdtest::ReadFrames(reader.Get(), start, frames, want.channels, 65536);
            const std::vector<unsigned char> slice(
                want.pcm.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(start) * frameBytes),
                want.pcm.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(start + frames) * frameBytes));
            EXPECT_EQ(kdtest::FirstDifference(seeked, slice), -1) << "after a seek to " << start;
        }
    }
}

// A chain whose links differ in channel count is mixed into the first
// link's layout by the module; the first link itself comes out as the
// library gives it.
TEST_F(SystemLibraryTest, MixedChainsFirstLinkIsTheSystemLibrarys) {
    const std::vector<Link> links = {LinkOf(2, 44100, 1, Signal::Noise), LinkOf(1, 44100, 1, Signal::Sine)};
    const std::string path = dir_.Ogg("mixed.ogg", links);
    const int64_t firstLink = oggsynth::FrameCount(links[0]);
    auto reader = kdtest::NewReader();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
    const std::vector<unsigned char> got = kdtest::ReadFrames(reader.Get(), 0, firstLink, 2, 16384);
    EXPECT_EQ(kdtest::FirstDifference(got, kdtest::DecodeReferenceRange(path, 0, firstLink)), -1);
}

// Calls of this program into the decoder library, counted on their way to
// the system's libvorbisfile and libogg. The executable exports these
// definitions, so every caller in the process that binds to the library by
// name comes through here: this program's own reference decode, and the
// module, were it to use the host's copy of the library.
int g_libraryCalls = 0;

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

#define KD_INTERPOSE extern "C" __attribute__((visibility("default")))

KD_INTERPOSE int ov_open_callbacks(void* source, OggVorbis_File* vf, const char* initial, long ibytes,
                                   ov_callbacks callbacks) {
    static auto next = Next<int (*)(void*, OggVorbis_File*, const char*, long, ov_callbacks)>("ov_open_callbacks");
    ++g_libraryCalls;
    return next(source, vf, initial, ibytes, callbacks);
}

KD_INTERPOSE int ov_open(FILE* file, OggVorbis_File* vf, const char* initial, long ibytes) {
    static auto next = Next<int (*)(FILE*, OggVorbis_File*, const char*, long)>("ov_open");
    ++g_libraryCalls;
    return next(file, vf, initial, ibytes);
}

KD_INTERPOSE long ov_read(OggVorbis_File* vf, char* buffer, int length, int bigendianp, int word, int sgned,
                          int* bitstream) {
    static auto next = Next<long (*)(OggVorbis_File*, char*, int, int, int, int, int*)>("ov_read");
    ++g_libraryCalls;
    return next(vf, buffer, length, bigendianp, word, sgned, bitstream);
}

KD_INTERPOSE int ogg_stream_pagein(ogg_stream_state* os, ogg_page* og) {
    static auto next = Next<int (*)(ogg_stream_state*, ogg_page*)>("ogg_stream_pagein");
    ++g_libraryCalls;
    return next(os, og);
}

namespace {

TEST_F(SystemLibraryTest, ModuleKeepsToItsOwnDecoderBesideTheHostsLibrary) {
    const std::string path = dir_.Ogg("a.ogg", {LinkOf(2, 44100, 1, Signal::Noise)});
    // The system's library is loaded in this process, and reached through
    // the counting definitions above.
    ASSERT_NE(dlopen("libvorbisfile.so.3", RTLD_NOW | RTLD_NOLOAD), nullptr);
    g_libraryCalls = 0;
    const kdtest::ReferenceStream want = kdtest::DecodeReference(path);
    ASSERT_GT(g_libraryCalls, 0) << "the counting definitions are not in the way";

    g_libraryCalls = 0;
    auto reader = kdtest::NewReader();
    ASSERT_EQ(kdtest::OpenPath(reader.Get(), path), S_OK);
    const std::vector<unsigned char> got = kdtest::ReadFrames(reader.Get(), 0, want.totalFrames, 2, 65536);
    EXPECT_EQ(kdtest::FirstDifference(got, want.pcm), -1);
#if defined(KD_SYSTEM_DECODER)
    EXPECT_GT(g_libraryCalls, 0) << "this build's module decodes with the system's library";
#else
    EXPECT_EQ(g_libraryCalls, 0) << "the module called the host's copy of the library";
#endif
}

}  // namespace
