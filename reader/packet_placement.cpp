// packet_placement.cpp - see packet_placement.h.
#include "reader/packet_placement.h"

#include <algorithm>

namespace kdreader {
namespace {

// The frames a packet completes: the halves of its window and the previous
// packet's that overlap, a quarter of each block; none for the first packet
// after a gap, which has nothing to overlap.
int32_t PacketFrames(int previousBlock, int block) { return previousBlock > 0 ? previousBlock / 4 + block / 4 : 0; }

}  // namespace

void PacketPlacer::Start(int64_t length) {
    State fresh;
    fresh.length = std::max<int64_t>(length, 0);
    Restore(fresh);
}

void PacketPlacer::Restore(const State& state) {
    state_ = state;
    waiting_.clear();
    candidates_.clear();
    waitingPages_ = 0;
}

void PacketPlacer::AddPage(const PageOfPackets& page, std::vector<PlacedPacket>& out) {
    if (page.gapBefore) {
        // The packets after a gap have nothing to overlap, and nothing
        // tells how many frames the gap held.
        Settle(out);
        state_.anchored = false;
        state_.previousBlock = 0;
        state_.sinceLinkStart = false;
    }
    if (state_.anchored && waiting_.empty() && PlaceImmediately(page, out)) return;
    Wait(page, out);
}

void PacketPlacer::End(std::vector<PlacedPacket>& out) { Settle(out); }

// An anchored run whose position the page agrees with (or does not speak
// of, or cuts as the stream's last page): every packet right after the
// previous one. False, placing nothing, when the page's position says
// otherwise: it then waits for the next position to tell which is right.
bool PacketPlacer::PlaceImmediately(const PageOfPackets& page, std::vector<PlacedPacket>& out) {
    if (page.granule != -1 && !page.endOfStream && page.count > 0) {
        int64_t end = state_.anchorEnd;
        int previous = state_.previousBlock;
        for (int i = 0; i < page.count; ++i) {
            end += PacketFrames(previous, page.blocks[i]);
            previous = page.blocks[i];
        }
        if (end != page.granule) return false;
    }
    const int64_t cut = page.endOfStream ? page.granule : -1;
    for (int i = 0; i < page.count; ++i) {
        const int block = page.blocks[i];
        const int32_t frames = PacketFrames(state_.previousBlock, block);
        state_.previousBlock = block;
        state_.anchorEnd += frames;
        Place(state_.sequence++, false, state_.anchorEnd, frames, cut, out);
    }
    return true;
}

void PacketPlacer::Wait(const PageOfPackets& page, std::vector<PlacedPacket>& out) {
    for (int i = 0; i < page.count; ++i) {
        const int block = page.blocks[i];
        const int32_t frames = PacketFrames(state_.previousBlock, block);
        state_.previousBlock = block;
        waiting_.push_back({state_.sequence++, block, frames});
    }
    if (waiting_.empty()) return;
    ++waitingPages_;
    if (page.granule != -1 && page.count > 0) {
        const std::size_t last = waiting_.size() - 1;
        if (page.endOfStream) {
            if (state_.anchored) {
                // A run that stood before the waiting began goes on to the
                // stream's end; the last page cuts it.
                PlaceWaiting(last, ContinuedEnd(), page.granule, out);
            } else if (!candidates_.empty()) {
                PlaceWaiting(candidates_.back().last, candidates_.back().granule, page.granule, out, true);
            } else if (state_.sinceLinkStart) {
                // A link whose audio is one page: it starts at the link's
                // first frame (or later, for a stream cut from a longer
                // one), and its granule position cuts the end.
                int64_t frames = 0;
                for (const Waiting& w : waiting_) frames += w.frames;
                PlaceWaiting(0, std::max<int64_t>(page.granule - frames, 0), page.granule, out);
            } else {
                Lose(out);  // nothing tells where the last page's audio begins
            }
            return;
        }
        if (!candidates_.empty()) {
            int64_t frames = 0;
            for (std::size_t i = candidates_.back().last + 1; i <= last; ++i) frames += waiting_[i].frames;
            if (page.granule - frames == candidates_.back().granule) {
                PlaceWaiting(last, page.granule, -1, out, true);  // two positions agree
                return;
            }
        }
        if (state_.anchored && page.granule == ContinuedEnd()) {
            PlaceWaiting(last, page.granule, -1, out);  // the run's own position again
            return;
        }
        candidates_.push_back({last, page.granule});
    }
    if (waitingPages_ > kMaxWaitingPages) Settle(out);
}

// Where the waiting packets end when they follow the anchored run.
int64_t PacketPlacer::ContinuedEnd() const {
    int64_t end = state_.anchorEnd;
    for (const Waiting& w : waiting_) end += w.frames;
    return end;
}

void PacketPlacer::PlaceWaiting(std::size_t at, int64_t end, int64_t cut, std::vector<PlacedPacket>& out,
                                bool byPages) {
    // Counted back from the packet that ends at `end`: each packet ends
    // where the one after it begins; after it, each ends its duration later.
    ends_.resize(waiting_.size());
    ends_[at] = end;
    for (std::size_t i = at + 1; i < waiting_.size(); ++i) ends_[i] = ends_[i - 1] + waiting_[i].frames;
    // By pages: an earlier page whose own position was not confirmed keeps
    // it, as every page places its packets, where it ends before the
    // packets after it (pages whose positions jumped); a position beyond
    // them is wrong, and that page follows the count.
    std::size_t candidate = candidates_.size();
    while (candidate > 0 && candidates_[candidate - 1].last >= at) --candidate;
    int64_t groupEnd = end;
    for (std::size_t i = at; i-- > 0;) {
        ends_[i] = ends_[i + 1] - waiting_[i + 1].frames;
        if (byPages && candidate > 0 && candidates_[candidate - 1].last == i) {
            if (candidates_[candidate - 1].granule < groupEnd) ends_[i] = candidates_[candidate - 1].granule;
            groupEnd = ends_[i];
            --candidate;
        }
    }
    for (std::size_t i = 0; i < waiting_.size(); ++i)
        Place(waiting_[i].sequence, waiting_[i].frames == 0, ends_[i], waiting_[i].frames, cut, out);
    state_.anchored = true;
    state_.anchorEnd = ends_.back();
    state_.previousBlock = waiting_.back().block;
    waiting_.clear();
    candidates_.clear();
    waitingPages_ = 0;
}

void PacketPlacer::Place(uint64_t sequence, bool restart, int64_t end, int32_t frames, int64_t cut,
                         std::vector<PlacedPacket>& out) {
    if (!state_.baseKnown) {
        // The end of the link's first packet is its frame 0 (libvorbisfile
        // counts a link from there too); a granule position below 0 there
        // means frames trimmed off the beginning.
        state_.base = std::max<int64_t>(end, 0);
        state_.baseKnown = true;
    }
    PlacedPacket p;
    p.sequence = sequence;
    p.decode = true;
    p.restart = restart;
    p.end = end - state_.base;
    p.frames = frames;
    int64_t to = std::min(p.end, state_.length);
    if (cut >= 0) to = std::min(to, cut - state_.base);
    p.from = std::max(p.end - frames, state_.reach);
    p.to = std::max(to, p.from);
    state_.reach = std::max(state_.reach, std::min(p.end, state_.length));
    out.push_back(p);
}

void PacketPlacer::Lose(std::vector<PlacedPacket>& out) {
    for (const Waiting& w : waiting_) out.push_back({w.sequence, 0, 0, 0, 0, false, false});
    waiting_.clear();
    candidates_.clear();
    waitingPages_ = 0;
    state_.anchored = false;
    state_.previousBlock = 0;  // the next packet has lost what it overlaps
}

void PacketPlacer::Settle(std::vector<PlacedPacket>& out) {
    if (waiting_.empty()) return;
    // A run that stood goes on where no new position was confirmed; after a
    // gap, the last position seen is the best there is.
    if (state_.anchored)
        PlaceWaiting(waiting_.size() - 1, ContinuedEnd(), -1, out);
    else if (!candidates_.empty())
        PlaceWaiting(candidates_.back().last, candidates_.back().granule, -1, out, true);
    else
        Lose(out);
}

}  // namespace kdreader
