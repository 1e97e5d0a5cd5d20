// ogg_pages.h - finding and re-sealing Ogg pages inside arbitrary bytes.
//
// libogg drops every page whose checksum does not match, so a random change
// to a page body only ever tests the checksum. Re-sealing the pages after a
// change lets damaged data reach the decoder itself: the fuzz targets'
// mutator and the damaged seeds both rely on it, and tests that cut pages
// out of a generated file find them here.
#ifndef KD_OGGSYNTH_OGG_PAGES_H
#define KD_OGGSYNTH_OGG_PAGES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oggsynth {

// One complete page: `header` bytes of header (segment table included)
// followed by `body` bytes, starting at `offset`.
struct PageSpan {
    std::size_t offset;
    std::size_t header;
    std::size_t body;
    std::size_t end() const { return offset + header + body; }
};

// Every complete page in the data, in order. Bytes that are not part of a
// page (garbage, a cut-off last page) are skipped.
std::vector<PageSpan> FindPages(const uint8_t* data, std::size_t size);

// Recomputes the checksum of every complete page in place. Returns the
// number of pages whose checksum changed.
int SealPages(uint8_t* data, std::size_t size);

// Header fields at their fixed offsets in a page header.
constexpr std::size_t kPageHeaderTypeOffset = 5;
constexpr std::size_t kPageGranuleOffset = 6;
constexpr std::size_t kPageSerialOffset = 14;

}  // namespace oggsynth

#endif
