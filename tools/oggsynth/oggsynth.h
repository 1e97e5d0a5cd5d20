// oggsynth.h - deterministic Ogg Vorbis files for tests, benchmarks and the
// sample of the README.
//
// Audio is synthesised (tones, sweeps, seeded noise, silence) and encoded
// with libvorbisenc; the same description always gives the same bytes.
// Several links make a chained file.
#ifndef KD_TOOLS_OGGSYNTH_H
#define KD_TOOLS_OGGSYNTH_H

#include <cstdint>
#include <string>
#include <vector>

namespace oggsynth {

enum class Signal {
    Sine,   // a tone at `frequency`, channel c at frequency * (1 + c / 2)
    Sweep,  // a logarithmic sweep from 50 Hz to rate / 2.5
    Noise,  // seeded white noise, independent per channel
    Silence,
};

struct Link {
    int channels = 2;
    long rate = 44100;
    double seconds = 1.0;
    Signal signal = Signal::Sine;
    double frequency = 440.0;
    double amplitude = 0.5;
    std::vector<double> channelGains;  // per channel, default 1.0 each
    float quality = 0.3f;              // VBR quality, -0.1 to 1.0
    uint32_t seed = 1;
    std::vector<std::string> comments;  // raw "NAME=value" entries, any bytes
    uint32_t serial = 0;                // stream serial; 0 picks one from the link's index
    // All audio packets in a single page, as encoders write short sound
    // effects; Encode fails when they need more than one page can hold.
    bool onePage = false;
    // This many audio packets on the page that ends the headers, which then
    // carries the granule position of the last of them, as libVorbis 1.0
    // (2002) wrote files; 0 gives the headers pages of their own.
    int audioOnHeaderPage = 0;
};

// Encodes the links, in order, as one (chained) Ogg Vorbis stream.
// Returns false and an explanation when libvorbisenc refuses a setting.
bool Encode(const std::vector<Link>& links, std::vector<unsigned char>& out, std::string* error = nullptr);

// Encodes and writes to `path`.
bool WriteFile(const std::string& path, const std::vector<Link>& links, std::string* error = nullptr);

// Writes encoded (perhaps damaged) bytes to `path`.
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error = nullptr);

// The number of frames a link encodes.
int64_t FrameCount(const Link& link);

// The audio a link encodes, before encoding: one plane per channel of
// FrameCount(link) samples (for writing the same audio with another
// encoder).
std::vector<std::vector<float>> Render(const Link& link);

// A link of the given shape; every other field keeps its default.
Link LinkOf(int channels, long rate, double seconds, Signal signal, float quality = 0.3f);

}  // namespace oggsynth

#endif
