// seek_index.cpp - see seek_index.h.
#include "reader/seek_index.h"

#include <algorithm>

namespace kdreader {

void LinkSeekIndex::Reserve(std::size_t slots) {
    slots_ = std::max<std::size_t>(slots, 2);
    entries_.clear();
    entries_.reserve(slots_);
}

void LinkSeekIndex::Clear() {
    entries_.clear();
    step_ = 1;
    sinceKept_ = 0;
    frontier_ = -1;
    hasLast_ = false;
    complete_ = false;
    endReach_ = 0;
    baseKnown = false;
    base = 0;
}

const SeekEntry* LinkSeekIndex::Find(int64_t frame) const {
    // Reach only grows from one page to the next, so the entries are
    // sorted by it.
    auto after = std::upper_bound(entries_.begin(), entries_.end(), frame,
                                  [](int64_t f, const SeekEntry& e) { return f < e.reach; });
    const SeekEntry* found = after == entries_.begin() ? nullptr : &*(after - 1);
    if (hasLast_ && last_.reach <= frame && (found == nullptr || last_.offset > found->offset)) found = &last_;
    return found;
}

void LinkSeekIndex::Offer(const SeekEntry& entry) {
    if (entry.offset <= frontier_) return;  // known already
    frontier_ = entry.offset;
    last_ = entry;
    hasLast_ = true;
    if (++sinceKept_ < step_) return;
    sinceKept_ = 0;
    if (entries_.size() == slots_) {
        // Full: keep every other entry, and every other boundary from now.
        std::size_t kept = 0;
        for (std::size_t i = 1; i < entries_.size(); i += 2) entries_[kept++] = entries_[i];
        entries_.resize(kept);
        step_ *= 2;
    }
    entries_.push_back(entry);
}

void LinkSeekIndex::Complete(int64_t reach) {
    complete_ = true;
    endReach_ = reach;
}

}  // namespace kdreader
