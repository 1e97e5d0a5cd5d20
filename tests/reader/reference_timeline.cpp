// reference_timeline.cpp - see reference_timeline.h.
#include "reference_timeline.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "reader/channel_mix.h"
#include "reader/rate_converter.h"

namespace kdtest {
namespace {

// Opens the file with the reference decoder; a test failure when it does
// not open.
bool OpenReference(const std::string& path, OggVorbis_File& vf) {
    // A failed open leaves nothing for the caller to release, so both callers return at once on
    // false and call ov_clear only after a success.
    if (ov_fopen(path.c_str(), &vf) == 0) return true;
    ADD_FAILURE() << "reference decoder cannot open " << path;
    return false;
}

}  // namespace

// The buffer is sized from the declared length and zeroed before decoding, so a decode that ends
// early leaves silence in the rest. If the file does not open, the result is empty with 0
// channels.
Timeline ReferenceTimeline(const std::string& path) {
    Timeline timeline;
    OggVorbis_File vf;
    if (!OpenReference(path, vf)) return timeline;
    timeline.channels = ov_info(&vf, 0)->channels;
    timeline.totalFrames = ov_pcm_total(&vf, -1);
    const std::size_t frameBytes = static_cast<std::size_t>(timeline.channels) * 2;
    timeline.pcm.assign(static_cast<std::size_t>(timeline.totalFrames) * frameBytes, 0);
    bool mixed = false;
    // ov_read interleaves with the channel count of the link being decoded, so dividing its bytes
    // by one frameBytes only holds when every link matches the first. One differing link sends the
    // whole file through the float path.
    for (int link = 1; link < ov_streams(&vf); ++link) mixed |= ov_info(&vf, link)->channels != timeline.channels;

    // From the first page: the library can leave its decoder past a first
    // link of one audio page after opening.
    ov_raw_seek(&vf, 0);
    std::vector<unsigned char> chunk(8192 * frameBytes);
    int64_t at = 0;
    for (;;) {
        int link;
        long frames;
        if (mixed) {
            float** pcm;
            frames = ov_read_float(&vf, &pcm, 8192, &link);
            if (frames > 0)
                kdreader::MixToInt16(pcm, ov_info(&vf, -1)->channels, frames, chunk.data(), timeline.channels);
        } else {
            long bytes =
                ov_read(&vf, reinterpret_cast<char*>(chunk.data()), static_cast<int>(chunk.size()), 0, 2, 1, &link);
            // A negative result passes through undivided, so that the OV_HOLE test below still
            // recognises it.
            frames = bytes > 0 ? bytes / static_cast<long>(frameBytes) : bytes;
        }
        // A hole does not advance `at`: the audio after it lands directly behind the audio before
        // it.
        if (frames == OV_HOLE) continue;
        if (frames <= 0) break;
        // Keeps the copy within the declared length: with 10000 frames in total and 9600 written,
        // a chunk of 1024 gives 400, and the next pass stops at 0.
        const int64_t fit = std::min<int64_t>(frames, timeline.totalFrames - at);
        if (fit <= 0) break;
        std::memcpy(timeline.pcm.data() + at * frameBytes, chunk.data(), static_cast<std::size_t>(fit) * frameBytes);
        at += fit;
    }
    ov_clear(&vf);
    return timeline;
}

// Works in two passes: all links are first decoded to planar floats, then each is converted and
// mixed in link order. The converter takes a link's full length up front and reads windows at
// positions within it, so it cannot be fed chunk by chunk.
Timeline ChainReference(const std::string& path) {
    Timeline timeline;
    OggVorbis_File vf;
    if (!OpenReference(path, vf)) return timeline;
    const long rate = ov_info(&vf, 0)->rate;
    timeline.channels = ov_info(&vf, 0)->channels;
    const std::size_t frameBytes = static_cast<std::size_t>(timeline.channels) * 2;
    // Each link's frames, planar, as the decoder gives them.
    const int links = static_cast<int>(ov_streams(&vf));
    // Indexed by link, then channel, then frame.
    std::vector<std::vector<std::vector<float>>> planes(static_cast<std::size_t>(links));
    for (int link = 0; link < links; ++link)
        planes[static_cast<std::size_t>(link)].resize(static_cast<std::size_t>(ov_info(&vf, link)->channels));
    ov_raw_seek(&vf, 0);
    for (;;) {
        float** pcm;
        int link = 0;
        const long frames = ov_read_float(&vf, &pcm, 8192, &link);
        if (frames == OV_HOLE) continue;
        if (frames <= 0) break;
        auto& own = planes[static_cast<std::size_t>(link)];
        // The samples are copied out because pcm points into the decoder's own buffers, which the
        // next read may overwrite.
        for (std::size_t c = 0; c < own.size(); ++c) own[c].insert(own[c].end(), pcm[c], pcm[c] + frames);
    }
    for (int link = 0; link < links; ++link) {
        auto& own = planes[static_cast<std::size_t>(link)];
        const int64_t length = std::max<int64_t>(ov_pcm_total(&vf, link), 0);
        // Cut or padded with silence to the declared length, which Prepare is also given, so a
        // short decode does not shift the links after it.
        for (auto& plane : own) plane.resize(static_cast<std::size_t>(length), 0.0f);
        const long linkRate = ov_info(&vf, link)->rate;
        std::vector<std::vector<float>> converted;
        if (linkRate != rate) {
            kdreader::RateConverter converter;
            EXPECT_TRUE(converter.Prepare(linkRate, rate, static_cast<int>(own.size()), length)) << path;
            converted.assign(own.size(), std::vector<float>(static_cast<std::size_t>(converter.OutputFrames())));
            for (int64_t block = 0; block < converter.BlockCount(); ++block) {
                const kdreader::NativeWindow window = converter.Window(block);
                std::vector<const float*> in;
                std::vector<float*> out;
                for (std::size_t c = 0; c < own.size(); ++c) {
                    // Input positions count frames from this link's start, not from the start of
                    // the chain.
                    in.push_back(own[c].data() + window.first);
                    out.push_back(converted[c].data() + block * converter.BlockFrames());
                }
                EXPECT_TRUE(converter.ConvertBlock(block, in.data(), out.data())) << path;
            }
        } else {
            converted = own;
        }
        std::vector<const float*> source;
        for (const auto& plane : converted) source.push_back(plane.data());
        const std::size_t frames = converted.empty() ? 0 : converted[0].size();
        const std::size_t at = timeline.pcm.size();
        // Grown before data() is taken, since resizing may move the buffer. In stereo, 1000 frames
        // added after 500 start at byte 2000 and end at 6000.
        timeline.pcm.resize(at + frames * frameBytes);
        kdreader::MixToInt16(source.data(), static_cast<int>(source.size()), static_cast<long>(frames),
                             timeline.pcm.data() + at, timeline.channels);
    }
    timeline.totalFrames = static_cast<int64_t>(timeline.pcm.size() / frameBytes);
    ov_clear(&vf);
    return timeline;
}

AgainstTruth CompareWithTruth(const std::vector<unsigned char>& got, const std::vector<unsigned char>& truth,
                              int channels) {
    AgainstTruth result;
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
    // Only the common length is compared, so a difference in length counts as neither wrong nor
    // lost.
    const int64_t frames = static_cast<int64_t>(std::min(got.size(), truth.size()) / frameBytes);
    auto silent = [frameBytes](const unsigned char* frame) {
        return std::all_of(frame, frame + frameBytes, [](unsigned char b) { return b == 0; });
    };
    for (int64_t f = 0; f < frames; ++f) {
        const unsigned char* g = got.data() + f * frameBytes;
        const unsigned char* t = truth.data() + f * frameBytes;
        // Equal frames leave first, so a silent frame that gets past here always faces audio in
        // the truth and counts as lost. Audio where the truth is silent counts as wrong.
        if (std::memcmp(g, t, frameBytes) == 0) continue;
        if (!silent(g)) {
            if (result.wrong++ == 0) result.firstWrong = f;
        } else {
            if (result.lost++ == 0) result.firstLost = f;
            result.lastLost = f;
        }
    }
    return result;
}

}  // namespace kdtest
