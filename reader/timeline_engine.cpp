// timeline_engine.cpp - see timeline_engine.h.
#include "reader/timeline_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/fault_guard.h"

namespace kdreader {
namespace {

// Bytes the engine asks the file for at a time.
constexpr long kReadBlock = 16384;

// A granule position beyond this is no position: 2^62 frames are millions
// of years at any rate, and sums of such positions must not overflow.
constexpr int64_t kMaxGranule = int64_t(1) << 62;

// Seek index slots per link: about one per page of the usual 4 KiB, within
// bounds that keep the index of a long link under a megabyte.
constexpr int64_t kBytesPerSlot = 4096;
constexpr std::size_t kMinSlots = 16;
constexpr std::size_t kMaxSlots = 32768;

// Room reserved for the packets of a page, and for copies of the packets
// that wait for their place (a page's worth, as at every link's start).
constexpr std::size_t kPacketsPerPage = 255;
constexpr std::size_t kCopyBytes = 16384;

// A seek this far ahead of where the engine stands reads on rather than
// walking the pages to find a later place to start from.
constexpr int64_t kReadOnFrames = 65536;

// The lacing values of a page: how many packets end on it, and whether the
// packet its last segment belongs to goes on to the next page.
int PacketEnds(const ogg_page& page) {
    const int segments = page.header[26];
    int ends = 0;
    for (int i = 0; i < segments; ++i) ends += page.header[27 + i] < 255;
    return ends;
}

bool EndsMidPacket(const ogg_page& page) {
    const int segments = page.header[26];
    return segments > 0 && page.header[27 + segments - 1] == 255;
}

int64_t Granule(const ogg_page& page) {
    const int64_t granule = ogg_page_granulepos(&page);
    return granule < -1 || granule > kMaxGranule ? -1 : granule;
}

}  // namespace

TimelineEngine::~TimelineEngine() { Detach(); }

bool TimelineEngine::Attach(OggVorbis_File* vf) {
    Detach();
    if (vf->seekable == 0 || vf->links <= 0 || vf->offsets == nullptr) return false;
    try {
        AttachLinks(vf);
    } catch (const std::bad_alloc&) {
        Detach();
        return false;
    }
    // libvorbisfile reads nothing more once the file is open (the engine
    // decodes), so the engine reads with its sync and stream states and a
    // reader holds one of each; ov_clear frees them.
    sync_ = &vf->oy;
    stream_ = &vf->os;
    streamReady_ = true;
    positioned_ = false;
    return true;
}

void TimelineEngine::AttachLinks(OggVorbis_File* vf) {
    vf_ = vf;
    links_.resize(static_cast<std::size_t>(vf->links));
    for (int i = 0; i < vf->links; ++i) {
        Link& link = links_[static_cast<std::size_t>(i)];
        link.begin = vf->offsets[i];
        // libvorbisfile records the last link as ending where the file's
        // last page begins; its data runs to the end of the file.
        link.end = i + 1 < vf->links ? vf->offsets[i + 1] : std::max<int64_t>(vf->end, vf->offsets[i + 1]);
        link.serial = vf->serialnos[i];
        link.info = &vf->vi[i];
        link.frames = std::max<int64_t>(ov_pcm_total(vf, i), 0);
        const int64_t slots = (link.end - link.begin) / kBytesPerSlot + static_cast<int64_t>(kMinSlots);
        link.index.Reserve(static_cast<std::size_t>(std::min<int64_t>(slots, kMaxSlots)));
    }
    // A page completes 255 packets at the most; more wait only on damaged
    // streams, and a page's data is more than the copies' room only where
    // a link starts with an unusually large page.
    placer_.Reserve(kPacketsPerPage);
    placed_.reserve(kPacketsPerPage);
    refs_.reserve(kPacketsPerPage);
    copies_.reserve(kPacketsPerPage);
    copyBytes_.reserve(kCopyBytes);
    pagePackets_.reserve(kPacketsPerPage);
    pageBlocks_.reserve(kPacketsPerPage);
}

void TimelineEngine::Detach() {
    // A decoder state that a fault interrupted may fault again as it is
    // freed; that is contained and ignored.
    TimelineEngine* self = this;
    auto free = [self]() { self->FreeLibraryStates(); };
    if (dspLink_ >= 0) kdplatform::RunGuarded(free);
    dspLink_ = -1;
    vf_ = nullptr;
    sync_ = nullptr;
    stream_ = nullptr;
    streamReady_ = false;
    links_ = std::vector<Link>();
    placer_.Release();
    placed_ = std::vector<PlacedPacket>();
    refs_ = std::vector<DataRef>();
    copies_ = std::vector<Copy>();
    copyBytes_ = std::vector<unsigned char>();
    pagePackets_ = std::vector<PacketData>();
    pageBlocks_ = std::vector<int>();
    positioned_ = false;
    hasChunk_ = false;
}

void TimelineEngine::FreeLibraryStates() {
    if (dspLink_ >= 0) {
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
    }
    dspLink_ = -1;
}

void TimelineEngine::Reset() {
    // A fault can leave the libraries' bookkeeping half-updated; freeing by
    // it may fault again, which is ignored (what it held is then lost).
    TimelineEngine* self = this;
    auto free = [self]() {
        self->FreeLibraryStates();
        ogg_stream_clear(self->stream_);
        ogg_sync_clear(self->sync_);
    };
    kdplatform::RunGuarded(free);
    std::memset(&dsp_, 0, sizeof dsp_);
    std::memset(&block_, 0, sizeof block_);
    dspLink_ = -1;
    positioned_ = false;
    hasChunk_ = false;
    ClearQueue();
    copies_.clear();
    copyBytes_.clear();
    // Fresh states in their place, which ov_clear frees in the end.
    ogg_sync_init(sync_);
    streamReady_ = ogg_stream_init(stream_, 0) == 0;
    if (!streamReady_) std::memset(stream_, 0, sizeof *stream_);
    // The file's error and end flags are cleared too: a fault inside a read
    // can leave them set.
    std::rewind(static_cast<std::FILE*>(vf_->datasource));
}

int TimelineEngine::LinkChannels(int link) const { return links_[static_cast<std::size_t>(link)].info->channels; }

long TimelineEngine::LinkRate(int link) const { return links_[static_cast<std::size_t>(link)].info->rate; }

// ---- seeking -------------------------------------------------------------------

bool TimelineEngine::Seek(int link, int64_t frame) {
    if (link < 0 || link >= links()) return false;
    Link& l = links_[static_cast<std::size_t>(link)];
    frame = std::max<int64_t>(frame, 0);
    // Whether the index knows the best place to start from; at the link's
    // start it always does.
    const bool known = frame == 0 || l.index.complete() || (l.index.last() != nullptr && l.index.last()->reach > frame);
    skipBefore_ = frame;
    if (positioned_ && link_ == link && nextFrame_ <= frame && (known || frame - nextFrame_ <= kReadOnFrames)) {
        // Reading on gets there from as close as a restart would.
        const SeekEntry* entry = l.index.Find(frame);
        if (entry == nullptr || entry->reach <= nextFrame_) return true;
    }
    if (!known && !Walk(link, frame)) return false;
    if (l.index.complete() && frame >= l.index.endReach()) {
        // Nothing of the link lies there: the rest of it is silence.
        positioned_ = true;
        link_ = link;
        linkDone_ = true;
        hasChunk_ = false;
        ClearQueue();
        nextFrame_ = frame;
        return true;
    }
    return Restart(link, l.index.Find(frame), Mode::Decode);
}

bool TimelineEngine::Walk(int link, int64_t frame) {
    Link& l = links_[static_cast<std::size_t>(link)];
    if (!Restart(link, l.index.last(), Mode::Walk)) return false;
    while (NextLinkPage(Mode::Walk)) {
        if (l.index.last() != nullptr && l.index.last()->reach > frame) break;
    }
    // The walk read on past where the decode must start.
    positioned_ = false;
    return true;
}

bool TimelineEngine::Restart(int link, const SeekEntry* entry, Mode mode) {
    positioned_ = false;
    hasChunk_ = false;
    ClearQueue();
    copies_.clear();
    copyBytes_.clear();
    if (sync_ == nullptr || !streamReady_) return false;
    const Link& l = links_[static_cast<std::size_t>(link)];
    const int64_t offset = entry != nullptr ? entry->offset : l.begin;
    if (vf_->callbacks.seek_func == nullptr || vf_->callbacks.seek_func(vf_->datasource, offset, SEEK_SET) != 0)
        return false;
    ogg_sync_reset(sync_);
    syncOffset_ = offset;
    ogg_stream_reset_serialno(stream_, static_cast<int>(l.serial));
    link_ = link;
    linkDone_ = false;
    afterEnd_ = false;
    haveLast_ = false;
    lastEndsMidPacket_ = false;
    coldDecoder_ = true;
    decoderBroken_ = false;
    if (mode == Mode::Decode) decoderBroken_ = !EnterDecoder(link);
    placer_.Start(l.frames);
    nextFrame_ = 0;
    if (entry != nullptr) {
        int block = 0;
        if (!Prime(*entry, mode, block)) return Restart(link, nullptr, mode);
        PacketPlacer::State state;
        state.length = l.frames;
        state.base = l.index.base;
        state.baseKnown = true;
        state.reach = entry->reach;
        state.anchored = true;
        state.anchorEnd = entry->anchorEnd;
        state.previousBlock = block;
        state.sinceLinkStart = entry->sinceLinkStart;
        placer_.Restore(state);
        nextFrame_ = entry->reach;
    }
    positioned_ = true;
    return true;
}

// The decoder, set up for `link` and without a previous packet.
bool TimelineEngine::EnterDecoder(int link) {
    if (dspLink_ == link) {
        vorbis_synthesis_restart(&dsp_);
        return true;
    }
    if (dspLink_ >= 0) {
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
        dspLink_ = -1;
    }
    if (vorbis_synthesis_init(&dsp_, links_[static_cast<std::size_t>(link)].info) != 0) {
        std::memset(&dsp_, 0, sizeof dsp_);
        return false;
    }
    vorbis_block_init(&dsp_, &block_);
    dspLink_ = link;
    return true;
}

// Reads page Q of a seek entry again: its unfinished packet becomes whole
// on the next page, and its last packet, decoded, warms the decoder up.
bool TimelineEngine::Prime(const SeekEntry& entry, Mode mode, int& block) {
    const Link& l = links_[static_cast<std::size_t>(link_)];
    ogg_page page;
    int64_t offset = 0;
    if (!NextPage(page, offset) || offset != entry.offset) return false;
    if (ogg_page_serialno(&page) != l.serial || ogg_stream_pagein(stream_, &page) != 0) return false;
    haveLast_ = true;
    lastPageNo_ = static_cast<uint32_t>(ogg_page_pageno(&page));
    lastGranule_ = ogg_page_granulepos(&page);
    lastEndsMidPacket_ = EndsMidPacket(page);
    ogg_packet last{};
    bool any = false;
    ogg_packet op;
    int result;
    while ((result = ogg_stream_packetout(stream_, &op)) != 0) {
        if (result < 0) continue;
        last = op;
        any = true;
    }
    if (!any) return false;
    const long size = vorbis_packet_blocksize(l.info, &last);
    if (size <= 0) return false;
    block = static_cast<int>(size);
    if (mode == Mode::Decode && !decoderBroken_) {
        last.granulepos = -1;
        last.e_o_s = 0;
        if (vorbis_synthesis(&block_, &last) == 0 && vorbis_synthesis_blockin(&dsp_, &block_) == 0) {
            vorbis_synthesis_read(&dsp_, vorbis_synthesis_pcmout(&dsp_, nullptr));
            coldDecoder_ = false;
        }
    }
    return true;
}

// ---- reading pages ------------------------------------------------------------------

bool TimelineEngine::ReadMore() {
    char* buffer = ogg_sync_buffer(sync_, kReadBlock);
    if (buffer == nullptr || vf_->callbacks.read_func == nullptr) return false;
    const size_t got = vf_->callbacks.read_func(buffer, 1, static_cast<size_t>(kReadBlock), vf_->datasource);
    if (got == 0) return false;  // the end of the file, or an error reading it
    ogg_sync_wrote(sync_, static_cast<long>(got));
    return true;
}

bool TimelineEngine::NextPage(ogg_page& page, int64_t& offset) {
    for (;;) {
        const long result = ogg_sync_pageseek(sync_, &page);
        if (result > 0) {
            offset = syncOffset_;
            syncOffset_ += result;
            return true;
        }
        if (result < 0) {
            syncOffset_ -= result;  // bytes that are no page
            continue;
        }
        if (!ReadMore()) return false;
    }
}

bool TimelineEngine::NextLinkPage(Mode mode) {
    Link& l = links_[static_cast<std::size_t>(link_)];
    for (;;) {
        ogg_page page;
        int64_t offset = 0;
        if (!NextPage(page, offset) || offset >= l.end) break;
        if (ogg_page_serialno(&page) != l.serial) continue;  // another stream's
        bool gap = false;
        if (afterEnd_) {
            if (ogg_page_bos(&page)) break;  // the stream begins again: the link ends
            gap = true;
            afterEnd_ = false;
        }
        const uint32_t pageNo = static_cast<uint32_t>(ogg_page_pageno(&page));
        const int64_t rawGranule = ogg_page_granulepos(&page);
        if (haveLast_ && pageNo == lastPageNo_ && rawGranule == lastGranule_) continue;  // written twice
        if (haveLast_ && pageNo != lastPageNo_ + 1) gap = true;
        if (ogg_stream_pagein(stream_, &page) != 0) continue;  // refused: as if missing
        // Whether the page's first packet began on the page before.
        const bool carried = haveLast_ && !gap && lastEndsMidPacket_;
        haveLast_ = true;
        lastPageNo_ = pageNo;
        lastGranule_ = rawGranule;
        lastEndsMidPacket_ = EndsMidPacket(page);

        pagePackets_.clear();
        pageBlocks_.clear();
        bool lastIsAudio = false;
        ogg_packet op;
        int result;
        while ((result = ogg_stream_packetout(stream_, &op)) != 0) {
            if (result < 0) {
                gap = true;  // libogg dropped what a missing page held
                continue;
            }
            const long size = vorbis_packet_blocksize(l.info, &op);
            lastIsAudio = size > 0;
            if (size <= 0) continue;  // a header or an empty packet: no audio
            pagePackets_.push_back({op.packet, op.bytes});
            pageBlocks_.push_back(static_cast<int>(size));
        }

        const uint64_t firstOfPage = placer_.state().sequence;
        PageOfPackets packets;
        packets.granule = Granule(page);
        packets.endOfStream = ogg_page_eos(&page) != 0;
        packets.gapBefore = gap;
        packets.blocks = pageBlocks_.data();
        packets.count = static_cast<int>(pageBlocks_.size());
        ClearQueue();
        placer_.AddPage(packets, placed_);
        if (packets.endOfStream) afterEnd_ = true;
        if (mode == Mode::Decode) {
            RememberWaiting(firstOfPage);
            QueuePlaced(firstOfPage, 0);
        }
        OfferBoundary(page, offset, carried, lastIsAudio);
        return true;
    }
    SettleLinkEnd(mode);
    return false;
}

// Packets of the page that still wait for their place are copied: the
// page's data goes with the next page.
void TimelineEngine::RememberWaiting(uint64_t firstOfPage) {
    const uint64_t from = std::max(placer_.WaitingFrom(), firstOfPage);
    for (uint64_t s = from; s < firstOfPage + pagePackets_.size(); ++s) {
        const PacketData& op = pagePackets_[static_cast<std::size_t>(s - firstOfPage)];
        const std::size_t at = copyBytes_.size();
        copyBytes_.insert(copyBytes_.end(), op.data, op.data + op.bytes);
        copies_.push_back({s, at, op.bytes});
    }
}

void TimelineEngine::QueuePlaced(uint64_t firstOfPage, std::size_t from) {
    std::size_t copy = 0;
    for (std::size_t i = from; i < placed_.size(); ++i) {
        PlacedPacket& p = placed_[i];
        DataRef ref{false, 0, 0};
        if (p.decode && p.sequence >= firstOfPage) {
            ref.at = static_cast<uint32_t>(p.sequence - firstOfPage);
            ref.bytes = pagePackets_[ref.at].bytes;
        } else if (p.decode) {
            while (copy < copies_.size() && copies_[copy].sequence < p.sequence) ++copy;
            if (copy < copies_.size() && copies_[copy].sequence == p.sequence) {
                ref.copied = true;
                ref.at = static_cast<uint32_t>(copies_[copy].at);
                ref.bytes = copies_[copy].bytes;
            } else {
                p.decode = false;  // not kept: cannot happen, but never decode garbage
            }
        }
        refs_.push_back(ref);
    }
}

void TimelineEngine::OfferBoundary(const ogg_page& page, int64_t offset, bool carried, bool lastIsAudio) {
    const PacketPlacer::State& state = placer_.state();
    if (!placer_.Settled() || !state.anchored || !lastIsAudio || ogg_page_eos(&page)) return;
    // Read afresh, the page gives its last packet as reading on did only
    // when that packet began on the page.
    const int ends = PacketEnds(page);
    if (!(ends >= 2 || (ends == 1 && !carried && !ogg_page_continued(&page)))) return;
    Link& l = links_[static_cast<std::size_t>(link_)];
    if (!l.index.baseKnown) {
        l.index.baseKnown = true;
        l.index.base = state.base;
    }
    l.index.Offer({offset, state.reach, state.anchorEnd, state.sinceLinkStart});
}

void TimelineEngine::SettleLinkEnd(Mode mode) {
    if (linkDone_) return;
    linkDone_ = true;
    const std::size_t from = placed_.size();
    placer_.End(placed_);
    if (mode == Mode::Decode) {
        pagePackets_.clear();
        QueuePlaced(placer_.state().sequence, from);
    } else {
        ClearQueue();
    }
    Link& l = links_[static_cast<std::size_t>(link_)];
    if (!l.index.complete()) l.index.Complete(placer_.state().reach);
}

// ---- decoding -----------------------------------------------------------------------

bool TimelineEngine::Peek(DecodedChunk& chunk) {
    if (!positioned_) return false;
    while (!hasChunk_) {
        if (DecodeQueued()) break;
        ClearQueue();
        DropResolvedCopies();
        if (linkDone_ || !NextLinkPage(Mode::Decode)) {
            if (queueNext_ < placed_.size()) continue;  // what the link's end placed
            return false;
        }
    }
    chunk = chunk_;
    return true;
}

void TimelineEngine::Consume(int32_t frames) {
    if (!hasChunk_) return;
    frames = std::min(frames, chunk_.frames);
    chunk_.start += frames;
    chunk_.frames -= frames;
    for (int c = 0; c < chunk_.channels; ++c) channelPointers_[c] += frames;
    nextFrame_ = chunk_.start;
    if (chunk_.frames == 0) {
        vorbis_synthesis_read(&dsp_, decodedFrames_);
        hasChunk_ = false;
    }
}

// Whether a placed packet delivers frames at or after the last seek's
// target.
bool TimelineEngine::Wanted(const PlacedPacket& p) const { return p.decode && p.to > p.from && p.to > skipBefore_; }

bool TimelineEngine::DecodeQueued() {
    while (queueNext_ < placed_.size()) {
        const PlacedPacket& p = placed_[queueNext_];
        const DataRef& ref = refs_[queueNext_];
        ++queueNext_;
        // Whatever comes of the packet, nothing before its frames can come
        // from the engine any more.
        if (p.decode) nextFrame_ = std::max(nextFrame_, p.to);
        if (!p.decode || decoderBroken_) {
            coldDecoder_ = true;  // the next packet overlaps nothing decoded
            continue;
        }
        if (queueNext_ < placed_.size() && !Wanted(p) && !Wanted(placed_[queueNext_])) {
            // Neither this packet's frames nor the next one's are wanted:
            // the next needs nothing of this one decoded. (Positions can
            // run back, so each packet's own frames are asked.)
            coldDecoder_ = true;
            continue;
        }
        if (p.restart || coldDecoder_) {
            vorbis_synthesis_restart(&dsp_);
            coldDecoder_ = false;
        }
        ogg_packet op{};
        op.packet = ref.copied ? copyBytes_.data() + ref.at : pagePackets_[ref.at].data;
        op.bytes = ref.bytes;
        op.granulepos = -1;  // the placer trims; the decoder must not
        op.packetno = static_cast<ogg_int64_t>(p.sequence);
        if (vorbis_synthesis(&block_, &op) != 0 || vorbis_synthesis_blockin(&dsp_, &block_) != 0) {
            // A packet the decoder refuses: the next has nothing to overlap.
            coldDecoder_ = true;
            continue;
        }
        float** pcm = nullptr;
        const int frames = vorbis_synthesis_pcmout(&dsp_, &pcm);
        const int64_t outputStart = p.end - p.frames;
        const int64_t to = std::min<int64_t>(p.to, outputStart + frames);
        if (to <= p.from) {
            vorbis_synthesis_read(&dsp_, frames);
            continue;
        }
        const int32_t skip = static_cast<int32_t>(p.from - outputStart);
        const int channels = dsp_.vi->channels;
        for (int c = 0; c < channels; ++c) channelPointers_[c] = pcm[c] + skip;
        decodedFrames_ = frames;
        nextFrame_ = p.from;  // the chunk's frames are still to come
        chunk_.link = link_;
        chunk_.start = p.from;
        chunk_.frames = static_cast<int32_t>(to - p.from);
        chunk_.channels = channels;
        chunk_.pcm = channelPointers_;
        hasChunk_ = true;
        return true;
    }
    return false;
}

void TimelineEngine::ClearQueue() {
    placed_.clear();
    refs_.clear();
    queueNext_ = 0;
}

void TimelineEngine::DropResolvedCopies() {
    if (copies_.empty()) return;
    const uint64_t waiting = placer_.WaitingFrom();
    std::size_t first = 0;
    while (first < copies_.size() && copies_[first].sequence < waiting) ++first;
    if (first == 0) return;
    if (first == copies_.size()) {
        copies_.clear();
        copyBytes_.clear();
        return;
    }
    const std::size_t from = copies_[first].at;
    copyBytes_.erase(copyBytes_.begin(), copyBytes_.begin() + static_cast<std::ptrdiff_t>(from));
    copies_.erase(copies_.begin(), copies_.begin() + static_cast<std::ptrdiff_t>(first));
    for (Copy& c : copies_) c.at -= from;
}

}  // namespace kdreader
