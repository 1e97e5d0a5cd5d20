// damage_recipe.cpp - see damage_recipe.h.
#include "support/damage_recipe.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

namespace kdfuzz {
namespace {

// Turns a short string of bytes into a small Ogg Vorbis file and damage at a known place.
// ParseRecipe folds the bytes into link shapes, a row and its parameters; MakeUndamaged encodes
// the links, decodes the result through in-memory callbacks and records its page layout; DamageOf
// then uses that layout to aim one oggsynth operation. The calls must come in that order, since
// the damage is chosen from the recorded pages. The only state kept between calls is
// MakeUndamaged's list of at most four finished files.
constexpr int kRows = 11;
// The order is that of the cases in DamageOf, whose default takes the last row: a new row needs
// its name here, its case there and a larger kRows, or reports name the wrong damage.
const char* const kRowNames[kRows] = {
    "bytes zeroed",         "pages dropped",       "a page repeated",          "two pages swapped",
    "a bit flipped",        "truncated",           "garbage before the start", "a granule position rewritten",
    "positions shifted on", "a splice: pages cut", "a splice: pages repeated",
};

// At most this many samples (frames times channels) in a recipe's file,
// so that each input encodes and decodes in a fraction of a second.
constexpr double kMostSamples = 3e6;

// Little-endian: the bytes 34 12 (hex) give 0x1234. At most four bytes fit the result.
uint32_t Le(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// A decode from memory with the reference library.
struct Memory {
    const std::vector<uint8_t>* bytes;
    // Never beyond the end of `bytes`: ReadMemory subtracts it from the size unsigned, so a larger
    // value would wrap to a huge count.
    std::size_t at = 0;
};

// Follows fread: the answer counts items, not bytes, and is 0 at the end of the data.
std::size_t ReadMemory(void* out, std::size_t size, std::size_t count, void* source) {
    Memory& m = *static_cast<Memory*>(source);
    const std::size_t n = std::min(size * count, m.bytes->size() - m.at);
    std::memcpy(out, m.bytes->data() + m.at, n);
    m.at += n;
    return size == 0 ? 0 : n / size;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
    Memory& m = *static_cast<Memory*>(source);
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<int64_t>(m.at)
                                              : static_cast<int64_t>(m.bytes->size());
    // The end itself is a valid position, which the library seeks to when it measures the file. A
    // refused seek leaves the position as it was.
    if (base + offset < 0 || base + offset > static_cast<int64_t>(m.bytes->size())) return -1;
    m.at = static_cast<std::size_t>(base + offset);
    return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<Memory*>(source)->at); }

bool Decode(Undamaged& u) {
    Memory memory{&u.file};
    // There is no close callback because the bytes belong to the caller and `memory` lives on this
    // stack frame.
    const ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
    OggVorbis_File vf;
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) return false;
    ov_raw_seek(&vf, 0);
    u.channels = ov_info(&vf, 0)->channels;
    for (int link = 0; link < ov_streams(&vf); ++link)
        u.margin = std::max<int64_t>(u.margin, 2 * vorbis_info_blocksize(ov_info(&vf, link), 1));
    char buffer[8192];
    int link;
    for (;;) {
        // Asks for little-endian, 16-bit, signed samples. A hole is reported once and skipped; 0
        // or another negative code ends the loop, keeping what was decoded so far.
        const long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &link);
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        u.pcm.insert(u.pcm.end(), buffer, buffer + n);
    }
    ov_clear(&vf);
    return u.channels > 0;
}

// The inner page the parameter names, and whether there is one.
bool InnerPage(const Undamaged& u, uint8_t parameter, std::size_t* page) {
    // The modulo lets each byte value name a page: with 5 inner pages, parameter 13 picks
    // inner[3]. When there are none, `*page` is left unwritten.
    const std::vector<std::size_t> inner = oggsynth::InnerPages(u.pages);
    if (inner.empty()) return false;
    *page = inner[parameter % inner.size()];
    return true;
}

// Whether pages page, page + step, ... (count of them) are inner pages of
// one link.
bool InnerRun(const Undamaged& u, std::size_t page, std::size_t count, std::size_t step) {
    const std::vector<std::size_t> inner = oggsynth::InnerPages(u.pages);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t p = page + k * step;
        // The search needs `inner` in ascending order. It also comes before the link comparison so
        // that a page number past the end is refused before it indexes `pages`.
        if (!std::binary_search(inner.begin(), inner.end(), p) || u.pages[p].link != u.pages[page].link) return false;
    }
    return true;
}

int64_t LinkStart(const Undamaged& u, int link) {
    for (const oggsynth::PageInfo& p : u.pages)
        if (p.link == link) return p.first;
    return 0;
}

int64_t LinkLength(const Undamaged& u, int link) {
    // Starting from 0 keeps a granule position of -1, Ogg's mark for a page on which no packet
    // ends, from counting.
    int64_t length = 0;
    for (const oggsynth::PageInfo& p : u.pages)
        if (p.link == link) length = std::max(length, p.granule);
    return length;
}

}  // namespace

int RecipeRows() { return kRows; }

// Needs at least 21 bytes, 4 of magic and 17 of recipe; on false `*recipe` is untouched. Byte 7
// gives audio on the header page to at most one link: 47 with two links picks link 1 (47 >> 5) and
// the value 6 (1 + 11 % 6).
bool ParseRecipe(const uint8_t* data, std::size_t size, Recipe* recipe) {
    if (size < sizeof kRecipeMagic + kRecipeBytes || std::memcmp(data, kRecipeMagic, sizeof kRecipeMagic) != 0)
        return false;
    const uint8_t* b = data + sizeof kRecipeMagic;
    static const int kChannels[] = {1, 2, 6};
    static const long kRates[] = {8000, 11025, 22050, 32000, 44100, 48000};
    const int channels = kChannels[b[0] % 3];
    const long rate = kRates[b[1] % 6];
    const int links = 1 + b[2] % 3;
    double seconds = 1.0 + (b[3] % 16) * 0.25;
    // Byte 3 asks for 1 to 4.75 seconds a link, but three links of 6 channels at 48000 Hz are held
    // to 3000000 / 864000, about 3.47.
    seconds = std::min(seconds, kMostSamples / (static_cast<double>(channels) * rate * links));
    recipe->links.clear();
    for (int i = 0; i < links; ++i) {
        oggsynth::Link link = oggsynth::LinkOf(channels, rate, seconds,
                                               (b[5] >> i) & 1 ? oggsynth::Signal::Sweep : oggsynth::Signal::Noise);
        // The step of 5 gives each link its own quality: byte 4 at 10 gives steps 10, 3 and 8 of
        // 12, so 0.9, 0.2 and 0.7.
        link.quality = -0.1f + static_cast<float>((b[4] + 5 * i) % 12) * 0.1f;
        link.seed = b[6] + 1u + static_cast<uint32_t>(i);
        recipe->links.push_back(link);
    }
    // One link in four has audio on its header page.
    if (b[7] % 4 == 3) recipe->links[(b[7] >> 5) % links].audioOnHeaderPage = 1 + (b[7] >> 2) % 6;
    recipe->row = static_cast<uint8_t>(b[8] % kRows);
    std::memcpy(recipe->parameters, b + 9, sizeof recipe->parameters);
    return true;
}

// The pointer handed out belongs to the list below and dies when its entry is dropped, which a
// later call for a new file can do. The list has no lock, so calls must not overlap. On false
// `*undamaged` is not written.
bool MakeUndamaged(const Recipe& recipe, const Undamaged** undamaged) {
    struct Entry {
        std::vector<oggsynth::Link> links;
        Undamaged file;
    };
    // A deque, because adding at the back and dropping at the front leave pointers to the other
    // entries valid.
    static std::deque<Entry> kept;
    // Exact comparison of the floating-point fields works because equal recipe bytes go through
    // the same arithmetic. A new Link field that changes the encoded file must be compared here
    // too, or a stale file is returned.
    auto same = [&recipe](const Entry& e) {
        if (e.links.size() != recipe.links.size()) return false;
        for (std::size_t i = 0; i < e.links.size(); ++i) {
            const oggsynth::Link &a = e.links[i], &b = recipe.links[i];
            if (a.channels != b.channels || a.rate != b.rate || a.seconds != b.seconds || a.signal != b.signal ||
                a.quality != b.quality || a.seed != b.seed || a.audioOnHeaderPage != b.audioOnHeaderPage)
                return false;
        }
        return true;
    };
    for (const Entry& e : kept)
        if (same(e)) {
            *undamaged = &e.file;
            return true;
        }
    Entry entry{recipe.links, {}};
    // A failure returns before anything is kept, so the same shape is tried again next time.
    if (!oggsynth::Encode(recipe.links, entry.file.file) || !Decode(entry.file)) return false;
    entry.file.pages = oggsynth::Layout(entry.file.file);
    // Drops the entry made first, not the one used least recently: a hit does not move an entry.
    if (kept.size() == 4) kept.pop_front();
    kept.push_back(std::move(entry));
    *undamaged = &kept.back().file;
    return true;
}

// An empty Damaged is the answer whenever the row finds no suitable page.
oggsynth::Damaged DamageOf(const Recipe& recipe, const Undamaged& u) {
    const uint8_t* p = recipe.parameters;
    std::size_t page = 0;
    switch (recipe.row) {
        case 0: {  // 1 byte to 64 KiB zeroed, among the inner pages of one link
            const std::vector<std::pair<std::size_t, std::size_t>> ranges = oggsynth::InnerByteRanges(u.pages);
            if (ranges.empty()) return {};
            const auto [lo, hi] = ranges[p[0] % ranges.size()];
            const std::size_t length = std::min<std::size_t>(1 + Le(p + 1, 2), hi - lo);
            // The start is chosen so that the whole length fits: for the range 1000 to 1500 and
            // length 200 it is 1000 plus a value modulo 301, so at most 1300. The + 1 keeps the
            // divisor above zero.
            return oggsynth::ZeroBytes(u.file, lo + Le(p + 3, 3) % (hi - lo - length + 1), length);
        }
        case 1: {  // one to four pages, next to each other or apart
            if (!InnerPage(u, p[0], &page)) return {};
            const std::size_t step = 1 + p[2] % 3;
            // Shrinks until the whole run lies on inner pages of one link. A count of 1 needs no
            // check, as InnerPage has already chosen that page.
            std::size_t count = 1 + p[1] % 4;
            while (count > 1 && !InnerRun(u, page, count, step)) --count;
            std::vector<std::size_t> pages;
            for (std::size_t k = 0; k < count; ++k) pages.push_back(page + k * step);
            return oggsynth::DropPages(u.file, pages);
        }
        case 2:
            return InnerPage(u, p[0], &page) ? oggsynth::RepeatPage(u.file, page) : oggsynth::Damaged{};
        case 3:
            return InnerPage(u, p[0], &page) && InnerRun(u, page, 2, 1) ? oggsynth::SwapPages(u.file, page)
                                                                        : oggsynth::Damaged{};
        case 4:
            return InnerPage(u, p[0], &page) ? oggsynth::FlipBit(u.file, page, Le(p + 1, 3), p[4] & 1)
                                             : oggsynth::Damaged{};
        case 5: {  // inside a page or at its end
            if (!InnerPage(u, p[0], &page)) return {};
            const oggsynth::PageSpan& span = u.pages[page].span;
            const std::size_t size = span.end() - span.offset;
            // An odd p[1] cuts inside the page, keeping at least its first byte and losing at
            // least its last: a page from 1000 to 1500 ends the file at 1001 to 1499.
            return oggsynth::Truncate(u.file, p[1] & 1 ? span.offset + 1 + Le(p + 2, 2) % (size - 1) : span.end());
        }
        case 6:  // less than the 64 KiB the decoder looks through for the first page
            return oggsynth::GarbageBefore(u.file, Le(p, 2) % 60000, Le(p + 2, 4));
        case 7: {
            if (!InnerPage(u, p[0], &page)) return {};
            const oggsynth::PageInfo& at = u.pages[page];
            // Bounds the small shifts of the first two cases to 1 to span / 2 + 1: a span of 1024
            // gives 1 to 513.
            const int64_t span = at.end - at.first;
            int64_t value = 0;
            switch (p[1] % 6) {
                case 0:
                    value = at.granule + 1 + static_cast<int64_t>(Le(p + 2, 3) % (span / 2 + 1));
                    break;
                case 1:
                    value = at.granule - 1 - static_cast<int64_t>(Le(p + 2, 3) % (span / 2 + 1));
                    break;
                case 2:
                    value = -1;
                    break;
                case 3:
                    // Past the link's largest position by 1 to 2^32, added in 64 bits so that it
                    // does not wrap.
                    value = LinkLength(u, at.link) + 1 + static_cast<int64_t>(Le(p + 2, 4));
                    break;
                case 4:
                    value = INT64_MAX;
                    break;
                default: {
                    uint64_t bits = 0;
                    for (int i = 2; i < 8; ++i) bits = (bits << 8) | p[i];
                    // Six bytes fill the top 48 bits and p[0], which also chose the page, the
                    // lowest 8. A high bit set in p[2] makes the position negative.
                    value = static_cast<int64_t>(bits << 16 | p[0]);
                }
            }
            return oggsynth::SetGranule(u.file, page, value);
        }
        case 8: {  // later by up to 2^18 frames, or earlier by up to half the link so far
            if (!InnerPage(u, p[0], &page)) return {};
            const int64_t room = (u.pages[page].first - LinkStart(u, u.pages[page].link)) / 2;
            int64_t by = 1 + static_cast<int64_t>(Le(p + 1, 3) % (1u << 18));
            // Folds the distance into 1 to `room` and negates it: with room 500, 1201 becomes -(1
            // + 1200 % 500) = -201. The max avoids a division by zero near the link's start, where
            // the result is -1.
            if (p[4] & 1) by = -(1 + (by - 1) % std::max<int64_t>(room, 1));
            return oggsynth::ShiftGranules(u.file, page, by);
        }
        case 9: {
            if (!InnerPage(u, p[0], &page)) return {};
            std::size_t count = 1 + p[1] % 4;
            while (count > 1 && !InnerRun(u, page, count + 1, 1)) --count;
            // One page more than the cut must be inner, the page that follows the stretch. The
            // loop stops at count 1 without testing it, hence the test here.
            return InnerRun(u, page, count + 1, 1) ? oggsynth::CutStretch(u.file, page, count) : oggsynth::Damaged{};
        }
        default: {
            if (!InnerPage(u, p[0], &page)) return {};
            std::size_t count = 1 + p[1] % 4;
            while (count > 1 && !InnerRun(u, page, count, 1)) --count;
            return oggsynth::RepeatStretch(u.file, page, count);
        }
    }
}

std::string DescribeRecipe(const Recipe& recipe) {
    std::string text;
    for (const oggsynth::Link& link : recipe.links) {
        char part[160];
        std::snprintf(part, sizeof part, "%s%d ch %ld Hz %.2f s q%.1f %s%s", text.empty() ? "" : " + ", link.channels,
                      link.rate, link.seconds, static_cast<double>(link.quality),
                      link.signal == oggsynth::Signal::Sweep ? "sweep" : "noise",
                      link.audioOnHeaderPage ? " (audio on the header page)" : "");
        text += part;
    }
    // The modulo keeps the index in range for a Recipe filled in by hand rather than by
    // ParseRecipe.
    return text + "; " + kRowNames[recipe.row % kRows];
}

// The inverse of ParseRecipe's layout, 21 bytes in all. Values go in unreduced and are folded on
// parsing, so row 13 comes back as row 2.
std::vector<uint8_t> RecipeInput(const uint8_t (&shape)[8], uint8_t row, const uint8_t (&parameters)[8]) {
    std::vector<uint8_t> bytes(kRecipeMagic, kRecipeMagic + sizeof kRecipeMagic);
    bytes.insert(bytes.end(), shape, shape + 8);
    bytes.push_back(row);
    bytes.insert(bytes.end(), parameters, parameters + 8);
    return bytes;
}

}  // namespace kdfuzz
