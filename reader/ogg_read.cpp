// ogg_read.cpp - COGGReader::Read: the engine's decoded frames delivered on
// the file's timeline.
//
// The timeline is the links' timelines one after the other, each as long as
// libvorbisfile counts the link (ov_pcm_total); it ends at totalFrames. The
// engine (timeline_engine.h) says where every frame it decodes lies, the
// same way whether it reads on or has just sought, so Read only copies: a
// frame the engine places at the write point goes to the host's buffer,
// converted to 16 bits exactly as ov_read converts it; the frames it places
// before the write point (after a seek) are passed over; where the next
// frame lies beyond the write point, or the link has no more, the frames in
// between are silence. Frames stay in the decoder's buffer until delivered,
// so a Read that stops in the middle of a packet leaves the rest for the
// next, and nothing is copied twice.
#include <algorithm>
#include <cstring>

#include "decoder/fast/fast_paths.h"
#include "platform/fault_guard.h"
#include "reader/channel_mix.h"
#include "reader/ogg_reader.h"

namespace kdreader {

// The state of one Read, kept outside the guarded region so that a fault
// inside it leaves the count of bytes written so far.
struct COGGReader::ReadRequest {
    COGGReader* reader;
    int64_t startFrame;
    unsigned char* writePoint;
    int32_t remaining;
    uint32_t written;
    int64_t at;  // the timeline position of the write point

    void Advance(int64_t frames, int32_t frameBytes) {
        const int32_t bytes = static_cast<int32_t>(frames * frameBytes);
        writePoint += bytes;
        remaining -= bytes;
        written += static_cast<uint32_t>(bytes);
        at += frames;
    }
};

HRESULT COGGReader::Read(int64_t startFrame, void* buffer, int32_t byteCount) {
    if (!IsOpen() || buffer == nullptr || byteCount == 0) return E_FAIL;
    if (decoderFaulted) {
        engine.Reset();
        converted.Forget();
        enginePosition = -1;
        decoderFaulted = false;
    }
    ReadRequest request{this, startFrame, static_cast<unsigned char*>(buffer), byteCount, 0, startFrame};
    // A fault ends the loop; keep what was written, and the state it
    // interrupted out of use.
    if (!kdplatform::RunGuarded(&COGGReader::Decode, &request)) decoderFaulted = true;
    // Integer divisions in this order, with the first link's channel count:
    // every byte delivered is in that layout.
    position += (request.written / pcmFormat.nChannels) / 2;
    return S_OK;
}

void COGGReader::Decode(void* context) {
    ReadRequest& request = *static_cast<ReadRequest*>(context);
    COGGReader& reader = *request.reader;
    // No frame of the timeline lies outside it; the end itself is where a
    // read that delivered the last frame stands.
    if (request.startFrame < 0 || request.startFrame > reader.totalFrames) return;
    // Less than one frame (or a negative count): nothing to deliver, and no
    // reason to decode; the next read that goes on from here seeks.
    if (request.remaining < reader.pcmFormat.nBlockAlign || request.startFrame == reader.totalFrames) {
        reader.position = request.startFrame;
        return;
    }
    reader.position = request.startFrame;
    reader.Fill(request);
}

// The link whose stretch of the timeline holds `frame` (links of no frames
// share their start with the next).
int COGGReader::LinkAt(int64_t frame) const {
    auto after = std::upper_bound(linkStarts.begin(), linkStarts.end(), frame);
    return std::max(static_cast<int>(after - linkStarts.begin()) - 1, 0);
}

// Delivers frames from request.at on until the buffer is full or the
// timeline ends, link by link.
void COGGReader::Fill(ReadRequest& request) {
    const int32_t frameBytes = pcmFormat.nBlockAlign;
    while (request.remaining >= frameBytes && request.at < totalFrames) {
        const int link = LinkAt(request.at);
        const std::size_t i = static_cast<std::size_t>(link);
        const int64_t room =
            std::min<int64_t>(request.remaining / frameBytes, linkStarts[i] + linkFrames[i] - request.at);
        if (converted.Converted(link)) {
            FillConverted(request, link, room);
        } else if (!FillFromEngine(request, link, room)) {
            return;  // the file cannot be read there: deliver nothing more
        }
    }
}

// Up to `room` frames of a link at the first link's rate, straight from
// the engine.
bool COGGReader::FillFromEngine(ReadRequest& request, int link, int64_t room) {
    const int32_t frameBytes = pcmFormat.nBlockAlign;
    const int channels = pcmFormat.nChannels;
    const int64_t linkStart = linkStarts[static_cast<std::size_t>(link)];
    if (!engine.positioned() || enginePosition != request.at || engine.link() != link) {
        enginePosition = -1;
        if (!engine.Seek(link, request.at - linkStart)) return false;
    }
    const int64_t end = request.at + room;
    while (request.at < end) {
        DecodedChunk chunk;
        if (!engine.Peek(chunk)) {
            // The rest of the link is silence.
            const int64_t silence = end - request.at;
            std::memset(request.writePoint, 0, static_cast<std::size_t>(silence * frameBytes));
            request.Advance(silence, frameBytes);
            break;
        }
        const int64_t start = linkStart + chunk.start;
        if (start > request.at) {
            const int64_t silence = std::min(start, end) - request.at;
            std::memset(request.writePoint, 0, static_cast<std::size_t>(silence * frameBytes));
            request.Advance(silence, frameBytes);
            continue;
        }
        if (start < request.at) {
            // Frames before the write point, decoded on the way to it.
            engine.Consume(static_cast<int32_t>(std::min<int64_t>(request.at - start, chunk.frames)));
            continue;
        }
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(chunk.frames, end - request.at));
        if (chunk.channels == channels)
            kd_fast_float_to_s16(chunk.pcm, channels, frames, request.writePoint);
        else
            MixToInt16(chunk.pcm, chunk.channels, frames, request.writePoint, channels);
        engine.Consume(frames);
        request.Advance(frames, frameBytes);
    }
    enginePosition = request.at;
    return true;
}

// Up to `room` frames of a link at another rate, from its converted blocks.
// What cannot be converted is silence.
void COGGReader::FillConverted(ReadRequest& request, int link, int64_t room) {
    const int32_t frameBytes = pcmFormat.nBlockAlign;
    enginePosition = -1;  // the blocks move the engine as they need
    ConvertedLinks::Span span;
    int64_t frames = room;
    if (converted.Get(engine, link, request.at - linkStarts[static_cast<std::size_t>(link)], span)) {
        frames = std::min(span.frames, room);
        MixToInt16(span.planes, span.channels, static_cast<long>(frames), request.writePoint, pcmFormat.nChannels);
    } else {
        std::memset(request.writePoint, 0, static_cast<std::size_t>(frames * frameBytes));
    }
    request.Advance(frames, frameBytes);
}

}  // namespace kdreader
