// packet_placement.cpp - see packet_placement.h.
#include "reader/packet_placement.h"

#include <algorithm>

namespace kdreader {

void PacketPlacer::Start(int64_t length) {
    State fresh;
    fresh.length = std::max<int64_t>(length, 0);
    Restore(fresh);
}

void PacketPlacer::Restore(const State& state) {
    state_ = state;
    waiting_.clear();
    hasCandidate_ = false;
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
    if (state_.anchored)
        PlaceImmediately(page, out);
    else
        Wait(page, out);
}

void PacketPlacer::End(std::vector<PlacedPacket>& out) { Settle(out); }

// An anchored run: every packet right after the previous one.
void PacketPlacer::PlaceImmediately(const PageOfPackets& page, std::vector<PlacedPacket>& out) {
    const int64_t cut = page.endOfStream ? page.granule : -1;
    for (int i = 0; i < page.count; ++i) {
        const int block = page.blocks[i];
        const int32_t frames = state_.previousBlock / 4 + block / 4;
        state_.previousBlock = block;
        state_.anchorEnd += frames;
        Place(state_.sequence++, false, state_.anchorEnd, frames, cut, out);
    }
}

void PacketPlacer::Wait(const PageOfPackets& page, std::vector<PlacedPacket>& out) {
    for (int i = 0; i < page.count; ++i) {
        const int block = page.blocks[i];
        const int32_t frames = state_.previousBlock > 0 ? state_.previousBlock / 4 + block / 4 : 0;
        state_.previousBlock = block;
        waiting_.push_back({state_.sequence++, block, frames});
    }
    if (waiting_.empty()) return;
    ++waitingPages_;
    if (page.granule != -1 && page.count > 0) {
        if (page.endOfStream) {
            if (hasCandidate_) {
                PlaceWaiting(candidateIndex_, candidateGranule_, page.granule, out);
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
        const std::size_t last = waiting_.size() - 1;
        if (hasCandidate_) {
            int64_t frames = 0;
            for (std::size_t i = candidateIndex_ + 1; i <= last; ++i) frames += waiting_[i].frames;
            if (page.granule - frames == candidateGranule_) {
                PlaceWaiting(last, page.granule, -1, out);
                return;
            }
        }
        hasCandidate_ = true;
        candidateIndex_ = last;
        candidateGranule_ = page.granule;
    }
    if (waitingPages_ > kMaxWaitingPages) Settle(out);
}

void PacketPlacer::PlaceWaiting(std::size_t at, int64_t end, int64_t cut, std::vector<PlacedPacket>& out) {
    // Counted back from the packet that ends at `end`: each packet ends
    // where the one after it begins.
    int64_t first = end;
    for (std::size_t i = at; i > 0; --i) first -= waiting_[i].frames;
    int64_t packetEnd = first - waiting_[0].frames;
    for (const Waiting& w : waiting_) {
        packetEnd += w.frames;
        Place(w.sequence, w.frames == 0, packetEnd, w.frames, cut, out);
    }
    state_.anchored = true;
    state_.anchorEnd = packetEnd;
    state_.previousBlock = waiting_.back().block;
    waiting_.clear();
    hasCandidate_ = false;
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
    hasCandidate_ = false;
    waitingPages_ = 0;
    state_.anchored = false;
    state_.previousBlock = 0;  // the next packet has lost what it overlaps
}

void PacketPlacer::Settle(std::vector<PlacedPacket>& out) {
    if (waiting_.empty()) return;
    if (hasCandidate_)
        PlaceWaiting(candidateIndex_, candidateGranule_, -1, out);
    else
        Lose(out);
}

}  // namespace kdreader
