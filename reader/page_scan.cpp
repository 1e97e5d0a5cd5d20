// page_scan.cpp - see page_scan.h.
#include "reader/page_scan.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kdreader {
namespace {

// Most first audio pages fit in one or two reads.
constexpr long kReadSize = 4096;
// How far into a link the scan looks for its first granule position; a
// start damaged beyond this counts as damaged to the link's end.
constexpr int64_t kStartBudget = 512 * 1024;

}  // namespace

void UntrustedStretches::Find(OggVorbis_File* vf) {
    count_ = 0;
    if (vf->offsets == nullptr || vf->dataoffsets == nullptr || vf->pcmlengths == nullptr || vf->serialnos == nullptr)
        return;
    const long links = ov_streams(vf);
    const ov_callbacks& io = vf->callbacks;
    if (io.seek_func == nullptr || io.tell_func == nullptr) return;
    // The decoder reads on from where it left the stream.
    const long resume = io.tell_func(vf->datasource);
    const int64_t contradiction = FirstContradiction(vf);
    int64_t contradictionFrom = 0;  // the start of the link it lies in
    int64_t linkStart = 0;
    for (long link = 0; link < links; ++link) {
        const int64_t length = ov_pcm_total(vf, static_cast<int>(link));
        if (link > 0 && vf->offsets[link] <= contradiction) contradictionFrom = linkStart;
        const int64_t end = FirstGood(vf, static_cast<int>(link));
        if (end != 0) {
            const int64_t to =
                end < 0 ? length : std::clamp<int64_t>(end - vf->pcmlengths[2 * link], 0, length);
            Add(UntrustedStretch{linkStart, linkStart + to});
        }
        linkStart += length;
    }
    if (contradiction >= 0) Add(UntrustedStretch{contradictionFrom, linkStart});
    ReleaseBuffers();
    io.seek_func(vf->datasource, resume, SEEK_SET);
}

UntrustedStretches::~UntrustedStretches() { ReleaseBuffers(); }

void UntrustedStretches::ReleaseBuffers() {
    ogg_sync_clear(&sync_);  // and zeroed again, ready for the next scan
    std::vector<unsigned char>().swap(window_);
}

int64_t UntrustedStretches::FirstGood(OggVorbis_File* vf, int link) {
    const ov_callbacks& io = vf->callbacks;
    ogg_sync_reset(&sync_);
    // From the link's first audio page: a gap between the headers and it
    // is a stream cut from a longer one, which the decoder places right.
    const int64_t linkStart = vf->dataoffsets[link];
    if (io.seek_func(vf->datasource, linkStart, SEEK_SET) != 0) return -1;
    const int64_t linkEnd = vf->offsets[link + 1];
    const int serial = static_cast<int>(vf->serialnos[link]);
    int64_t read = 0;
    bool first = true;
    bool damaged = false;
    long lastPage = 0;
    for (;;) {
        ogg_page page;
        const int got = ogg_sync_pageout(&sync_, &page);
        if (got < 0) continue;  // bytes skipped: the page numbers show the hole
        if (got == 0) {
            const int64_t left = std::min<int64_t>(linkEnd - linkStart, kStartBudget) - read;
            if (left <= 0) return -1;
            const long want = static_cast<long>(std::min<int64_t>(left, kReadSize));
            char* buffer = ogg_sync_buffer(&sync_, want);
            if (buffer == nullptr) return -1;
            const std::size_t bytes = io.read_func(buffer, 1, static_cast<std::size_t>(want), vf->datasource);
            if (bytes == 0) return -1;
            ogg_sync_wrote(&sync_, static_cast<long>(bytes));
            read += static_cast<int64_t>(bytes);
            continue;
        }
        if (ogg_page_serialno(&page) != serial) continue;
        const long pageNumber = ogg_page_pageno(&page);
        const int64_t granule = ogg_page_granulepos(&page);
        if (!first && pageNumber != lastPage + 1) damaged = true;  // a page is missing
        if (granule == -1 && ogg_page_packets(&page) > 0) damaged = true;  // packets end, unplaced
        first = false;
        lastPage = pageNumber;
        // The first page that carries a position ends the start.
        if (granule >= 0) return damaged ? granule : 0;
    }
}

namespace {

// What the walk knows of one logical stream.
struct StreamState {
    uint32_t serial;
    uint32_t page;    // sequence number of its last page
    int64_t granule;  // its last granule position, -1 before the first
    bool ended;
};

constexpr int kMaxStreams = 64;
constexpr std::size_t kHeaderBytes = 27;
// The largest page: its header, 255 lacing values of 255 bytes each.
constexpr std::size_t kMaxPage = kHeaderBytes + 255 + 255 * 255;
constexpr std::size_t kBlock = 64 * 1024;

// Where the capture pattern of a page first appears in `bytes`, or
// `size` when it does not.
std::size_t FindCapture(const unsigned char* bytes, std::size_t size) {
    if (size < 4) return size;
    const unsigned char* at = bytes;
    const unsigned char* last = bytes + size - 4;
    while (at <= last) {
        at = static_cast<const unsigned char*>(std::memchr(at, 'O', static_cast<std::size_t>(last - at) + 1));
        if (at == nullptr) return size;
        if (std::memcmp(at, "OggS", 4) == 0) return static_cast<std::size_t>(at - bytes);
        ++at;
    }
    return size;
}

// Whether the page's checksum holds, as libogg checks it before handing
// the page to the decoder. The page's bytes are restored afterwards.
bool ChecksumHolds(ogg_page& page) {
    unsigned char stored[4];
    std::memcpy(stored, page.header + 22, 4);
    ogg_page_checksum_set(&page);
    const bool holds = std::memcmp(stored, page.header + 22, 4) == 0;
    std::memcpy(page.header + 22, stored, 4);
    return holds;
}

// The file's bytes from an offset on, a block at a time, so that the walk
// costs about one read of the file and no seek per page.
class ByteWindow {
public:
    // Reads into `bytes`, which it sizes to a block and the largest page.
    ByteWindow(const ov_callbacks& io, void* source, int64_t offset, std::vector<unsigned char>& bytes)
        : io_(io), source_(source), bytes_(bytes), base_(offset) {
        bytes_.resize(kBlock + kMaxPage);
        ended_ = io_.seek_func(source_, offset, SEEK_SET) != 0;
    }

    // At least `count` bytes from the current position, false when the
    // file ends before them.
    bool Have(std::size_t count) {
        if (size_ - at_ >= count) return true;
        std::memmove(bytes_.data(), bytes_.data() + at_, size_ - at_);
        base_ += static_cast<int64_t>(at_);
        size_ -= at_;
        at_ = 0;
        while (size_ < count && !ended_) {
            const std::size_t got = io_.read_func(bytes_.data() + size_, 1, bytes_.size() - size_, source_);
            ended_ = got == 0;
            size_ += got;
        }
        return size_ >= count;
    }
    unsigned char* Here() { return bytes_.data() + at_; }
    std::size_t Available() const { return size_ - at_; }
    int64_t Offset() const { return base_ + static_cast<int64_t>(at_); }
    void Skip(std::size_t count) { at_ += count; }

private:
    const ov_callbacks& io_;
    void* source_;
    std::vector<unsigned char>& bytes_;
    int64_t base_;
    std::size_t at_ = 0;
    std::size_t size_ = 0;
    bool ended_ = false;
};

}  // namespace

int64_t UntrustedStretches::FirstContradiction(OggVorbis_File* vf) {
    ByteWindow file(vf->callbacks, vf->datasource, vf->offsets[0], window_);
    StreamState streams[kMaxStreams];
    int count = 0;
    bool first = true;
    for (;;) {
        if (!file.Have(kHeaderBytes)) return -1;  // the end of the file
        if (std::memcmp(file.Here(), "OggS", 4) != 0) {
            // Bytes that are no page. Before the first page (a tag block,
            // say) the decoder skips them and so does the walk; between
            // pages they are damage, and what the decoder finds in them
            // is not known without its framing.
            if (!first) return file.Offset();
            const std::size_t capture = FindCapture(file.Here(), file.Available());
            file.Skip(capture < file.Available() ? capture : file.Available() - 3);
            continue;
        }
        const int64_t offset = file.Offset();
        const std::size_t segments = file.Here()[26];
        const std::size_t headerBytes = kHeaderBytes + segments;
        if (!file.Have(headerBytes)) return -1;  // cut off by the end of the file
        std::size_t size = headerBytes;
        for (std::size_t i = 0; i < segments; ++i) size += file.Here()[kHeaderBytes + i];
        if (!file.Have(size)) return -1;
        ogg_page og{file.Here(), static_cast<long>(headerBytes), file.Here() + headerBytes,
                    static_cast<long>(size - headerBytes)};
        const bool begins = ogg_page_bos(&og) != 0;
        const bool ends = ogg_page_eos(&og) != 0;
        const int64_t granule = ogg_page_granulepos(&og);
        const uint32_t serial = static_cast<uint32_t>(ogg_page_serialno(&og));
        const uint32_t page = static_cast<uint32_t>(ogg_page_pageno(&og));
        StreamState* stream = nullptr;
        for (int i = 0; i < count; ++i)
            if (streams[i].serial == serial) stream = &streams[i];
        // The walk follows the pages' own lengths, libogg its checksums: a
        // page whose checksum fails is dropped and the search goes on
        // inside it. Where that could matter (the pages that begin or end
        // a stream or carry its headers, and pages with a capture pattern
        // inside) the checksum is checked, and a failure counts as a
        // contradiction.
        const bool verify = begins || ends || stream == nullptr || stream->granule <= 0 ||
                            FindCapture(og.header + 1, size - 1) < size - 1;
        if (ogg_page_version(&og) != 0 || (verify && !ChecksumHolds(og))) return offset;
        if (begins) {
            if (stream != nullptr || page != 0 || count == kMaxStreams) return offset;  // begins again
            streams[count++] = StreamState{serial, 0, -1, ends};
        } else {
            if (stream == nullptr || stream->ended) return offset;  // never began, or ended
            // A later page number is a hole, which Read handles; the same
            // or an earlier one is a page repeated or out of order.
            if (page <= stream->page) return offset;
            if (granule != -1 && granule < stream->granule) return offset;  // runs backwards
            stream->page = page;
            if (granule != -1) stream->granule = granule;
            stream->ended = ends;
        }
        file.Skip(size);
        first = false;
    }
}

void UntrustedStretches::Add(UntrustedStretch stretch) {
    if (count_ == kCapacity) {
        // Out of room: the last stretch grows to cover this one too.
        stretches_[kCapacity - 1].end = std::max(stretches_[kCapacity - 1].end, stretch.end);
        return;
    }
    stretches_[count_++] = stretch;
}

int64_t UntrustedStretches::DecodeFrom(int64_t target, int64_t margin) const {
    int64_t from = target;
    for (int i = count_ - 1; i >= 0; --i)
        if (from >= stretches_[i].start - margin && from <= stretches_[i].end + margin)
            from = stretches_[i].start - margin;
    return from;
}

}  // namespace kdreader
