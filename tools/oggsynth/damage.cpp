// damage.cpp - see damage.h.
#include "damage.h"

#include <algorithm>
#include <cstring>

#include "ogg_pages.h"

namespace oggsynth {
namespace {

// Copied with memcpy because a page can start at any byte offset, so the field need not be
// aligned.
int64_t Granule(const std::vector<uint8_t>& bytes, const PageSpan& page) {
    int64_t granule;
    std::memcpy(&granule, bytes.data() + page.offset + kPageGranuleOffset, sizeof granule);
    return granule;
}

}  // namespace

// Header pages carry granule position 0 and are left out by that alone. A page with -1, on which
// no packet ends, counts as audio. The results are indices into what FindPages returns for the
// same bytes.
std::vector<std::size_t> AudioPages(const std::vector<uint8_t>& bytes) {
    const std::vector<PageSpan> pages = FindPages(bytes.data(), bytes.size());
    std::vector<std::size_t> audio;
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (Granule(bytes, pages[i]) != 0) audio.push_back(i);
    return audio;
}

// Erases from the start of the first chosen page to the end of the last, including whatever lies
// between them. With `first` 2 and `count` 3 that is audio page 2 up to and including 4. The
// remaining pages keep their sequence numbers, so the gap shows. On false the bytes are unchanged.
bool CutAudioPages(std::vector<uint8_t>& bytes, std::size_t first, std::size_t count) {
    const std::vector<PageSpan> pages = FindPages(bytes.data(), bytes.size());
    const std::vector<std::size_t> audio = AudioPages(bytes);
    if (count == 0 || first + count > audio.size()) return false;
    const std::size_t from = pages[audio[first]].offset;
    const std::size_t to = pages[audio[first + count - 1]].end();
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
    return true;
}

bool RepeatAudioPage(std::vector<uint8_t>& bytes, std::size_t index) {
    const std::vector<PageSpan> pages = FindPages(bytes.data(), bytes.size());
    const std::vector<std::size_t> audio = AudioPages(bytes);
    if (index >= audio.size()) return false;
    const PageSpan& page = pages[audio[index]];
    // Copied out first, because vector::insert must not be given iterators into the vector it
    // grows. The repeat keeps the sequence number and checksum of its original.
    const std::vector<uint8_t> copy(bytes.begin() + static_cast<std::ptrdiff_t>(page.offset),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(page.end()));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(page.end()), copy.begin(), copy.end());
    return true;
}

// Filling the field with 0xFF makes the position -1, Ogg's mark for a page on which no packet
// ends. The checksum covers the page header, so the pages have to be sealed again afterwards.
bool UnmarkAudioPages(std::vector<uint8_t>& bytes, std::size_t count) {
    const std::vector<PageSpan> pages = FindPages(bytes.data(), bytes.size());
    const std::vector<std::size_t> audio = AudioPages(bytes);
    if (count == 0 || count > audio.size()) return false;
    for (std::size_t i = 0; i < count; ++i)
        std::memset(bytes.data() + pages[audio[i]].offset + kPageGranuleOffset, 0xFF, sizeof(int64_t));
    SealPages(bytes.data(), bytes.size());
    return true;
}

// `fromEnd` counts from 1, the last page. The page keeps its header and half its body, rounded
// down: of 4001 body bytes 2000 stay, and later pages are gone.
bool TruncateInPage(std::vector<uint8_t>& bytes, std::size_t fromEnd) {
    const std::vector<PageSpan> pages = FindPages(bytes.data(), bytes.size());
    if (fromEnd == 0 || fromEnd > pages.size()) return false;
    const PageSpan& page = pages[pages.size() - fromEnd];
    bytes.resize(page.offset + page.header + page.body / 2);
    return true;
}

// ---- the damage table -------------------------------------------------------

namespace {

// Byte offsets within an Ogg page header. The segment count is a single byte, so at most 255
// lacing values follow it.
constexpr std::size_t kPageSequenceOffset = 18;
constexpr std::size_t kPageSegmentCountOffset = 26;
constexpr std::size_t kPageLacingOffset = 27;
constexpr int kHeaderPackets = 3;  // identification, comment, setup

void PutLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutLe64(uint8_t* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Builds the value from the highest byte down, whatever the host's byte order: 78 56 34 12 gives
// 0x12345678.
uint32_t Le32(const uint8_t* at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// Points into `bytes`, so it holds only until that vector is resized or destroyed.
const uint8_t* Lacing(const std::vector<uint8_t>& bytes, const PageSpan& span) {
    return bytes.data() + span.offset + kPageLacingOffset;
}

std::size_t Segments(const std::vector<uint8_t>& bytes, const PageSpan& span) {
    return bytes[span.offset + kPageSegmentCountOffset];
}

// The bytes of one page.
std::vector<uint8_t> PageBytes(const std::vector<uint8_t>& file, const PageSpan& span) {
    return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(span.offset),
                                file.begin() + static_cast<std::ptrdiff_t>(span.end()));
}

// The file rebuilt from its pages in the order given (indices into the
// layout, repeats allowed), with what lies before the first page kept.
std::vector<uint8_t> Reassemble(const std::vector<uint8_t>& file, const std::vector<PageInfo>& pages,
                                const std::vector<std::size_t>& order) {
    // `pages` must not be empty; the callers make sure of that through AudioRun, which refuses an
    // empty layout. Pages are copied unchanged, with their old sequence numbers and checksums.
    // Bytes between pages or after the last one are not carried over.
    std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(pages.front().span.offset));
    for (std::size_t index : order) {
        const std::vector<uint8_t> page = PageBytes(file, pages[index].span);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

// The pages of the file in their order, less those for which `leave` is
// true.
template <typename Predicate>
std::vector<std::size_t> OrderWithout(std::size_t count, Predicate leave) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < count; ++i)
        if (!leave(i)) order.push_back(i);
    return order;
}

// Whether pages [first, first + count) all hold audio only and lie in one
// link: the pages a row may damage.
bool AudioRun(const std::vector<PageInfo>& pages, std::size_t first, std::size_t count) {
    // Compares `count` with what is left after `first`, since `first + count` could overflow.
    if (count == 0 || first >= pages.size() || count > pages.size() - first) return false;
    for (std::size_t i = first; i < first + count; ++i)
        if (!pages[i].audio || pages[i].headers || pages[i].link != pages[first].link) return false;
    return true;
}

// The frames the packets completed on pages [first, last] cover, up to the
// next page that has a granule position where `last` has none.
Stretch StretchOf(const std::vector<PageInfo>& pages, std::size_t first, std::size_t last) {
    // A page without a granule position has `end` equal to its `first`, though its packets do
    // cover frames. The search therefore goes on within the link: if the page stands at 1000 and
    // the next position is 3000, the stretch is 1000 to 3000. It starts at `last` itself, so a
    // page with a position keeps its own end.
    int64_t end = pages[last].end;
    for (std::size_t i = last; i < pages.size() && pages[i].link == pages[last].link; ++i)
        if (pages[i].granule != -1) {
            end = pages[i].end;
            break;
        }
    return Stretch{pages[first].first, end};
}

// Renumbers the pages of the stream `serial` in the rebuilt file from byte
// offset `from` on, counting on from `sequence`, and seals every page.
void Renumber(std::vector<uint8_t>& bytes, std::size_t from, uint32_t serial, uint32_t sequence) {
    // Pages before `from` or of another serial keep their numbers. Sealing comes last because the
    // checksum covers the sequence number.
    for (const PageSpan& span : FindPages(bytes.data(), bytes.size())) {
        if (span.offset < from || Le32(bytes.data() + span.offset + kPageSerialOffset) != serial) continue;
        PutLe32(bytes.data() + span.offset + kPageSequenceOffset, sequence++);
    }
    SealPages(bytes.data(), bytes.size());
}

// Marks the damage as done. Functions that refuse their arguments return an empty Damaged instead,
// which Describe reports as "no damage done".
Damaged Result(std::vector<uint8_t> bytes, std::vector<Stretch> stretches) {
    Damaged damaged;
    damaged.ok = true;
    damaged.bytes = std::move(bytes);
    damaged.stretches = std::move(stretches);
    return damaged;
}

// Runs of neighbouring indices, as stretches.
std::vector<Stretch> StretchesOfRuns(const std::vector<PageInfo>& pages, const std::vector<std::size_t>& sorted) {
    // `sorted` must be ascending and without duplicates: {3, 4, 7} gives the runs 3 to 4 and 7.
    std::vector<Stretch> stretches;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        const Stretch s = StretchOf(pages, sorted[i], sorted[j]);
        // StretchOf can reach past its run to the next granule position, so two runs may touch or
        // overlap; they are then joined into one stretch.
        if (!stretches.empty() && s.first <= stretches.back().end)
            stretches.back().end = std::max(stretches.back().end, s.end);
        else
            stretches.push_back(s);
        i = j + 1;
    }
    return stretches;
}

}  // namespace

// Walks the pages once and places them on a timeline on which the links follow one another. If
// link 0 ends at granule 1000, a page of link 1 with granule 500 ends at frame 1500. `first` and
// `end` are such timeline frames, while `granule` stays as stored. The functions below take their
// page indices from this layout.
std::vector<PageInfo> Layout(const std::vector<uint8_t>& bytes) {
    std::vector<PageInfo> pages;
    int link = -1;
    int packet = 0;           // packets completed so far in the link
    int64_t linkStart = 0;    // the link's first frame on the timeline
    int64_t linkGranule = 0;  // the last granule position seen in the link
    for (const PageSpan& span : FindPages(bytes.data(), bytes.size())) {
        PageInfo page;
        page.span = span;
        const uint8_t* header = bytes.data() + span.offset;
        page.flags = header[kPageHeaderTypeOffset];
        page.serial = Le32(header + kPageSerialOffset);
        page.sequence = Le32(header + kPageSequenceOffset);
        page.granule = Granule(bytes, span);
        // Flag 2 marks the first page of a logical stream and opens a new link. The second
        // condition opens link 0 even where the first page lacks the flag, so link numbers start
        // at 0.
        if ((page.flags & 2) || link < 0) {
            ++link;
            linkStart += linkGranule;
            linkGranule = 0;
            packet = 0;
        }
        page.link = link;
        const uint8_t* lacing = Lacing(bytes, span);
        // A segment belongs to a header while fewer than three packets have been completed, so one
        // page can hold both kinds. A lacing value below 255 ends a packet: 600 bytes are laced as
        // 255, 255, 90, and 510 bytes as 255, 255, 0. A packet that runs on to the next page is
        // counted there.
        for (std::size_t s = 0; s < Segments(bytes, span); ++s) {
            (packet >= kHeaderPackets ? page.audio : page.headers) = true;
            if (lacing[s] < 255) ++packet;
        }
        page.first = linkStart + linkGranule;
        // A position of -1, or one below an earlier one, does not move the timeline back; the page
        // then covers no frames.
        if (page.granule != -1 && page.granule > linkGranule) linkGranule = page.granule;
        page.end = linkStart + linkGranule;
        pages.push_back(page);
    }
    return pages;
}

// Page ends do not fall along the layout, so the last one is the length.
int64_t TimelineLength(const std::vector<PageInfo>& pages) { return pages.empty() ? 0 : pages.back().end; }

std::vector<std::size_t> PureAudioPages(const std::vector<PageInfo>& pages) {
    std::vector<std::size_t> pure;
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].audio && !pages[i].headers) pure.push_back(i);
    return pure;
}

// Keeps pages with at least one pure audio page before them and two after them in the same link.
// If a link's pure audio pages are 5 to 10, the inner ones are 6, 7 and 8; a link with fewer than
// four has none.
std::vector<std::size_t> InnerPages(const std::vector<PageInfo>& pages) {
    const std::vector<std::size_t> pure = PureAudioPages(pages);
    std::vector<std::size_t> inner;
    auto sameLink = [&](std::size_t i, std::size_t j) {
        return j < pure.size() && pages[pure[i]].link == pages[pure[j]].link;
    };
    for (std::size_t i = 0; i < pure.size(); ++i) {
        const bool firstOfLink = i == 0 || !sameLink(i, i - 1);
        if (!firstOfLink && sameLink(i, i + 1) && sameLink(i, i + 2)) inner.push_back(pure[i]);
    }
    return inner;
}

// Joins neighbouring inner pages of a link into one half-open byte range, so a caller can pick
// damage that crosses page borders without reaching the outer pages. `previous` means something
// only once `ranges` has an entry, hence the order of the tests.
std::vector<std::pair<std::size_t, std::size_t>> InnerByteRanges(const std::vector<PageInfo>& pages) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t previous = 0;
    for (std::size_t page : InnerPages(pages)) {
        const PageSpan& span = pages[page].span;
        if (!ranges.empty() && page == previous + 1 && pages[page].link == pages[previous].link)
            ranges.back().second = span.end();
        else
            ranges.push_back({span.offset, span.end()});
        previous = page;
    }
    return ranges;
}

// Overwrites without sealing, so a page whose bytes changed no longer matches its checksum and
// counts as damaged whole. Zeros that fall outside the pages give no stretch.
Damaged ZeroBytes(const std::vector<uint8_t>& file, std::size_t offset, std::size_t length) {
    const std::vector<PageInfo> pages = Layout(file);
    if (pages.empty() || length == 0 || offset >= file.size() || length > file.size() - offset) return {};
    std::vector<std::size_t> touched;
    // Both ranges are half-open: zeros from byte 200 on do not touch a page that ends at 200.
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].span.offset < offset + length && pages[i].span.end() > offset) touched.push_back(i);
    std::vector<uint8_t> bytes = file;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
              bytes.begin() + static_cast<std::ptrdiff_t>(offset + length), uint8_t{0});
    return Result(std::move(bytes), StretchesOfRuns(pages, touched));
}

// Takes the list by value to sort it and remove duplicates, which both binary_search and
// StretchesOfRuns rely on. One index that is not a pure audio page refuses the whole request. The
// sequence numbers are left alone and show the gap.
Damaged DropPages(const std::vector<uint8_t>& file, std::vector<std::size_t> dropped) {
    const std::vector<PageInfo> pages = Layout(file);
    std::sort(dropped.begin(), dropped.end());
    dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
    if (dropped.empty()) return {};
    for (std::size_t index : dropped)
        if (!AudioRun(pages, index, 1)) return {};
    const std::vector<std::size_t> order = OrderWithout(
        pages.size(), [&dropped](std::size_t i) { return std::binary_search(dropped.begin(), dropped.end(), i); });
    return Result(Reassemble(file, pages, order), StretchesOfRuns(pages, dropped));
}

// The repeat has the same sequence number as its original. No frame is lost, so the stretch is
// empty and sits at the page's end: Judge then excuses only the margin after it. For a page
// covering 1000 to 2000 and a margin of 500, that is frames 2000 to 2499.
Damaged RepeatPage(const std::vector<uint8_t>& file, std::size_t page) {
    const std::vector<PageInfo> pages = Layout(file);
    if (!AudioRun(pages, page, 1)) return {};
    std::vector<std::size_t> order = OrderWithout(pages.size(), [](std::size_t) { return false; });
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(page) + 1, page);
    return Result(Reassemble(file, pages, order), {Stretch{pages[page].end, pages[page].end}});
}

Damaged SwapPages(const std::vector<uint8_t>& file, std::size_t page) {
    const std::vector<PageInfo> pages = Layout(file);
    // Asks for two pages, so `page + 1` exists and lies in the same link.
    if (!AudioRun(pages, page, 2)) return {};
    std::vector<std::size_t> order = OrderWithout(pages.size(), [](std::size_t) { return false; });
    std::swap(order[page], order[page + 1]);
    return Result(Reassemble(file, pages, order), {StretchOf(pages, page, page + 1)});
}

// Unsealed, the page fails its checksum and counts as damaged whole. Resealed, it passes, and the
// changed packet itself reaches the decoder, so the damage lasts until the page on which that
// packet ends.
Damaged FlipBit(const std::vector<uint8_t>& file, std::size_t page, std::size_t bit, bool reseal) {
    const std::vector<PageInfo> pages = Layout(file);
    if (!AudioRun(pages, page, 1) || pages[page].span.body == 0) return {};
    const PageSpan& span = pages[page].span;
    // Wraps round the body, so any `bit` is usable: bit 8005 of a 1000-byte body is bit 5 of byte
    // 0.
    const std::size_t byte = (bit / 8) % span.body;
    std::vector<uint8_t> bytes = file;
    bytes[span.offset + span.header + byte] ^= static_cast<uint8_t>(1u << (bit % 8));
    if (!reseal) return Result(std::move(bytes), StretchesOfRuns(pages, {page}));
    SealPages(bytes.data() + span.offset, span.end() - span.offset);
    // The packet that holds the byte ends at the first lacing value below
    // 255 from the byte's segment on, on this page or a later one.
    std::size_t completes = page;
    const uint8_t* lacing = Lacing(file, span);
    // `at` is the body offset at which `segment` starts. With lacing 255, 45, 200 and byte 300,
    // the walk passes 255 and 300 and stops at segment 2.
    std::size_t at = 0, segment = 0;
    while (segment < Segments(file, span) && at + lacing[segment] <= byte) at += lacing[segment++];
    bool ends = false;
    for (std::size_t s = segment; s < Segments(file, span) && !ends; ++s) ends = lacing[s] < 255;
    // Where no later page of the link ends the packet, `completes` is left at the link's last
    // page.
    for (std::size_t next = page + 1; !ends && next < pages.size() && pages[next].link == pages[page].link; ++next) {
        completes = next;
        const uint8_t* more = Lacing(file, pages[next].span);
        for (std::size_t s = 0; s < Segments(file, pages[next].span) && !ends; ++s) ends = more[s] < 255;
    }
    return Result(std::move(bytes), {StretchOf(pages, page, completes)});
}

// Frames up to the end of the last whole page must still decode; from there on nothing is
// promised. Clearing `sameEnd` makes Judge hold the decode to that first part exactly.
Damaged Truncate(const std::vector<uint8_t>& file, std::size_t size) {
    const std::vector<PageInfo> pages = Layout(file);
    if (pages.empty() || size >= file.size()) return {};
    // The last page the cut leaves whole.
    std::size_t whole = 0;
    while (whole < pages.size() && pages[whole].span.end() <= size) ++whole;
    if (whole == 0 || !pages[whole - 1].audio) return {};  // nothing of the audio left
    Damaged damaged = Result(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)),
                             {Stretch{pages[whole - 1].end, kToTheEnd}});
    damaged.sameEnd = false;
    return damaged;
}

// A xorshift generator, so the same seed gives the same garbage. Its state must not be zero, from
// which it would never move, hence the replacement for seed 0. No stretch is reported: the audio
// is expected to decode in full.
Damaged GarbageBefore(const std::vector<uint8_t>& file, std::size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes;
    uint32_t state = seed ? seed : 0x2545F491u;
    while (bytes.size() < count) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const uint8_t b = static_cast<uint8_t>(state >> 24);
        if (b != 'O') bytes.push_back(b);  // never the start of a capture pattern
    }
    bytes.insert(bytes.end(), file.begin(), file.end());
    return Result(std::move(bytes), {});
}

// Changes one page's position and seals that page alone. The stretches are worked out from the
// layout before the change, as they name frames of the undamaged audio.
Damaged SetGranule(const std::vector<uint8_t>& file, std::size_t page, int64_t value) {
    const std::vector<PageInfo> pages = Layout(file);
    if (page >= pages.size()) return {};
    const PageInfo& p = pages[page];
    std::vector<uint8_t> bytes = file;
    PutLe64(bytes.data() + p.span.offset + kPageGranuleOffset, static_cast<uint64_t>(value));
    SealPages(bytes.data() + p.span.offset, p.span.end() - p.span.offset);
    // The link's first frame and its length on the timeline.
    int64_t linkStart = p.first, linkEnd = p.end;
    // Pages carry no start of their link, so it is gathered from them; `linkEnd` serves to tell
    // whether `value` lies within the link.
    for (const PageInfo& other : pages)
        if (other.link == p.link) {
            linkStart = std::min(linkStart, other.first);
            linkEnd = std::max(linkEnd, other.end);
        }
    // A header page's position places no audio: the link's first audio page
    // counts from where the decoder finds the link's start.
    if (!p.audio) return Result(std::move(bytes), {});
    const bool lastOfLink = page + 1 == pages.size() || pages[page + 1].link != p.link;
    if (lastOfLink) {
        // The link's length comes from its last page: from here on nothing
        // is known.
        Damaged damaged = Result(std::move(bytes), {Stretch{p.first, kToTheEnd}});
        damaged.sameEnd = false;
        return damaged;
    }
    Stretch stretch{p.first, p.end};
    // The page may be placed where it claims to end, at its old length, so the stretch covers both
    // places. In a link from 0 to 10000, a page at 3000 to 4000 set to 7000 gives 3000 to 7000;
    // set to 2000, it gives 1000 to 4000. A value outside the link, -1 included, leaves the page's
    // own frames.
    if (value >= 0 && value <= linkEnd - linkStart) {
        // Where the page's audio claims to stand instead.
        const int64_t claimedEnd = linkStart + value;
        stretch.first = std::min(stretch.first, std::max(linkStart, claimedEnd - (p.end - p.first)));
        stretch.end = std::max(stretch.end, claimedEnd);
    }
    return Result(std::move(bytes), {stretch});
}

// Adds `by` to the positions from `page` to the end of its link; pages with -1 keep it. Later
// links keep their stored positions.
Damaged ShiftGranules(const std::vector<uint8_t>& file, std::size_t page, int64_t by) {
    const std::vector<PageInfo> pages = Layout(file);
    if (!AudioRun(pages, page, 1) || by == 0) return {};
    const int link = pages[page].link;
    int64_t linkStart = pages[page].first;
    for (const PageInfo& other : pages)
        if (other.link == link) linkStart = std::min(linkStart, other.first);
    const bool fromTheStart = pages[page].first == linkStart;
    if (fromTheStart && by < 0) return {};  // positions below the link's start
    std::vector<uint8_t> bytes = file;
    for (std::size_t i = page; i < pages.size() && pages[i].link == link; ++i) {
        if (pages[i].granule == -1) continue;
        PutLe64(bytes.data() + pages[i].span.offset + kPageGranuleOffset, static_cast<uint64_t>(pages[i].granule + by));
    }
    SealPages(bytes.data(), bytes.size());
    // With all the link's audio moved alike, no shift and no stretch are reported: the decode is
    // expected to equal the undamaged one.
    if (fromTheStart) return Result(std::move(bytes), {});
    const int64_t from = pages[page].first;
    // Moved back, the frames just before `from` are claimed twice.
    Damaged damaged = Result(std::move(bytes), {by > 0 ? Stretch{from, from} : Stretch{from + by, from - by}});
    damaged.shiftFrom = from;
    damaged.shiftBy = by;
    return damaged;
}

// Removes the pages and closes the gap in the sequence numbers: with 5 and 6 cut, the old 7
// becomes 5. The loss then shows only in the jump of the granule positions.
Damaged CutStretch(const std::vector<uint8_t>& file, std::size_t page, std::size_t count) {
    const std::vector<PageInfo> pages = Layout(file);
    // The page after the cut stays, so that the link goes on after it.
    if (!AudioRun(pages, page, count + 1)) return {};
    std::vector<std::size_t> order =
        OrderWithout(pages.size(), [page, count](std::size_t i) { return i >= page && i < page + count; });
    std::vector<uint8_t> bytes = Reassemble(file, pages, order);
    // What follows the cut now starts at the byte offset where the first cut page stood, and takes
    // over its number.
    Renumber(bytes, pages[page].span.offset, pages[page].serial, pages[page].sequence);
    return Result(std::move(bytes), {StretchOf(pages, page, page + count - 1)});
}

Damaged RepeatStretch(const std::vector<uint8_t>& file, std::size_t page, std::size_t count) {
    const std::vector<PageInfo> pages = Layout(file);
    if (!AudioRun(pages, page, count)) return {};
    std::vector<std::size_t> order = OrderWithout(pages.size(), [](std::size_t) { return false; });
    // Each copy goes in behind the one before, so for `page` 4 and `count` 2 the order becomes 4,
    // 5, 4, 5, 6. Renumbering then makes the copies look like new pages whose granule positions
    // jump back.
    for (std::size_t i = 0; i < count; ++i)
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(page + count + i), page + i);
    std::vector<uint8_t> bytes = Reassemble(file, pages, order);
    Renumber(bytes, pages[page].span.offset, pages[page].serial, pages[page].sequence);
    return Result(std::move(bytes), {StretchOf(pages, page, page + count - 1)});
}

// The end named is the first frame after the stretch. Two stretches read like "frames 100 to 300,
// frames 900 to the end".
std::string Describe(const Damaged& damaged) {
    if (!damaged.ok) return "no damage done";
    std::string text;
    for (const Stretch& s : damaged.stretches) {
        text += (text.empty() ? "" : ", ") + std::string("frames ") + std::to_string(s.first) + " to " +
                (s.end == kToTheEnd ? std::string("the end") : std::to_string(s.end));
    }
    if (text.empty()) text = "no stretch";
    if (damaged.shiftBy != 0)
        text += "; audio from " + std::to_string(damaged.shiftFrom) + " on moved by " + std::to_string(damaged.shiftBy);
    return text;
}

namespace {

bool Silent(const uint8_t* frame, int frameBytes) {
    for (int i = 0; i < frameBytes; ++i)
        if (frame[i] != 0) return false;
    return true;
}

// Keeps the number of the first frame noted, which is the lowest because Judge goes through the
// frames in ascending order.
void Note(Verdict::Count& count, int64_t frame) {
    if (count.frames++ == 0) count.first = frame;
}

}  // namespace

// Builds the decode that the damage should lead to and compares frame by frame. Outside the
// allowed stretches, a sounding frame that differs is `wrong`, and silence in place of sound is
// `lost`. `cut` counts the mismatches before a truncation, allowed or not. Frames decoded beyond
// the expected length are not compared. `frameBytes` must be above zero, as both lengths are
// divided by it.
Verdict Judge(const std::vector<uint8_t>& decode, const std::vector<uint8_t>& undamaged, int frameBytes,
              const Damaged& damaged, int64_t margin) {
    Verdict verdict;
    const std::size_t fb = static_cast<std::size_t>(frameBytes);
    const int64_t frames = static_cast<int64_t>(undamaged.size() / fb);
    const int64_t shiftFrom = damaged.shiftFrom, shiftBy = damaged.shiftBy;
    verdict.expectedLength = std::max<int64_t>(frames + shiftBy, 0);
    verdict.expected.assign(static_cast<std::size_t>(verdict.expectedLength) * fb, 0);
    for (int64_t p = 0; p < verdict.expectedLength; ++p) {
        // Finds the undamaged frame that belongs at `p`. With a shift of 200 from frame 5000,
        // frames 5000 to 5199 would draw on 4800 to 4999, which were not moved, so they stay
        // silent; 5200 takes 5000. With -200, frame 5000 takes 5200.
        const int64_t from = shiftBy != 0 && p >= shiftFrom ? p - shiftBy : p;
        if (shiftBy != 0 && p >= shiftFrom && from < shiftFrom) continue;  // moved over
        if (from >= 0 && from < frames) std::memcpy(verdict.expected.data() + p * fb, undamaged.data() + from * fb, fb);
    }
    // The allowance: each stretch and the margin after it, moved as the
    // audio moved.
    auto moved = [shiftFrom, shiftBy](int64_t frame) {
        return frame != kToTheEnd && shiftBy != 0 && frame >= shiftFrom ? frame + shiftBy : frame;
    };
    std::vector<Stretch> allowed;
    for (const Stretch& s : damaged.stretches) {
        const int64_t end = moved(s.end);
        // The margin is not added to kToTheEnd, which is a mark and must stay recognisable.
        allowed.push_back({moved(s.first), end == kToTheEnd ? end : end + margin});
    }
    // The frame at which a truncated file stops being known. For other damage it is -1, which no
    // frame lies below, so the `cut` test stays off.
    const int64_t truncatedAt = damaged.sameEnd || damaged.stretches.empty() ? -1 : damaged.stretches.back().first;
    const int64_t decoded = static_cast<int64_t>(decode.size() / fb);
    for (int64_t p = 0; p < verdict.expectedLength; ++p) {
        const uint8_t* want = verdict.expected.data() + p * fb;
        // A decode that ends early has no frame here; that counts as silence, so the missing end
        // shows up as `lost`.
        const uint8_t* got = p < decoded ? decode.data() + p * fb : nullptr;
        const bool gotSilent = got == nullptr || Silent(got, frameBytes);
        // Stands before the allowance is applied, because a truncation must leave the frames
        // before it exactly as they were.
        if (p < truncatedAt && (got == nullptr || std::memcmp(got, want, fb) != 0)) Note(verdict.cut, p);
        bool excused = false;
        for (const Stretch& a : allowed) excused |= p >= a.first && p < a.end;
        if (excused) continue;
        if (!gotSilent && std::memcmp(got, want, fb) != 0) Note(verdict.wrong, p);
        if (gotSilent && !Silent(want, frameBytes)) Note(verdict.lost, p);
    }
    return verdict;
}

// Shows a frame as its 16-bit samples, such as "(12 -5)" for four bytes. The frame must lie wholly
// within `pcm`: frame 2 of four-byte frames needs 12 bytes, and fewer give "none".
std::string FrameText(const std::vector<uint8_t>& pcm, int frameBytes, int64_t frame) {
    if (frame < 0 || (frame + 1) * frameBytes > static_cast<int64_t>(pcm.size())) return "none";
    std::string text = "(";
    for (int c = 0; c < frameBytes / 2; ++c) {
        int16_t v;
        std::memcpy(&v, pcm.data() + frame * frameBytes + 2 * c, 2);
        text += (c ? " " : "") + std::to_string(v);
    }
    return text + ")";
}

}  // namespace oggsynth
