// chain_fixtures.h - chained files whose links change sample rate or
// channel layout, for the tests of what such a chain delivers: each link a
// tone of its own pitch, so that a test can tell from the PCM which link it
// hears and at what speed.
#ifndef KD_TESTS_READER_CHAIN_FIXTURES_H
#define KD_TESTS_READER_CHAIN_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "oggsynth.h"
#include "support/temp_dir.h"

namespace kdtest {

struct ChainFixture {
    std::string name;
    std::vector<oggsynth::Link> links;
};

// The chain classes: the rate down and up between 8, 22.05, 44.1, 48 and
// 96 kHz in several pairs, three and more links, layout changes together
// with rate changes, and a link of a single page at another rate. Every
// link is a tone (channel c at frequency * (1 + c / 2), oggsynth's rule)
// whose frequency differs from its neighbours' and lies well inside every
// rate's passband; links last 0.25 to 1 s.
std::vector<ChainFixture> RateChangeChains();

// Where each link starts on the file's timeline, counted at the first
// link's rate, and last the timeline's length: a link of N frames at rate r
// takes ConvertedLength(N, r, first rate) frames of it.
std::vector<int64_t> TimelineStarts(const std::vector<oggsynth::Link>& links);

// The same chain as a user makes it: each link written as a WAV file of
// its tone, encoded alone by oggenc (Debian's vorbis-tools) and the files
// joined end to end. Returns the path, or "" when oggenc cannot be run (on
// Windows, or where vorbis-tools is missing) or a link has more than two
// channels (oggenc reads those in the WAV order).
std::string OggencChain(const TempDir& dir, const std::string& name, const std::vector<oggsynth::Link>& links);

// Each link of a chained file as a plain libvorbisfile decode gives it, in
// its own rate and layout; empty when the file does not open.
struct LinkDecode {
    long rate = 0;
    int channels = 0;
    std::vector<unsigned char> pcm;  // interleaved 16-bit little-endian
};
std::vector<LinkDecode> DecodeLinks(const std::string& path);

// The pitch of the tone on channel 0 of interleaved 16-bit PCM at `rate`,
// measured over frames [first, first + frames) less 10% at either end (a
// link's edges, where a resampler's filter starts and stops).
double PitchOf(const std::vector<unsigned char>& pcm, int channels, double rate, int64_t first, int64_t frames);

}  // namespace kdtest

#endif
