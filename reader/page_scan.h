// page_scan.h - the starts of links where libvorbisfile's seek cannot be
// trusted to say where it landed.
//
// ov_pcm_seek positions by counting forward from the granule position of a
// page before the target. At the start of a link whose first audio pages
// end packets without a granule position (or lose pages between them),
// there is no such page: the count is wrong while the decoder's report
// (ov_pcm_tell) still looks exact. A decode that runs from before such a
// start places the frames as a sequential read does, so seeks into it
// start before it. The scan reads each link's audio pages once at open,
// through libogg's page framing (corrupt pages are dropped exactly as the
// decoder drops them), up to the first page that carries a position: on a
// well-formed file, one page per link.
//
// Holes further on need no scan: Read handles them as it meets them, and
// ov_pcm_seek's count past them agrees with Read's (see ogg_read.cpp).
//
// A file whose pages contradict each other is another matter: a stream
// that begins twice, pages repeated or out of order, positions that run
// backwards, pages of a stream that has ended or never began. The decoder
// reads on through such pages differently from how its seek lands among
// them, so from the link where the first of them lies to the end of the
// file seeks decode from before that link, as a sequential read passes
// it. A walk over the pages at the first seek finds that link: it reads
// the file once, a block at a time, follows the pages' own lengths, and
// checks the checksums of the pages whose loss would change what the
// decoder sees (libogg drops a page whose checksum fails and searches on
// inside it). On a well-formed file it finds nothing, and seeks are the
// decoder's own.
#ifndef KD_READER_PAGE_SCAN_H
#define KD_READER_PAGE_SCAN_H

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <vector>

namespace kdreader {

// A stretch on the file's timeline, ends included.
struct UntrustedStretch {
    int64_t start;
    int64_t end;
};

class UntrustedStretches {
public:
    // Past this many stretches the last one grows: a longer stretch costs
    // longer decodes, never a wrong frame.
    static constexpr int kCapacity = 16;

    UntrustedStretches() = default;
    UntrustedStretches(const UntrustedStretches&) = delete;
    UntrustedStretches& operator=(const UntrustedStretches&) = delete;
    ~UntrustedStretches();

    // Scans the start of every link the decoder has opened, through its
    // own stream callbacks, and leaves the stream where it was.
    void Find(OggVorbis_File* vf);

    // The start of the decode that reaches `target` as a sequential read
    // would: `target` itself when no stretch lies within `margin` of it,
    // else a point `margin` before the stretch (and before any stretch
    // that point falls into in turn). 0 or less means from the file's
    // start.
    int64_t DecodeFrom(int64_t target, int64_t margin) const;

    int count() const { return count_; }

private:
    // The granule position of the link's first audio page that carries
    // one when a page before it is damaged, 0 when none is, -1 when the
    // scan finds no such page.
    int64_t FirstGood(OggVorbis_File* vf, int link);
    // The byte offset of the first page that contradicts the pages before
    // it, -1 when none does.
    int64_t FirstContradiction(OggVorbis_File* vf);
    void Add(UntrustedStretch stretch);
    void ReleaseBuffers();

    UntrustedStretch stretches_[kCapacity] = {};
    int count_ = 0;
    // The scans' buffers, held here rather than by the scans: a fault in
    // the stream callbacks ends a scan without its cleanup, and what it
    // had allocated is then released by the next scan or with the object.
    // Released as each Find ends.
    ogg_sync_state sync_ = {};  // zeroed is libogg's initial state
    std::vector<unsigned char> window_;
};

}  // namespace kdreader

#endif
