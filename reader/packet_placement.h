// packet_placement.h - where each decoded Vorbis packet lies on its link's
// timeline: the one rule by which reading on and seeking place audio.
//
// A Vorbis packet of block size B that follows a packet of block size A
// completes B/4 + A/4 frames: the half of A's window that B overlaps, laid
// out from the centre of A to the centre of B. The first packet of a stream
// (or the first after a gap) has nothing to overlap and completes none. An
// Ogg page's granule position is the frame count at the end of the last
// packet that completes on the page, so every packet's end follows from the
// granule position of the page it completes on, counted back over the
// durations of the packets completed after it (libopusfile places its
// packets the same way).
//
// On a well-formed stream the count from one page to the next and the
// granule positions agree. Where they do not, the placer believes a
// granule position only once the next one confirms it:
//
//   - once a run of packets has been placed (it is "anchored"), every
//     further packet is placed right after the previous one as long as the
//     pages' granule positions agree with that count (or a page has none).
//     A page whose position disagrees waits, with its packets, for the next
//     page with a position: if that one agrees with the page's position
//     (the count between them matches), the positions jumped (pages cut out
//     of a stream and the rest renumbered, positions rewritten from a page
//     on) and the packets follow them; if it agrees with the run's count,
//     the page's position was wrong (rewritten, a bit flipped and sealed
//     again) and the run goes on. The stream's last page never confirms a
//     jump: its granule position cuts the run's last packet short;
//
//   - after a gap (a page missing, corrupt or out of order; the start of a
//     link) nothing places the packets that follow. They wait until a page
//     with a granule position completes (packets on pages without one wait
//     for the next that has one), and until the next page with a granule
//     position confirms it. A granule position that the next disagrees
//     with is replaced by the next as the candidate;
//
//   - waiting ends at the stream's last page, at the next gap, at the end
//     of the link's data, or after kMaxWaitingPages pages: a run that stood
//     goes on by its count, otherwise the candidate places what waited, and
//     without a candidate what waited is lost (its frames stay silent). The
//     one exception is a link's first page of audio that is also its last
//     (a short sound in one page): it starts at the link's first frame, and
//     its granule position cuts its end, as the Vorbis I format defines for
//     a page that is both.
//
// Positions are frames from the link's first frame: the end of the link's
// first audio packet (the granule position at which decoding starts, which
// is above 0 in a stream cut from a longer one, as libvorbisfile counts it)
// is frame 0. A stream whose first page's granule position is below the
// frames its packets complete (samples trimmed off the beginning) puts the
// first frames before frame 0, and they are dropped.
//
// Every frame has one position, and positions only grow: frames placed
// behind frames already placed (a page repeated out of order, granule
// positions that run back after a gap) are dropped, as are frames at or
// past the link's length.
//
// The placer is a plain state machine: it sees block sizes and page
// headers, never packet data, so that a walk over the pages that decodes
// nothing (to index a file for seeking) places exactly what a decode does.
// Its whole state can be saved between two pages and restored later; a
// seek restores the state saved at a page boundary before its target.
#ifndef KD_READER_PACKET_PLACEMENT_H
#define KD_READER_PACKET_PLACEMENT_H

#include <cstdint>
#include <vector>

namespace kdreader {

// A page's packets as the placer sees them: the block size of each audio
// packet that completes on the page, in order. Packets that are not audio
// (headers, empty packets) are left out: the decoder skips them without
// losing its place.
struct PageOfPackets {
    int64_t granule = -1;      // -1: no packet completes on the page's behalf
    bool endOfStream = false;  // the stream's last page
    bool gapBefore = false;    // a page before this one is missing
    const int* blocks = nullptr;
    int count = 0;
};

// What becomes of one packet, in the order the packets came.
struct PlacedPacket {
    uint64_t sequence;  // the packet's number in the link, counted from 0
    // The frames of the packet's output that are delivered, as positions
    // on the link's timeline: [from, to). Empty (from == to) when none are.
    // The packet's output covers [end - frames, end); from - (end - frames)
    // frames of it are dropped at its start.
    int64_t end;
    int64_t from;
    int64_t to;
    int32_t frames;  // what the decoder gives for it (0 after a restart)
    // Decode the packet (false: its data is lost; nothing of it is placed).
    bool decode;
    // Restart the decoder before this packet: it follows a gap, so it has
    // nothing to overlap and completes no frames.
    bool restart;
};

class PacketPlacer {
public:
    // Pages a run waits for a confirming granule position at the most.
    static constexpr int kMaxWaitingPages = 32;

    // The placer's whole state between two pages.
    struct State {
        int64_t length = 0;  // frames of the link's timeline
        int64_t base = 0;    // the granule position of frame 0
        bool baseKnown = false;
        int64_t reach = 0;  // frames before this are placed for good
        bool anchored = false;
        int64_t anchorEnd = 0;       // granule position after the last packet
        int previousBlock = 0;       // of the last packet; 0 after a gap
        bool sinceLinkStart = true;  // no gap since the link began
        uint64_t sequence = 0;       // packets seen
    };

    // Room for `packets` waiting packets before the placer allocates.
    void Reserve(std::size_t packets) {
        waiting_.reserve(packets);
        ends_.reserve(packets);
        candidates_.reserve(kMaxWaitingPages + 1);
    }
    // Gives the storage back.
    void Release() {
        waiting_ = std::vector<Waiting>();
        ends_ = std::vector<int64_t>();
        candidates_ = std::vector<Candidate>();
    }
    // Starts a link of `length` frames afresh (keeping its storage).
    void Start(int64_t length);

    // Places what the page completes, appending to `out` every packet whose
    // fate is now known (this page's, and any that waited).
    void AddPage(const PageOfPackets& page, std::vector<PlacedPacket>& out);
    // The link's data ends: whatever still waits is placed or lost.
    void End(std::vector<PlacedPacket>& out);

    // Whether nothing waits: the state then describes every packet seen.
    bool Settled() const { return waiting_.empty(); }
    // The sequence number of the first packet that waits (or of the next
    // packet, when none does).
    uint64_t WaitingFrom() const { return waiting_.empty() ? state_.sequence : waiting_.front().sequence; }
    const State& state() const { return state_; }
    // Resumes from a state saved while Settled().
    void Restore(const State& state);

private:
    struct Waiting {
        uint64_t sequence;
        int block;
        int32_t frames;  // 0 for the first after a gap
    };

    bool PlaceImmediately(const PageOfPackets& page, std::vector<PlacedPacket>& out);
    int64_t ContinuedEnd() const;
    void Wait(const PageOfPackets& page, std::vector<PlacedPacket>& out);
    // Places every waiting packet: packet `at` ending at granule position
    // `end`, the others counted from it, cutting at `cut` (-1: no cut). By
    // pages: earlier pages that held positions may keep their own.
    void PlaceWaiting(std::size_t at, int64_t end, int64_t cut, std::vector<PlacedPacket>& out, bool byPages = false);
    void Place(uint64_t sequence, bool restart, int64_t end, int32_t frames, int64_t cut,
               std::vector<PlacedPacket>& out);
    void Lose(std::vector<PlacedPacket>& out);
    // A gap, the end of data, or a run that waited too long: what waits is
    // placed by its candidate or lost.
    void Settle(std::vector<PlacedPacket>& out);

    State state_;
    std::vector<Waiting> waiting_;
    // The pages with granule positions among what waits, each by the
    // waiting packet it ends; the last is the one a confirmation is
    // checked against.
    struct Candidate {
        std::size_t last;
        int64_t granule;
    };
    std::vector<Candidate> candidates_;
    std::vector<int64_t> ends_;  // scratch of PlaceWaiting
    int waitingPages_ = 0;
};

}  // namespace kdreader

#endif
