// seek_index.h - where a seek into a link can start decoding: page
// boundaries at which the placer's state (packet_placement.h) was saved.
//
// Each entry is a page Q after which everything seen so far was placed:
// decoding can resume from Q exactly as reading on passed it. The page
// itself is read again first, so that the packet it leaves unfinished is
// whole on the next page and its last packet warms the decoder up; the
// frames from the entry's `reach` on then come out as reading on gives
// them. Entries are learned by every decode of the link that passes the
// point up to which the link is known (its frontier), and by a walk over
// the pages that decodes nothing when a seek asks for a frame beyond it.
//
// Each link has a fixed number of slots, set when the file is opened from
// the link's size in bytes, so that neither reading nor seeking allocates.
// When they fill up, every other entry is dropped and from then on only
// every other page boundary is kept, so a long link keeps entries spread
// over its whole length at a coarser step.
#ifndef KD_READER_SEEK_INDEX_H
#define KD_READER_SEEK_INDEX_H

#include <cstdint>
#include <vector>

namespace kdreader {

struct SeekEntry {
    int64_t offset;     // of page Q
    int64_t reach;      // frames of the link placed for good after Q
    int64_t anchorEnd;  // the granule position after Q's last packet
    bool sinceLinkStart;
};

class LinkSeekIndex {
public:
    // Room for `slots` entries (at least 2).
    void Reserve(std::size_t slots);
    void Clear();

    // The last entry at or before `frame` (by reach), or null when the link
    // must be decoded from its start.
    const SeekEntry* Find(int64_t frame) const;

    // A page boundary at `entry.offset` that a decode or walk passed.
    // Kept when it lies past the frontier and the step says so.
    void Offer(const SeekEntry& entry);
    // How far the link is known: every boundary before this offset was
    // offered (-1: none yet).
    int64_t frontier() const { return frontier_; }
    // The last entry offered, which the next walk resumes from.
    const SeekEntry* last() const { return hasLast_ ? &last_ : nullptr; }

    // The link's data was passed to its end: nothing is placed at or past
    // `reach`.
    void Complete(int64_t reach);
    bool complete() const { return complete_; }
    int64_t endReach() const { return endReach_; }

    // The granule position of the link's frame 0, once the placer knows it.
    bool baseKnown = false;
    int64_t base = 0;

private:
    std::vector<SeekEntry> entries_;
    std::size_t slots_ = 0;
    int step_ = 1;       // keep every step_-th boundary
    int sinceKept_ = 0;  // boundaries offered since the last kept
    int64_t frontier_ = -1;
    SeekEntry last_{};
    bool hasLast_ = false;
    bool complete_ = false;
    int64_t endReach_ = 0;
};

}  // namespace kdreader

#endif
