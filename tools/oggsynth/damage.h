// damage.h - the damage that real files suffer, done to generated files so
// that tests and seeds can show what the reader makes of it.
//
// Two families. The first functions below (AudioPages to TruncateInPage)
// change a file in place and re-seal the pages they change, so the damage
// reaches the decoder instead of stopping at libogg's checksum.
//
// The damage table (ZeroBytes to RepeatStretch) takes a well-formed file
// (as Encode writes it: every link starts at frame 0 of its own granule
// positions) and returns the damaged bytes together with where the damage
// lies on the undamaged file's timeline, so that a test knows the truth of
// the damaged file's decode: the undamaged decode, except in the damaged
// stretches. The timeline is the links' frames laid end to end; a page
// covers the frames from the previous page's granule position (in its
// link) to its own. A damaged stretch runs from the end of the last intact
// page before the damage to the end of the last damaged page; the audio
// the decoder gives right after a stretch overlaps with what is gone, so a
// test allows a margin of a couple of long blocks after each.
#ifndef KD_OGGSYNTH_DAMAGE_H
#define KD_OGGSYNTH_DAMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ogg_pages.h"

namespace oggsynth {

// The pages that carry audio, as indices into FindPages: every page whose
// granule position is not 0 (the generator's header pages all carry 0).
std::vector<std::size_t> AudioPages(const std::vector<uint8_t>& bytes);

// A hole: `count` audio pages cut out, from audio page `first` on. Cutting
// from audio page 0 makes a stream cut from a longer one, whose first
// granule position lies far above its first frames.
bool CutAudioPages(std::vector<uint8_t>& bytes, std::size_t first, std::size_t count);

// A page repeated: audio page `index` follows itself once more, as a
// faulty copy or a resent page leaves it.
bool RepeatAudioPage(std::vector<uint8_t>& bytes, std::size_t index);

// A badly framed start: the first `count` audio pages lose their granule
// positions (-1, as if no packet ended on them), so that the decoder cannot
// place their audio until the first page that has one.
bool UnmarkAudioPages(std::vector<uint8_t>& bytes, std::size_t count);

// A truncated end: the file stops halfway through its `fromEnd`-th page
// counted from the end (1 is the last page).
bool TruncateInPage(std::vector<uint8_t>& bytes, std::size_t fromEnd);

// ---- the damage table -------------------------------------------------------

// One page of a well-formed file, placed on the file's timeline.
struct PageInfo {
    PageSpan span;
    uint32_t serial = 0;
    uint32_t sequence = 0;
    int64_t granule = 0;
    uint8_t flags = 0;  // header type: 1 continued, 2 first of its stream, 4 last
    int link = 0;
    // The page holds pieces of audio packets, of header packets: the first
    // pages of a link hold headers only, the page that ends the headers
    // may hold both.
    bool audio = false;
    bool headers = false;
    // The timeline frames [first, end) that the packets completed on this
    // page cover: from the previous page's granule position in the link to
    // this one's. A page on which no packet ends covers nothing (first ==
    // end, the end of the page before).
    int64_t first = 0;
    int64_t end = 0;
};

// The pages of a well-formed file, in order, and its length on the
// timeline. Bytes outside pages are skipped.
std::vector<PageInfo> Layout(const std::vector<uint8_t>& bytes);
int64_t TimelineLength(const std::vector<PageInfo>& pages);

// The indices of the pages that hold audio and nothing else, link by link,
// in order.
std::vector<std::size_t> PureAudioPages(const std::vector<PageInfo>& pages);

// The pure audio pages that damage may touch and leave the truth as the
// stretches say: not a link's first (the decoder counts a link from where
// it finds the link's start) nor its last two (the last page's position
// gives the link's length, and with it where the next link starts).
std::vector<std::size_t> InnerPages(const std::vector<PageInfo>& pages);

// The byte ranges that runs of inner pages fill, one per run (a run lies
// within one link).
std::vector<std::pair<std::size_t, std::size_t>> InnerByteRanges(const std::vector<PageInfo>& pages);

// A stretch [first, end) of the undamaged file's timeline, in frames.
struct Stretch {
    int64_t first;
    int64_t end;
};
// The end of a stretch that runs to the end of the file (a truncation).
constexpr int64_t kToTheEnd = INT64_MAX;

struct Damaged {
    bool ok = false;  // false: the file has too few pages, or no such page
    std::vector<uint8_t> bytes;
    // Where audio may be missing or wrong, in order, not overlapping.
    std::vector<Stretch> stretches;
    // From undamaged frame shiftFrom on, the audio stands shiftBy frames
    // later in the damaged file (granule positions rewritten from a page
    // on); the frames in between hold no audio. 0 and 0 for other damage.
    int64_t shiftFrom = 0;
    int64_t shiftBy = 0;
    // The damaged file ends where the undamaged one does: false for a
    // truncation and for granule positions rewritten on the last page.
    bool sameEnd = true;
};

// `length` bytes from `offset` on set to 0, as a disk's bad block leaves
// them: the pages they touch fail their checksums and are lost.
Damaged ZeroBytes(const std::vector<uint8_t>& file, std::size_t offset, std::size_t length);

// The pages at these indices (into Layout) left out, as a lossy transfer
// leaves a stream: one hole per run of neighbouring pages.
Damaged DropPages(const std::vector<uint8_t>& file, std::vector<std::size_t> pages);

// Page `page` followed by a copy of itself (the same sequence number and
// granule position), as a faulty copy or a stream relay writes it. Nothing
// is lost; the stretch is empty, at the page's end.
Damaged RepeatPage(const std::vector<uint8_t>& file, std::size_t page);

// Page `page` and the page after it exchanged.
Damaged SwapPages(const std::vector<uint8_t>& file, std::size_t page);

// One bit of page `page`'s body inverted (`bit` counts from the body's
// first byte, modulo the body's size). Unsealed, the page's checksum fails
// and libogg drops the page; sealed, the damaged packet reaches the
// decoder, and the stretch runs to the end of the page that completes it.
Damaged FlipBit(const std::vector<uint8_t>& file, std::size_t page, std::size_t bit, bool reseal);

// The file cut after its first `size` bytes: inside a page or at a page's
// end. The stretch runs from the end of the last complete page to the end.
Damaged Truncate(const std::vector<uint8_t>& file, std::size_t size);

// `count` seeded bytes that hold no capture pattern put before the first
// page, as a download's error page or a tool's header leaves them (0: the
// file as it is).
Damaged GarbageBefore(const std::vector<uint8_t>& file, std::size_t count, uint32_t seed);

// Page `page`'s granule position rewritten to `value` (larger or smaller
// than its own, -1, past the end, 2^63-1). The page's audio is misplaced:
// the stretch covers its own frames and, where the value lies inside the
// link, the frames it claims instead; from the last page of a link on,
// nothing is known. A header page's position places nothing (no stretch).
Damaged SetGranule(const std::vector<uint8_t>& file, std::size_t page, int64_t value);

// The granule position of every page from `page` to the end of its link
// moved by `by` frames: the audio from there on stands `by` frames later
// (earlier, where `by` is negative; the frames claimed twice are then a
// stretch). From a link's first audio page on, the link is a stream cut
// from a longer one, which the decoder counts from its first frame, so the
// audio does not move.
Damaged ShiftGranules(const std::vector<uint8_t>& file, std::size_t page, int64_t by);

// A splice: `count` pages from `page` on cut out and the pages after them
// renumbered, so the page sequence shows no gap; only the granule
// positions tell that audio is missing.
Damaged CutStretch(const std::vector<uint8_t>& file, std::size_t page, std::size_t count);

// A splice: `count` pages from `page` on repeated right after themselves,
// renumbered, so the granule positions run back where the copy begins.
Damaged RepeatStretch(const std::vector<uint8_t>& file, std::size_t page, std::size_t count);

// A short description of a damage row's result, for failure messages.
std::string Describe(const Damaged& damaged);

// ---- the truth of a damaged file's decode -------------------------------------

// What a decode of the damaged file owes, from the undamaged file's decode
// (`undamaged`, interleaved 16-bit frames of `frameBytes` bytes) and the
// row's result. A frame is silence when all its bytes are 0.
//   wrong: frames that are not silence and not the expected frame, outside
//          the stretches and a margin of `margin` frames after each (the
//          audio the decoder gives after a stretch overlaps with what is
//          gone);
//   lost:  frames that are silence where the expected frame is not, outside
//          the same allowance (for damage after which the audio survives);
//   cut:   frames before a truncation that are not the expected frame.
// The expected timeline is the undamaged decode with the audio moved where
// the row moved it (shiftBy) and silence in the frames moved over; it is
// `undamaged` frames long plus shiftBy. `decode` may be shorter: what it
// lacks counts as silence.
struct Verdict {
    struct Count {
        int64_t frames = 0;
        int64_t first = -1;  // the first such frame
    };
    Count wrong, lost, cut;
    int64_t expectedLength = 0;
    std::vector<uint8_t> expected;  // the expected timeline
};
Verdict Judge(const std::vector<uint8_t>& decode, const std::vector<uint8_t>& undamaged, int frameBytes,
              const Damaged& damaged, int64_t margin);

// Frame `frame` of interleaved 16-bit PCM as "(v1 v2 ...)", or "none" past
// its end.
std::string FrameText(const std::vector<uint8_t>& pcm, int frameBytes, int64_t frame);

}  // namespace oggsynth

#endif
