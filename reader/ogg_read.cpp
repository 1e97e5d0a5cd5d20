// ogg_read.cpp - COGGReader::Read: decoded frames placed on the file's own
// timeline.
//
// Frame N of the timeline is the frame at granule position N (for chains,
// the links' timelines laid end to end, as ov_pcm_total counts them); the
// timeline ends at totalFrames. The decoder library says where each chunk
// it decodes lies (ov_pcm_tell after the call, less the chunk), and every
// chunk is placed there, whether the read goes on from the previous one or
// follows a seek:
//   - a chunk behind the write point (a seek that landed early) is dropped
//     up to the write point;
//   - a chunk ahead of it (a hole, a start the decoder could not place, the
//     stream ending before totalFrames) leaves silence in between;
//   - a chunk that the decoder places behind frames already delivered (its
//     positions contradict each other) gives only the frames past them, so
//     every frame delivered has one position and positions only grow.
// On a well-formed file every chunk lies exactly at the write point and the
// bytes are those of a plain ov_read decode.
//
// Seeks are verified: ov_pcm_seek can report success and stand elsewhere
// (libvorbisfile 1.3.7 lands late in chains whose first link has shorter
// blocks than a later one, which the project's build mends but the
// system's library does not, and cannot reach frames before the first page
// that has a granule position). A landing past the target is retried from
// further back, widening, and last from the start of the file. Where the
// file is damaged, the count behind ov_pcm_seek's report is wrong while
// the report looks exact:
//   - after a hole the decoder overlaps the first packet it decodes with
//     audio that is gone and counts its frames, where a seek past the hole
//     starts afresh and does not. Read drops that packet's frames and does
//     not count them, so reading on across a hole and seeking past it
//     agree (the frames that follow stand where both put them, until the
//     next granule position places them);
//   - at a link's start damaged so that no page before the target carries
//     a granule position, seeks decode from before that start
//     (page_scan.h);
//   - from a link whose pages contradict each other (repeated, out of
//     order, a stream begun twice) to the end of the file, seeks decode
//     from before that link (page_scan.h).
#include <algorithm>
#include <cstring>

#include "platform/fault_guard.h"
#include "reader/channel_mix.h"
#include "reader/ogg_reader.h"

namespace kdreader {
namespace {

// ov_read answers a gap in the data (OV_HOLE) and goes on after it. A bound
// on holes in a row keeps a file made of nothing but gaps from spinning.
constexpr int kMaxConsecutiveHoles = 64;

// How far before the target the first retry of a late seek starts; each
// further retry goes four times as far back.
constexpr int64_t kFirstStepBack = 4096;

}  // namespace

// The state of one Read, kept outside the guarded region so that a fault
// inside it leaves the count of bytes written so far.
struct COGGReader::ReadRequest {
    COGGReader* reader;
    int64_t startFrame;
    unsigned char* writePoint;
    int32_t remaining;
    uint32_t written;
    int64_t at;  // the timeline position of the write point
    // How far on the timeline this decode has placed frames, delivered
    // or dropped: nothing past it came from the decoder.
    int64_t reach;

    // Counts `frames` frames as delivered at the write point.
    void Advance(int64_t frames, int32_t frameBytes) {
        const int32_t bytes = static_cast<int32_t>(frames * frameBytes);
        writePoint += bytes;
        remaining -= bytes;
        written += static_cast<uint32_t>(bytes);
        at += frames;
        reach = std::max(reach, at);
    }
};

HRESULT COGGReader::Read(int64_t startFrame, void* buffer, int32_t byteCount) {
    if (!IsOpen() || buffer == nullptr || byteCount == 0) return E_FAIL;
    if (decoderFaulted && !RebuildDecoder()) return S_OK;  // nothing to deliver from
    ReadRequest request{this, startFrame, static_cast<unsigned char*>(buffer), byteCount, 0, 0, -1};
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
    // Less than one frame: nothing to deliver, and no reason to seek.
    if (request.remaining < reader.pcmFormat.nBlockAlign) return;
    // A decoder that a failed seek left somewhere unknown is positioned
    // again even for a read that goes on from the previous one.
    bool seeked = false;
    if (request.startFrame != reader.position || reader.decoderPosition < 0) {
        seeked = true;
        if (!reader.Seek(request.startFrame)) return;  // deliver nothing
        reader.position = request.startFrame;
    }
    request.at = reader.position;
    // Reading on, the frames before the write point were delivered.
    if (!seeked) request.reach = request.at;
    reader.Fill(request);
}

// Stands the decoder at or before `target`, at a position it reports.
// Returns false, delivering nothing, when the target lies outside the
// timeline or no way of seeking reaches it.
bool COGGReader::Seek(int64_t target) {
    if (target < 0 || target >= totalFrames) {
        // No frame of the timeline lies there; the library's answer decides
        // only whether the position moves.
        const int64_t before = ov_pcm_tell(&vorbisFile);
        if (ov_pcm_seek(&vorbisFile, target) != 0) {
            if (ov_pcm_tell(&vorbisFile) != before) {  // the refusal moved it
                decoderPosition = -1;
                decoderAhead = false;
            }
            return false;
        }
        held.count = 0;
        ForgetCounts(-1);
        decoderPosition = target;
        decoderAhead = false;
        return true;
    }
    if (!untrustedFound) {
        untrusted.Find(&vorbisFile);
        untrustedFound = true;
    }
    const bool strict = untrusted.count() > 0;
    // A decode to the target would run into the decoder error an earlier
    // one met, with nothing placed on the way; the reader stays as it is.
    if (strict && errorFrom >= 0 && target >= errorFrom) return false;
    const bool ahead = decoderAhead;
    decoderAhead = false;
    held.count = 0;
    // Near a stretch where the decoder's count does not hold, the decode
    // starts before the stretch, as a sequential read passes it; a landing
    // then must not lie past the point asked for. Two long blocks cover the
    // packets ov_pcm_seek decodes on either side of its target.
    const int64_t margin = 4 * static_cast<int64_t>(held.capacity);
    if (strict) {
        // Every decode here passes the pages as a sequential read does, so
        // what an earlier one found holds, and reading on is such a decode.
        if (streamEnd >= 0 && target >= streamEnd) {
            ForgetCounts(-1);
            decoderPosition = totalFrames;  // nothing but silence from here
            return true;
        }
        if (!ahead && decoderPosition >= 0 && target >= decoderPosition) return true;
        if (silenceStart <= target && target < silenceEnd) {
            // Silence up to the stretch's end; the decoder is positioned
            // for the frames after it only when a read reaches them.
            ForgetCounts(-1);
            decoderPosition = silenceEnd;
            decoderAhead = true;
            return true;
        }
    }
    int64_t from = untrusted.DecodeFrom(target, margin);
    if ((from > 0 || from == target) && Land(from, strict ? from : target)) return true;
    for (int64_t back = kFirstStepBack; back < target; back *= 4) {
        from = untrusted.DecodeFrom(target - back, margin);
        if (from <= 0) break;
        if (Land(from, strict ? from : target)) return true;
    }
    return Rewind();
}

// One seek to `from`: succeeds when the decoder then reports a position no
// later than `target`. The cost of a correct landing is this one
// ov_pcm_tell.
bool COGGReader::Land(int64_t from, int64_t target) {
    // Inside a first link whose granule positions start above 0, the last
    // step of ov_pcm_seek can leave a position counted either way (see
    // firstLinkStart); the page-accurate seek reports one counted from the
    // link's first frame, and the frames up to the target are dropped here.
    const int result = firstLinkStart > 0 && from < firstLinkFrames ? ov_pcm_seek_page(&vorbisFile, from)
                                                                      : ov_pcm_seek(&vorbisFile, from);
    const int64_t landed = result == 0 ? ov_pcm_tell(&vorbisFile) : -1;
    if (landed < 0 || landed > target) {
        ForgetCounts(-1);
        decoderPosition = -1;
        return false;
    }
    ForgetCounts(vorbisFile.current_link);
    decoderPosition = landed;
    return true;
}

// The last way to any frame: decode from the start of the file.
bool COGGReader::Rewind() {
    held.count = 0;
    const bool atStart = RewindDecoder(&vorbisFile);
    ForgetCounts(atStart ? 0 : -1);
    decoderPosition = atStart ? 0 : -1;
    return atStart;
}

// After the decoder is positioned its reports start afresh, in `link` (-1
// when not known): what the reader learned of its count no longer holds.
void COGGReader::ForgetCounts(int link) {
    firstLinkFromZero = false;
    afterHole = false;
    countShift = 0;
    EnterLink(link);
}

// Where `link`'s frames lie on the timeline; with no link known, anywhere.
void COGGReader::EnterLink(int link) {
    chunkLink = link;
    linkStart = 0;
    linkEnd = totalFrames;
    if (link < 0) return;
    for (int i = 0; i < link; ++i) linkStart += std::max<int64_t>(ov_pcm_total(&vorbisFile, i), 0);
    linkEnd = std::min(linkStart + std::max<int64_t>(ov_pcm_total(&vorbisFile, link), 0), totalFrames);
}

// A raw seek to byte 0 makes the decoder read every page from the first;
// it stands at frame 0 even where the page-accurate seek to 0 would start
// at the first page that has a granule position. Where it does not report
// frame 0, the page-accurate seek is the fallback.
bool COGGReader::RewindDecoder(OggVorbis_File* vf) {
    if (ov_raw_seek(vf, 0) == 0 && ov_pcm_tell(vf) == 0) return true;
    return ov_pcm_seek(vf, 0) == 0 && ov_pcm_tell(vf) == 0;
}

// Delivers frames from request.at on until the buffer is full, the timeline
// ends, or the decoder stops.
void COGGReader::Fill(ReadRequest& request) {
    const int32_t frameBytes = pcmFormat.nBlockAlign;
    int holes = 0;
    while (request.remaining >= frameBytes && request.at < totalFrames) {
        const int64_t room = std::min<int64_t>(request.remaining / frameBytes, totalFrames - request.at);
        if (held.count > 0 || NextFrame() > request.at) {
            DeliverHeldOrSilence(request, room);
            continue;
        }
        if (decoderAhead) {
            // Silence delivered up to here; the frames from here on need
            // the decoder itself.
            if (!Seek(request.at)) return;
            continue;
        }
        // Frames before the write point are decoded into the scratch, so
        // that the host's buffer past what it receives stays untouched. One
        // call gives at most one packet's frames, which the scratch can
        // always hold, so the bound costs nothing.
        // So are frames a link gives past its end, which are dropped too.
        const bool dropping = decoderPosition < request.at || decoderPosition >= linkEnd || afterHole;
        unsigned char* target = dropping ? held.bytes : request.writePoint;
        const int64_t capacity = dropping ? held.capacity : std::min<int64_t>(room, held.capacity);
        int link = 0;
        const long result = DecodeChunk(target, static_cast<int32_t>(capacity * frameBytes), &link);
        if (result > 0) {
            const int64_t frames = result / frameBytes;
            holes = 0;
            if (afterHole) {
                // The first packet after a hole: dropped and not counted.
                // Its report is read all the same, since the decoder's
                // count can change over at it (from the first link's
                // granule positions to its frames, see firstLinkStart).
                ChunkPosition(link, frames);
                countShift += frames;
                if (vorbis_synthesis_pcmout(&vorbisFile.vd, nullptr) == 0) afterHole = false;
                continue;
            }
            Place(request, target, frames, ChunkPosition(link, frames), room);
        } else if (result == OV_HOLE) {
            // Only a packet that follows audio of the link overlaps with
            // it; the first audio packet of a link (numbered 3, after the
            // headers) has nothing before it.
            if (vorbisFile.ready_state == INITSET && vorbisFile.vd.sequence >= 3) afterHole = true;
            if (++holes > kMaxConsecutiveHoles) return;
        } else if (result == 0) {
            // The rest of the timeline is silence; nothing was placed past
            // the write point or the last chunk.
            streamEnd = std::max(request.reach, decoderPosition);
            decoderPosition = totalFrames;
            linkEnd = totalFrames;
        } else {
            errorFrom = std::max(request.reach, decoderPosition);
            return;  // a decoder error ends the read
        }
    }
}

// Either silence up to the next frame the reader has, or held frames.
void COGGReader::DeliverHeldOrSilence(ReadRequest& request, int64_t room) {
    const int32_t frameBytes = pcmFormat.nBlockAlign;
    const int64_t next = held.count > 0 ? held.start : NextFrame();
    int64_t frames;
    if (next > request.at) {
        frames = std::min(next - request.at, room);
        std::memset(request.writePoint, 0, static_cast<std::size_t>(frames * frameBytes));
    } else {
        frames = std::min<int64_t>(held.count, room);
        std::memcpy(request.writePoint, held.bytes + static_cast<std::size_t>(held.first) * frameBytes,
                    static_cast<std::size_t>(frames * frameBytes));
        held.first += static_cast<int32_t>(frames);
        held.count -= static_cast<int32_t>(frames);
        held.start += frames;
    }
    request.Advance(frames, frameBytes);
}

// Places a decoded chunk of `frames` frames whose first lies at `first`:
// the part before the write point and past the timeline's end is dropped,
// a gap before it becomes silence, and what does not fit in the `room`
// frames left in the host's buffer is held for the next read.
void COGGReader::Place(ReadRequest& request, const unsigned char* chunk, int64_t frames, int64_t first, int64_t room) {
    const int32_t frameBytes = pcmFormat.nBlockAlign;
    decoderPosition = first + frames;
    request.reach = std::max(request.reach, decoderPosition);
    const int64_t skip = std::max<int64_t>(request.at - first, 0);
    const int64_t start = first + skip;
    const int64_t usable = std::min(frames - skip, linkEnd - start);
    if (usable <= 0) return;
    const unsigned char* from = chunk + skip * frameBytes;
    const int64_t gap = start - request.at;
    if (gap > silenceEnd - silenceStart) {
        silenceStart = request.at;
        silenceEnd = start;
    }
    if (gap == 0 && from == request.writePoint) {
        // The common case: the chunk lies where it was decoded to.
    } else {
        const int64_t fit = std::clamp<int64_t>(room - gap, 0, usable);
        const std::size_t fitBytes = static_cast<std::size_t>(fit * frameBytes);
        const std::size_t heldBytes = static_cast<std::size_t>((usable - fit) * frameBytes);
        // The chunk lies in the host's buffer or in the scratch; each copy
        // reads its source before anything overwrites it.
        if (chunk == held.bytes) {
            std::memcpy(request.writePoint + std::min(gap, room) * frameBytes, from, fitBytes);
            std::memmove(held.bytes, from + fitBytes, heldBytes);
        } else {
            std::memcpy(held.bytes, from + fitBytes, heldBytes);
            std::memmove(request.writePoint + std::min(gap, room) * frameBytes, from, fitBytes);
        }
        held.first = 0;
        held.count = static_cast<int32_t>(usable - fit);
        held.start = start + fit;
        const int64_t silence = std::min(gap, room);
        std::memset(request.writePoint, 0, static_cast<std::size_t>(silence * frameBytes));
        const int64_t delivered = silence + fit;
        request.Advance(delivered, frameBytes);
        return;
    }
    request.Advance(usable, frameBytes);
}

// Where the chunk just decoded lies: the decoder's position after the call,
// less the chunk.
int64_t COGGReader::ChunkPosition(int link, int64_t frames) {
    const int64_t after = ov_pcm_tell(&vorbisFile);
    // A decoder that has not met a granule position since a seek does not
    // know where it stands; its frames go on from the previous ones.
    int64_t first = decoderPosition + countShift;
    if (after >= frames) {
        first = after - frames;
        if (link == 0 && firstLinkStart > 0) {
            if (firstLinkFromZero) {
                first -= firstLinkStart;
            } else if (first == decoderPosition + firstLinkStart) {
                firstLinkFromZero = true;  // the jump from one count to the other
                first = decoderPosition;
            }
        }
    }
    if (link != chunkLink) {
        // The decoder counts a new link on from the frames it gave of the
        // previous one, also where that link gave more or fewer frames
        // than its length; the link's frames start where the timeline puts
        // the link. A count that jumps came from a granule position and
        // stands.
        const bool carried = chunkLink >= 0 && first - countShift == decoderPosition;
        EnterLink(link);
        countShift = carried ? first - linkStart : 0;
        if (carried) decoderPosition = linkStart;
    }
    if (countShift != 0) {
        // Counted on from before a hole or from another link, the report
        // is off by the shift; the next granule position ends that.
        if (first - countShift == decoderPosition)
            first -= countShift;
        else
            countShift = 0;
    }
    return first;
}

// One decoding step into `target`, at most `bytes` bytes in the delivered
// layout. Answers the bytes written, or the decoder's result when that is 0
// or less; `link` receives the link the chunk came from.
long COGGReader::DecodeChunk(unsigned char* target, int32_t bytes, int* link) {
    return mixLinks ? DecodeMixed(target, bytes, link) : DecodeDirect(target, bytes, link);
}

// Straight from the decoder, little-endian signed 16-bit.
long COGGReader::DecodeDirect(unsigned char* target, int32_t bytes, int* link) {
    return ov_read(&vorbisFile, reinterpret_cast<char*>(target), bytes, 0, 2, 1, link);
}

// For chains whose links differ in channel count: every link is mixed into
// the first link's layout, converted exactly as the direct path converts.
long COGGReader::DecodeMixed(unsigned char* target, int32_t bytes, int* link) {
    const int channels = pcmFormat.nChannels;
    const int frameBytes = channels * 2;
    const int frames = bytes / frameBytes;
    if (frames <= 0) return OV_EINVAL;  // less than one frame, which ov_read refuses too
    float** pcm = nullptr;
    const long result = ov_read_float(&vorbisFile, &pcm, frames, link);
    if (result <= 0) return result;
    MixToInt16(pcm, ov_info(&vorbisFile, -1)->channels, result, target, channels);
    return result * frameBytes;
}

}  // namespace kdreader
