// page_scan.cpp - see page_scan.h.
#include "reader/page_scan.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>

namespace kdreader {
namespace {

constexpr long kReadSize = 64 * 1024;

}  // namespace

void UntrustedStretches::Add(int link, int64_t from, int64_t to) {
    if (foundCount_ == kCapacity) {
        // Out of room: the last stretch grows to the end of the timeline.
        found_[kCapacity - 1].to = kToTimelineEnd;
        return;
    }
    found_[foundCount_++] = Found{link, from, to};
}

void UntrustedStretches::Scan(std::FILE* file) {
    foundCount_ = 0;
    count_ = 0;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    int link = -1;
    bool inBeginnings = false;  // in the group of first pages that opens a link
    bool haveVorbis = false;    // the link's Vorbis stream is known
    int serial = 0;
    long lastPage = 0;
    int64_t lastGranule = -1;  // the last granule position that holds; -1 none yet
    bool open = false;         // a stretch has begun and waits for a granule position
    int64_t openFrom = -1;
    for (;;) {
        ogg_page page;
        const int got = ogg_sync_pageout(&sync, &page);
        if (got < 0) continue;  // bytes skipped: the page numbers show the hole
        if (got == 0) {
            char* buffer = ogg_sync_buffer(&sync, kReadSize);
            if (buffer == nullptr) break;
            const std::size_t bytes = std::fread(buffer, 1, kReadSize, file);
            if (bytes == 0) break;
            ogg_sync_wrote(&sync, static_cast<long>(bytes));
            continue;
        }
        if (ogg_page_bos(&page)) {
            if (!inBeginnings) {
                if (open) Add(link, openFrom, -1);
                open = false;
                ++link;
                haveVorbis = false;
            }
            inBeginnings = true;
            if (!haveVorbis && page.body_len >= 7 && std::memcmp(page.body, "\x01vorbis", 7) == 0) {
                haveVorbis = true;
                serial = ogg_page_serialno(&page);
                lastPage = ogg_page_pageno(&page);
                lastGranule = -1;
            }
            continue;
        }
        inBeginnings = false;
        if (!haveVorbis || ogg_page_serialno(&page) != serial) continue;
        const long pageNumber = ogg_page_pageno(&page);
        const int64_t granule = ogg_page_granulepos(&page);
        const bool gap = pageNumber != lastPage + 1;
        const bool unmarked = granule == -1 && ogg_page_packets(&page) > 0;
        const bool backwards = granule != -1 && lastGranule != -1 && granule < lastGranule;
        lastPage = pageNumber;
        if ((gap || unmarked || backwards) && !open) {
            open = true;
            openFrom = lastGranule;
        }
        if (backwards && openFrom != -1) openFrom = std::min(openFrom, granule);
        if (granule == -1) continue;
        if (open) {
            // The stretch ends with the first granule position after it:
            // from there on the decoder's count holds again.
            Add(link, openFrom, std::max(granule, lastGranule));
            open = false;
        }
        lastGranule = std::max(granule, lastGranule);
    }
    if (open) Add(link, openFrom, -1);
    ogg_sync_clear(&sync);
    std::rewind(file);
}

void UntrustedStretches::Resolve(OggVorbis_File* vf) {
    count_ = 0;
    const long links = ov_streams(vf);
    if (vf->pcmlengths == nullptr) return;
    for (int i = 0; i < foundCount_; ++i) {
        const Found& f = found_[i];
        if (f.link < 0 || f.link >= links) continue;
        int64_t offset = 0;
        for (int j = 0; j < f.link; ++j) offset += ov_pcm_total(vf, j);
        const int64_t length = ov_pcm_total(vf, f.link);
        const int64_t first = vf->pcmlengths[2 * f.link];
        auto at = [&](int64_t granule, int64_t otherwise) {
            return granule < 0 ? otherwise : offset + std::clamp<int64_t>(granule - first, 0, length);
        };
        UntrustedStretch s{at(f.from, offset), f.to == kToTimelineEnd ? ov_pcm_total(vf, -1) : at(f.to, offset + length)};
        // In order of start, merged where they touch.
        int k = count_;
        while (k > 0 && stretches_[k - 1].start > s.start) {
            stretches_[k] = stretches_[k - 1];
            --k;
        }
        stretches_[k] = s;
        ++count_;
    }
    int merged = 0;
    for (int i = 0; i < count_; ++i) {
        if (merged > 0 && stretches_[i].start <= stretches_[merged - 1].end + 1)
            stretches_[merged - 1].end = std::max(stretches_[merged - 1].end, stretches_[i].end);
        else
            stretches_[merged++] = stretches_[i];
    }
    count_ = merged;
}

int64_t UntrustedStretches::DecodeFrom(int64_t target, int64_t margin) const {
    int64_t from = target;
    for (int i = count_ - 1; i >= 0; --i)
        if (from >= stretches_[i].start - margin && from <= stretches_[i].end + margin)
            from = stretches_[i].start - margin;
    return from;
}

}  // namespace kdreader
