// timeline_engine.h - decodes an Ogg Vorbis file packet by packet and says
// where on its link's timeline every decoded frame lies.
//
// The engine works on a file that libvorbisfile has opened: it takes the
// links' byte ranges, serial numbers, headers and lengths from it, and
// from then on reads and decodes the pages itself, with libogg's
// ogg_sync_*/ogg_stream_* and libvorbis's vorbis_synthesis*. Every packet
// goes through one PacketPlacer (packet_placement.h), whether the engine
// reads on or has just sought, so reading on and seeking cannot disagree.
//
// Reading pages. A link is the bytes from its first page up to the next
// link's. Pages of other streams are passed over. A page whose sequence
// number and granule position repeat the previous page's (a page written
// twice) is skipped. A page whose sequence number does not follow the
// previous one's means pages are missing: a gap, after which the packets
// wait to be placed anew. libogg drops every page whose checksum fails, so
// a corrupt page is a gap too. A granule position below 0 or above 2^62
// frames is no position. After the stream's last page, a page that begins
// a stream again ends the link; any other page follows a gap.
//
// Seeking. A seek to a frame of a link restarts from the last entry of the
// link's seek index (seek_index.h) that lies at or before it, or from the
// link's start, and decodes forward; frames before the target come out and
// are dropped by the caller. Where the index does not reach the target
// yet, the engine first walks on over the pages from where it ends,
// placing packets without decoding them. After a walk has passed a link's
// end, a seek to a frame that no packet reaches (the silence up to a
// length that the last page claims) decodes nothing.
//
// The engine is a plain object: no locking, one caller at a time. Every
// call into it that reads the file or decodes belongs under the caller's
// fault guard; after a processor fault inside it, Reset() before any
// other call.
#ifndef KD_READER_TIMELINE_ENGINE_H
#define KD_READER_TIMELINE_ENGINE_H

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <vector>

#include "reader/packet_placement.h"
#include "reader/seek_index.h"

namespace kdreader {

// Decoded frames that lie at consecutive positions of one link.
struct DecodedChunk {
    int link = 0;
    int64_t start = 0;  // the first frame's position on the link's timeline
    int32_t frames = 0;
    int channels = 0;
    const float* const* pcm = nullptr;  // planar, `channels` arrays of `frames`
};

class TimelineEngine {
public:
    TimelineEngine() = default;
    ~TimelineEngine();
    TimelineEngine(const TimelineEngine&) = delete;
    TimelineEngine& operator=(const TimelineEngine&) = delete;

    // Takes the file's layout from `vf`, freshly opened by ov_open, which
    // stays open (and owns the file) while the engine is in use. Allocates
    // what reading and seeking need; false when memory is exhausted.
    bool Attach(OggVorbis_File* vf);
    // Frees everything but `vf`.
    void Detach();
    // After a processor fault inside the engine: its library states are
    // given up (freed as far as that is safe) and the engine starts afresh
    // on the same file, unpositioned, with what it learned kept.
    void Reset();

    int links() const { return static_cast<int>(links_.size()); }
    int64_t LinkFrames(int link) const { return links_[link].frames; }
    int LinkChannels(int link) const;
    long LinkRate(int link) const;

    // Whether the engine stands somewhere (after Attach, Reset or a failed
    // seek it does not).
    bool positioned() const { return positioned_; }
    // Stands the engine so that the next chunk holds frame `frame` of
    // `link` or lies before it; false when the file cannot be read there.
    bool Seek(int link, int64_t frame);

    // The next decoded frames, or false when the engine's link has no more
    // (the rest of that link is silence). Frames stay valid until Consume
    // takes them all or the engine is moved.
    bool Peek(DecodedChunk& chunk);
    // Takes `frames` frames (at most what Peek gave) off the chunk.
    void Consume(int32_t frames);
    // The link the engine stands in.
    int link() const { return link_; }

    // What the engine learned (for tests and benchmarks).
    const LinkSeekIndex& Index(int link) const { return links_[link].index; }

private:
    struct Link {
        int64_t begin = 0;  // byte offset of the link's first page
        int64_t end = 0;    // byte offset past its last
        long serial = 0;
        vorbis_info* info = nullptr;
        int64_t frames = 0;  // the link's length
        LinkSeekIndex index;
    };
    // Where the data of a placed packet lies: on the current page (`at` its
    // index there) or among the copies (`at` its offset).
    struct DataRef {
        bool copied;
        uint32_t at;
        long bytes;
    };
    // A copy of a packet that waits for its place (its page's data is gone
    // by the time the place is known).
    struct Copy {
        uint64_t sequence;
        std::size_t at;
        long bytes;
    };
    // A walk reads and places pages but decodes nothing.
    enum class Mode { Decode, Walk };

    void AttachLinks(OggVorbis_File* vf);
    bool Walk(int link, int64_t frame);
    bool Restart(int link, const SeekEntry* entry, Mode mode);
    bool EnterDecoder(int link);
    bool Prime(const SeekEntry& entry, Mode mode, int& block);
    void FreeLibraryStates();
    bool ReadMore();
    bool NextPage(ogg_page& page, int64_t& offset);
    // Reads and places the next page of the link; false at the end of the
    // link's data, when what waited has been placed.
    bool NextLinkPage(Mode mode);
    void RememberWaiting(uint64_t firstOfPage);
    void QueuePlaced(uint64_t firstOfPage, std::size_t from);
    void OfferBoundary(const ogg_page& page, int64_t offset, bool carried, bool lastIsAudio);
    void SettleLinkEnd(Mode mode);
    bool DecodeQueued();
    bool Wanted(const PlacedPacket& p) const;
    void ClearQueue();
    void DropResolvedCopies();

    OggVorbis_File* vf_ = nullptr;
    std::vector<Link> links_;

    // Reading and decoding.
    // libvorbisfile's, which it no longer needs once the file is open.
    ogg_sync_state* sync_ = nullptr;
    int64_t syncOffset_ = 0;  // file offset of the next byte the sync state has not taken
    ogg_stream_state* stream_ = nullptr;
    bool streamReady_ = false;
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    int dspLink_ = -1;  // the link dsp_ is set up for, or -1

    // Where the engine stands.
    bool positioned_ = false;
    int link_ = 0;
    // No frame before this can come from the engine any more (it decoded,
    // passed or dropped what lay there).
    int64_t nextFrame_ = 0;
    // The frame the last seek asked for: packets that neither it nor the
    // packet after them needs are not decoded on the way there.
    int64_t skipBefore_ = 0;
    PacketPlacer placer_;
    bool linkDone_ = false;  // the link's data has ended
    bool afterEnd_ = false;  // the stream's last page was passed
    // The stream's previous page: for a page written twice, a gap, and a
    // packet carried over.
    bool haveLast_ = false;
    uint32_t lastPageNo_ = 0;
    int64_t lastGranule_ = -1;
    bool lastEndsMidPacket_ = false;
    bool coldDecoder_ = false;    // the next packet has nothing to overlap
    bool decoderBroken_ = false;  // the link's decoder could not be set up

    // Packets placed and not decoded yet, in order, with their data;
    // decoded from queueNext_ on.
    std::vector<PlacedPacket> placed_;
    std::vector<DataRef> refs_;
    std::size_t queueNext_ = 0;
    std::vector<Copy> copies_;
    std::vector<unsigned char> copyBytes_;
    struct PacketData {
        unsigned char* data;  // libogg's
        long bytes;
    };
    std::vector<PacketData> pagePackets_;  // the current page's audio packets
    std::vector<int> pageBlocks_;

    // The chunk Peek gives, in the decoder's buffer.
    bool hasChunk_ = false;
    DecodedChunk chunk_;
    int decodedFrames_ = 0;  // the decoder's output for the chunk's packet
    const float* channelPointers_[256] = {};
};

}  // namespace kdreader

#endif
