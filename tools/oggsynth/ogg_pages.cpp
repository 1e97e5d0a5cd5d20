// ogg_pages.cpp - see ogg_pages.h. The checksum itself is libogg's.
#include "ogg_pages.h"

#include <ogg/ogg.h>

#include <cstring>

namespace oggsynth {
namespace {

// Finds complete Ogg pages in a byte buffer and has libogg rewrite their checksums in place.
// FindPages tries PageAt at successive offsets, and SealPages works only on the spans it returns,
// so both share one idea of what a page is.
constexpr std::size_t kFixedHeader = 27;  // up to and including the segment count
constexpr std::size_t kChecksumOffset = 22;

// The page starting at `at`, if a whole one does.
bool PageAt(const uint8_t* data, std::size_t size, std::size_t at, PageSpan* page) {
    // `at` must not exceed `size`, or the unsigned subtraction wraps. Comparing what remains
    // avoids overflow in a sum.
    if (size - at < kFixedHeader || std::memcmp(data + at, "OggS", 4) != 0) return false;
    std::size_t segments = data[at + 26];
    std::size_t header = kFixedHeader + segments;
    if (size - at < header) return false;
    std::size_t body = 0;
    // The segment table holds the body's lengths: two entries of 255 and 10 give a 29-byte header
    // and a 265-byte body.
    for (std::size_t i = 0; i < segments; ++i) body += data[at + kFixedHeader + i];
    if (size - at - header < body) return false;
    *page = PageSpan{at, header, body};
    return true;
}

}  // namespace

std::vector<PageSpan> FindPages(const uint8_t* data, std::size_t size) {
    std::vector<PageSpan> pages;
    std::size_t at = 0;
    while (at < size) {
        PageSpan page;
        if (PageAt(data, size, at, &page)) {
            pages.push_back(page);
            at = page.end();
        } else {
            // Moving one byte lets a page that follows garbage still be found.
            ++at;
        }
    }
    return pages;
}

int SealPages(uint8_t* data, std::size_t size) {
    int changed = 0;
    for (const PageSpan& span : FindPages(data, size)) {
        uint8_t before[4];
        std::memcpy(before, data + span.offset + kChecksumOffset, 4);
        ogg_page page;
        page.header = data + span.offset;
        page.header_len = static_cast<long>(span.header);
        page.body = data + span.offset + span.header;
        page.body_len = static_cast<long>(span.body);
        ogg_page_checksum_set(&page);
        if (std::memcmp(before, data + span.offset + kChecksumOffset, 4) != 0) ++changed;
    }
    return changed;
}

}  // namespace oggsynth
