// page_scan.h - the stretches of a file where libvorbisfile's seek cannot
// be trusted to say where it landed.
//
// ov_pcm_seek positions by counting forward from the granule position of a
// page before the target. Across a missing or corrupt page (a hole), after
// pages that end packets but carry no granule position, and where granule
// positions run backwards, that count is wrong while the decoder's report
// (ov_pcm_tell) still looks exact. A decode that runs through such a
// stretch from before it places the frames as a sequential read does, so
// seeks into it start before it. The scan reads the pages once at open,
// through libogg's page framing (corrupt pages are dropped exactly as the
// decoder drops them), and records each stretch in the granule positions of
// its link; Resolve turns them into positions on the file's timeline once
// the decoder knows the links.
#ifndef KD_READER_PAGE_SCAN_H
#define KD_READER_PAGE_SCAN_H

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>

namespace kdreader {

// A stretch on the file's timeline: seeks to targets inside it, or within a
// margin before it, decode from before `start` instead.
struct UntrustedStretch {
    int64_t start;
    int64_t end;  // inclusive
};

class UntrustedStretches {
public:
    // Past this many stretches the last one runs to the end of the
    // timeline: a longer stretch costs longer decodes, never a wrong frame.
    static constexpr int kCapacity = 16;

    // Reads every page of `file` from its start and leaves the file at its
    // start again. A read error ends the scan with what it found.
    void Scan(std::FILE* file);
    // Turns the granule positions found into timeline positions, in order
    // and merged where they overlap, for the links `vf` has opened.
    void Resolve(OggVorbis_File* vf);

    // The start of the decode that reaches `target` as a sequential read
    // would: `target` itself when no stretch lies within `margin` after
    // it, else a point `margin` before the stretch (and before any stretch
    // that point falls into in turn). Below 0 means from the file's start.
    int64_t DecodeFrom(int64_t target, int64_t margin) const;

    int count() const { return count_; }

private:
    struct Found {
        int link;
        int64_t from;  // granule position, or -1 for the link's start
        int64_t to;    // granule position, -1 for the link's end, or kToTimelineEnd
    };
    static constexpr int64_t kToTimelineEnd = -2;
    void Add(int link, int64_t from, int64_t to);

    Found found_[kCapacity] = {};
    UntrustedStretch stretches_[kCapacity] = {};
    int foundCount_ = 0;
    int count_ = 0;
};

}  // namespace kdreader

#endif
