// damage.cpp - see damage.h.
#include "damage.h"

#include <cstring>

#include "ogg_pages.h"

namespace oggsynth {
namespace {

int64_t Granule(const std::vector<uint8_t>& bytes, const PageSpan& page) {
    int64_t granule;
    std::memcpy(&granule, bytes.data() + page.offset + kPageGranuleOffset, sizeof granule);
    return granule;
}

}  // namespace

std::vector<std::size_t> AudioPages(const std::vector<uint8_t>& bytes) {
    const std::vector<PageSpan> pages = FindPages(bytes.data(), bytes.size());
    std::vector<std::size_t> audio;
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (Granule(bytes, pages[i]) != 0) audio.push_back(i);
    return audio;
}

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
    const std::vector<uint8_t> copy(bytes.begin() + static_cast<std::ptrdiff_t>(page.offset),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(page.end()));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(page.end()), copy.begin(), copy.end());
    return true;
}

bool UnmarkAudioPages(std::vector<uint8_t>& bytes, std::size_t count) {
    const std::vector<PageSpan> pages = FindPages(bytes.data(), bytes.size());
    const std::vector<std::size_t> audio = AudioPages(bytes);
    if (count == 0 || count > audio.size()) return false;
    for (std::size_t i = 0; i < count; ++i)
        std::memset(bytes.data() + pages[audio[i]].offset + kPageGranuleOffset, 0xFF, sizeof(int64_t));
    SealPages(bytes.data(), bytes.size());
    return true;
}

bool TruncateInPage(std::vector<uint8_t>& bytes, std::size_t fromEnd) {
    const std::vector<PageSpan> pages = FindPages(bytes.data(), bytes.size());
    if (fromEnd == 0 || fromEnd > pages.size()) return false;
    const PageSpan& page = pages[pages.size() - fromEnd];
    bytes.resize(page.offset + page.header + page.body / 2);
    return true;
}

}  // namespace oggsynth
