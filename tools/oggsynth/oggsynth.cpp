// oggsynth.cpp - see oggsynth.h.
#include "oggsynth.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace oggsynth {
namespace {

// Generates test signals and encodes them with libvorbis and libogg into an in-memory Ogg file,
// one logical stream per link. Encode runs EncodeLink for each link in turn, and every finished
// page is appended to the same byte vector, so the links end up chained. EncodeLink and Render
// both draw their samples from Synthesize with equally seeded noise generators, so Render gives
// the PCM that the encoder was fed. WriteBytes puts finished bytes on disk, and WriteFile joins
// encoding and writing.
constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator (xorshift32), so noise is the same on
// every machine and every library version.
struct Noise {
    uint32_t state;
    // Xorshift never leaves state 0, so a zero seed is replaced; otherwise the noise would be a
    // constant -1.
    explicit Noise(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state to -1 to 1: state 0x80000000 gives 0. From seed 1 the first state
        // is 270369, which gives about -0.99987.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

// The page's pointers lead into the stream state's own buffers, which later libogg calls reuse, so
// the bytes are copied out before the next page is asked for.
void Append(std::vector<unsigned char>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// `first` is the chunk's frame number within the link, which keeps the phase continuous from chunk
// to chunk. Noise has no such position: its generators advance with each sample, so chunks must be
// requested in order, and `noise` needs one entry per channel.
void Synthesize(const Link& link, int64_t first, int frames, float** buffer, std::vector<Noise>& noise) {
    for (int c = 0; c < link.channels; ++c) {
        // Channels beyond the end of channelGains get gain 1: with amplitude 0.5 and gains {0.5},
        // channel 0 is scaled by 0.25 and channel 1 by 0.5.
        double gain = link.amplitude * (c < static_cast<int>(link.channelGains.size()) ? link.channelGains[c] : 1.0);
        for (int i = 0; i < frames; ++i) {
            double t = static_cast<double>(first + i) / static_cast<double>(link.rate);
            double v = 0.0;
            switch (link.signal) {
                case Signal::Sine:
                    // Each channel has its own pitch, so swapped channels can be told apart: 440
                    // Hz gives 440, 660 and 880 Hz.
                    v = std::sin(2.0 * kPi * link.frequency * (1.0 + c / 2.0) * t);
                    break;
                case Signal::Sweep: {
                    // The frequency grows exponentially from f0 to f1 over the link, and the
                    // sine's argument is the integral of that frequency. The top stays below half
                    // the rate: 17640 Hz at 44100 Hz.
                    double f0 = 50.0, f1 = link.rate / 2.5;
                    double k = std::log(f1 / f0) / (link.seconds > 0 ? link.seconds : 1.0);
                    v = std::sin(2.0 * kPi * f0 * (std::exp(k * t) - 1.0) / k);
                    break;
                }
                case Signal::Noise:
                    v = noise[c].Next();
                    break;
                case Signal::Silence:
                    v = 0.0;
                    break;
            }
            buffer[c][i] = static_cast<float>(v * gain);
        }
    }
}

bool EncodeLink(const Link& link, uint32_t serial, std::vector<unsigned char>& out, std::string* error) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, link.channels, link.rate, link.quality) != 0) {
        if (error)
            *error = "libvorbisenc refuses " + std::to_string(link.channels) + " channels at " +
                     std::to_string(link.rate) + " Hz";
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string& comment : link.comments) {
        // vorbis_comment_add copies a C string; a comment that holds a NUL
        // (only a damaged or hostile file has one) gets its bytes and length
        // put in place afterwards, in storage the library frees.
        vorbis_comment_add(&vc, comment.c_str());
        if (comment.find('\0') == std::string::npos) continue;
        const int last = vc.comments - 1;
        // The extra byte keeps the terminating NUL. If realloc fails, the old block still belongs
        // to vc, and vorbis_comment_clear frees it.
        char* bytes = static_cast<char*>(std::realloc(vc.user_comments[last], comment.size() + 1));
        if (bytes == nullptr) {
            if (error) *error = "out of memory for a comment";
            vorbis_comment_clear(&vc);
            vorbis_info_clear(&vi);
            return false;
        }
        std::memcpy(bytes, comment.data(), comment.size() + 1);
        vc.user_comments[last] = bytes;
        vc.comment_lengths[last] = static_cast<int>(comment.size());
    }
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, static_cast<int>(serial));

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    ogg_page page;
    // The first flush gives the identification header a page of its own;
    // the others wait for the audio packets that share their page.
    int headerPageWaits = link.audioOnHeaderPage;
    if (headerPageWaits > 0) {
        if (ogg_stream_flush(&os, &page) != 0) Append(out, page);
    } else {
        while (ogg_stream_flush(&os, &page) != 0) Append(out, page);
    }

    std::vector<Noise> noise;
    // Render must seed in exactly this way, or its noise differs from what is encoded here. Seed 1
    // gives 7920 for channel 0 and 7921 for channel 1.
    for (int c = 0; c < link.channels; ++c) noise.emplace_back(link.seed * 7919u + static_cast<uint32_t>(c) + 1);
    const int64_t total = FrameCount(link);
    int64_t done = 0;
    constexpr int kChunk = 1024;
    bool eos = false;
    bool ok = true;
    while (!eos) {
        // A total of 2500 frames runs as 1024, 1024, 452 and then 0. The pass with 0 tells the
        // encoder that the input has ended, so it releases its last blocks.
        int frames = static_cast<int>(std::min<int64_t>(kChunk, total - done));
        if (frames > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, frames);
            Synthesize(link, done, frames, buffer, noise);
            vorbis_analysis_wrote(&vd, frames);
            done += frames;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                // With a count of 2, the first audio packet only waits and the second flushes it
                // along with the comment and codebook headers. If the link ends sooner, the final
                // flush below writes whatever waits.
                if (headerPageWaits > 0) {
                    // All that waits, on one page (up to what its lacing
                    // table can describe).
                    if (--headerPageWaits == 0)
                        while (ogg_stream_flush_fill(&os, &page, 255 * 255) != 0) Append(out, page);
                    continue;
                }
                while (!eos && !link.onePage && ogg_stream_pageout(&os, &page) != 0) {
                    Append(out, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (frames <= 0) {
            // A one-page link fills its page up to what the lacing table
            // can describe; libogg would otherwise close pages at 4 KiB.
            const int fill = link.onePage ? 255 * 255 : 4096;
            int pages = 0;
            while (ogg_stream_flush_fill(&os, &page, fill) != 0) {
                Append(out, page);
                ++pages;
            }
            eos = true;
            // A page has at most 255 lacing values of up to 255 bytes, 65025 bytes in all, and
            // small packets use the values up sooner. On this failure the pages are already in
            // `out`, and the cleanup below still runs.
            if (link.onePage && pages > 1) {
                if (error) *error = "the link's audio needs " + std::to_string(pages) + " pages";
                ok = false;
            }
        }
    }
    // vd refers to vi and vb to vd, so each is cleared before what it depends on.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return ok;
}

}  // namespace

Link LinkOf(int channels, long rate, double seconds, Signal signal, float quality) {
    Link link;
    link.channels = channels;
    link.rate = rate;
    link.seconds = seconds;
    link.signal = signal;
    link.quality = quality;
    return link;
}

// Rounds to the nearest frame: 0.5 s at 11025 Hz is 5512.5, which becomes 5513. Negative seconds
// give a negative count, which Render clamps to 0 and EncodeLink treats as the end of input.
int64_t FrameCount(const Link& link) {
    return static_cast<int64_t>(std::llround(link.seconds * static_cast<double>(link.rate)));
}

std::vector<std::vector<float>> Render(const Link& link) {
    const int64_t total = FrameCount(link);
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(std::max(link.channels, 0)),
                                           std::vector<float>(static_cast<std::size_t>(std::max<int64_t>(total, 0))));
    std::vector<Noise> noise;
    std::vector<float*> buffer;
    for (int c = 0; c < link.channels; ++c) noise.emplace_back(link.seed * 7919u + static_cast<uint32_t>(c) + 1);
    // A chunk at a time, as Synthesize counts frames in an int.
    constexpr int kChunk = 1024;
    for (int64_t done = 0; done < total; done += kChunk) {
        buffer.clear();
        // Synthesize writes from index 0 of each buffer, so the plane pointers are moved on by the
        // frames already done.
        for (auto& plane : planes) buffer.push_back(plane.data() + done);
        Synthesize(link, done, static_cast<int>(std::min<int64_t>(kChunk, total - done)), buffer.data(), noise);
    }
    return planes;
}

bool Encode(const std::vector<Link>& links, std::vector<unsigned char>& out, std::string* error) {
    out.clear();
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Serial 0 means "choose one": the third link gets 0x4B440002. Given serials are used
        // unchecked, so callers keep them distinct. If a link fails, the pages of the links before
        // it stay in `out`.
        uint32_t serial = links[i].serial != 0 ? links[i].serial : 0x4B440000u + static_cast<uint32_t>(i);
        if (!EncodeLink(links[i], serial, out, error)) return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const std::vector<Link>& links, std::string* error) {
    std::vector<unsigned char> bytes;
    // Encoding comes first, so a link that cannot be encoded leaves an existing file at the path
    // untouched.
    return Encode(links, bytes, error) && WriteBytes(path, bytes, error);
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error) {
    // The path is UTF-8 on every system (u8path makes a UTF-16 name of it
    // on Windows).
    std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    if (!file) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check flushes the buffer, so a late write error, such as a full disk,
    // still shows in the stream's state.
    file.close();
    if (!file && error) *error = "cannot write " + path;
    return static_cast<bool>(file);
}

}  // namespace oggsynth
