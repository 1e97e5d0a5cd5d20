// reader_fuzz.cpp - any file through the reader, driven as a host drives it.
//
// Each input is written to a file and run through one reader: probe, open,
// information, the first tag query, reads at several positions and sizes
// (sequential, middle, end, past the end, negative, less than a frame),
// every tag query again, a second open of the same file, close. Besides
// crashes and sanitizer reports, the target checks what a host relies on:
// results within the contract, records filled as specified, not one byte
// written past the count a call was given, and (where the build counts
// allocations) no memory left behind, beyond what the system's decoder
// library itself loses on the same file in a build that links it. That
// count replaces LeakSanitizer's: run the engine with -detect_leaks=0,
// since LeakSanitizer cannot tell the system library's losses from the
// module's. And one timeline: a read that seeks never delivers at one
// position the frames a sequential read delivered at another.
//
// An input that starts with "KDDR" is a recipe instead (support/
// damage_recipe.h): a generated file and the damage done to it, whose
// truth is known. The damaged file goes through the same host calls, and
// then through the truth oracle: every frame of its decode that is not
// silence is the undamaged decode's frame at the same position, outside a
// margin after each damaged stretch, and every window gives the whole
// decode's frames (oggsynth::Judge). The mutator keeps a recipe a recipe,
// so that the fuzzer searches for damage that moves audio.
//
// The mutator re-seals the Ogg pages after most mutations, so that damage
// reaches the decoder instead of stopping at libogg's page checksum.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "damage.h"
#include "ogg_pages.h"
#include "oggsynth.h"
#include "support/damage_recipe.h"
#include "support/fuzz_support.h"

namespace {

// The truth oracle's findings end the run unless KDFUZZ_TRUTH=0 turns it
// off (to look for other faults in a reader that fails it).
constexpr bool kTruthEnforcedByDefault = true;

constexpr uint8_t kCanary = 0xA5;
constexpr std::size_t kCanaryBytes = 64;
constexpr int kMaxExtraTags = 4096;

// A host buffer with a guard zone behind it.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t bytes) : bytes_(bytes), storage_(bytes + kCanaryBytes, kCanary) {}
    void* data() { return storage_.data(); }
    const uint8_t* bytes() const { return storage_.data(); }
    bool GuardIntact() const {
        for (std::size_t i = bytes_; i < storage_.size(); ++i)
            if (storage_[i] != kCanary) return false;
        return true;
    }
    bool Untouched() const {
        for (uint8_t b : storage_)
            if (b != kCanary) return false;
        return true;
    }

private:
    std::size_t bytes_;
    std::vector<uint8_t> storage_;
};

uint64_t Hash(const uint8_t* data, std::size_t size) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

bool IsZeroFrom(const char* field, std::size_t fieldSize) {
    std::size_t length = strnlen(field, fieldSize);
    if (length == fieldSize) return false;  // no terminator
    for (std::size_t i = length; i < fieldSize; ++i)
        if (field[i] != 0) return false;
    return true;
}

bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        if (x != *b) return false;
    }
    return *a == *b;
}

void CheckInfo(IKDBasicAudioReaderW* reader, AudioReaderInfo* out) {
    AudioReaderInfo info;
    std::memset(&info, 0xCC, sizeof info);
    KD_FUZZ_EXPECT(reader->GetInfo(&info) == S_OK);
    KD_FUZZ_EXPECT(info.size == KD_AUDIO_READER_INFO_SIZE);
    KD_FUZZ_EXPECT(info.formatCode == KD_AUDIO_READER_FORMAT_CODE && info.kindCode == KD_AUDIO_READER_KIND_CODE);
    const WAVEFORMATEX& w = info.waveFormat;
    KD_FUZZ_EXPECT(w.wFormatTag == WAVE_FORMAT_PCM && w.wBitsPerSample == 16 && w.cbSize == 0);
    KD_FUZZ_EXPECT(w.nChannels >= 1 && w.nBlockAlign == w.nChannels * 2);
    KD_FUZZ_EXPECT(w.nAvgBytesPerSec == w.nBlockAlign * w.nSamplesPerSec);
    KD_FUZZ_EXPECT(info.totalFrames >= 0);
    KD_FUZZ_EXPECT(info.formatBlockCount == 1 && info.formatBlockSize == sizeof(WAVEFORMATEX));
    KD_FUZZ_EXPECT(info.formatBlock != nullptr && std::memcmp(info.formatBlock, &w, sizeof w) == 0);
    KD_FUZZ_EXPECT(strnlen(info.description, sizeof info.description) < sizeof info.description);
    *out = info;
}

// One Read through a guarded buffer: the contract's result, and nothing
// written past the count.
void CheckedRead(IKDBasicAudioReaderW* reader, int64_t start, int32_t bytes) {
    GuardedBuffer buffer(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    KD_FUZZ_EXPECT(reader->Read(start, buffer.data(), bytes) == S_OK);
    KD_FUZZ_EXPECT(bytes > 0 ? buffer.GuardIntact() : buffer.Untouched());
}

void Reads(IKDBasicAudioReaderW* reader, const AudioReaderInfo& info, uint64_t hash) {
    const int64_t total = info.totalFrames;
    const int32_t frameBytes = info.waveFormat.nBlockAlign;
    // Sequential from the start, as a player streams.
    for (int i = 0; i < 4; ++i) CheckedRead(reader, int64_t{i} * (4096 / frameBytes), 4096 / frameBytes * frameBytes);
    // One long read from the start.
    CheckedRead(reader, 0, 256 * 1024 / frameBytes * frameBytes);
    // The end itself right after a read elsewhere, so that a read there
    // seeks.
    const int64_t starts[] = {
        total / 2,
        total,
        total > 0 ? total - 1 : 0,
        total > INT64_MAX - 12345 ? INT64_MAX : total + 12345,
        -1,
        INT64_MAX,
        INT64_MIN,
        total > 0 ? static_cast<int64_t>(hash % static_cast<uint64_t>(total)) : 0,
    };
    for (int64_t start : starts) CheckedRead(reader, start, 16 * frameBytes);
    // Sizes that are not whole frames, or not positive.
    const int32_t sizes[] = {1, frameBytes - 1, 3 * frameBytes + 1, -5, INT32_MIN};
    for (int32_t bytes : sizes)
        if (bytes != 0) CheckedRead(reader, total / 3, bytes);
    // The fixed answers without a buffer or a count.
    char one[2];
    KD_FUZZ_EXPECT(reader->Read(0, nullptr, 4096) == E_FAIL);
    KD_FUZZ_EXPECT(reader->Read(0, one, 0) == E_FAIL);
}

// Whether the decoder library places its own frames consistently around
// `start` on this input: its seeks to there (both kinds the reader uses),
// each chunk placed where ov_pcm_tell says it lies, give the frames its
// decode from the start places at the same positions. Where they do not,
// the library's count is broken on this input (damaged packets it counts
// on one path and not on the other, or reports that run backwards, as in a
// stream that holds the same pages twice), and no placement by its reports
// can hold. Only for files whose links share one channel count.
bool LibraryPlacesConsistently(const std::string& path, int64_t start) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return true;
    const int channels = ov_info(&vf, 0)->channels;
    for (int link = 1; link < ov_streams(&vf); ++link)
        if (ov_info(&vf, link)->channels != channels) {
            ov_clear(&vf);
            return true;
        }
    const int64_t frameBytes = channels * 2;
    const int64_t span = 16384;
    // Decodes on from where the decoder stands, placing each chunk by its
    // report, and keeps the frames placed at [start, start + span). True
    // when the reports contradict themselves or the length (a chunk placed
    // before the previous one's end, or past the end of the stream), or a
    // decode error stops the decode: a host's reads go on past it by
    // seeking, into audio the library's count has not placed.
    const int64_t total = ov_pcm_total(&vf, -1);
    auto place = [&](std::vector<uint8_t>& out) {
        out.assign(static_cast<std::size_t>(span * frameBytes), kCanary);
        char chunk[8192];
        int link;
        int64_t end = -1;
        for (;;) {
            const long n = ov_read(&vf, chunk, sizeof chunk, 0, 2, 1, &link);
            if (n == OV_HOLE) continue;
            if (n < 0) return true;  // a decode error: nothing places what follows
            if (n == 0) break;
            const int64_t frames = n / frameBytes;
            const int64_t first = ov_pcm_tell(&vf) - frames;
            if (first < end || first + frames > total) return true;
            end = first + frames;
            for (int64_t i = 0; i < frames; ++i)
                if (first + i >= start && first + i < start + span)
                    std::memcpy(out.data() + (first + i - start) * frameBytes, chunk + i * frameBytes,
                                static_cast<std::size_t>(frameBytes));
            if (first >= start + span) break;
        }
        return false;
    };
    std::vector<uint8_t> sequential, seeked;
    ov_raw_seek(&vf, 0);
    if (place(sequential)) {
        ov_clear(&vf);
        return false;
    }
    bool consistent = true;
    for (int page = 0; page < 2 && consistent; ++page) {
        if ((page ? ov_pcm_seek_page(&vf, start) : ov_pcm_seek(&vf, start)) != 0) continue;
        if (ov_pcm_tell(&vf) > start) continue;
        if (place(seeked)) consistent = false;
        for (int64_t i = 0; i < span && consistent; ++i) {
            const uint8_t* a = seeked.data() + i * frameBytes;
            const uint8_t* b = sequential.data() + i * frameBytes;
            bool both = false;
            for (int64_t k = 0; k < frameBytes; ++k) both |= a[k] != kCanary;
            bool other = false;
            for (int64_t k = 0; k < frameBytes; ++k) other |= b[k] != kCanary;
            // Other frames at the same position, or frames where the decode
            // from the start ended before reaching them.
            if (both && (!other || std::memcmp(a, b, static_cast<std::size_t>(frameBytes)) != 0)) consistent = false;
        }
    }
    ov_clear(&vf);
    return consistent;
}

// The timeline: a sequential decode of the start of the file, in a host's
// chunks, against reads at a few seeded positions, which seek. A frame
// delivered at the wrong position is the fault looked for: where a window
// differs from the sequential decode, its frames must not be the
// sequential decode's frames from another position. (Frames a read did not
// deliver keep the canary and are left out. Damaged packets can decode to
// other samples after a seek than when read on to, since the decoder laps
// each block with whatever it decoded before; such frames differ in
// content, not in position, and pass.)
void TimelineAgrees(IKDBasicAudioReaderW* reader, const AudioReaderInfo& info, uint64_t hash, const std::string& path) {
    const int64_t frameBytes = info.waveFormat.nBlockAlign;
    // A megabyte of PCM: the start of the file, enough for the windows and
    // quick enough for the instrumented build.
    const int64_t frames = std::min<int64_t>(info.totalFrames, (1 << 20) / frameBytes);
    if (frames <= 0) return;
    const int64_t chunk = std::max<int64_t>(4096 / frameBytes, 1);
    std::vector<uint8_t> timeline(static_cast<std::size_t>(frames * frameBytes), kCanary);
    for (int64_t at = 0; at < frames; at += chunk) {
        const int64_t n = std::min(chunk, frames - at);
        KD_FUZZ_EXPECT(reader->Read(at, timeline.data() + at * frameBytes, static_cast<int32_t>(n * frameBytes)) ==
                       S_OK);
    }
    auto delivered = [frameBytes](const uint8_t* frame) {
        for (int64_t i = 0; i < frameBytes; ++i)
            if (frame[i] != kCanary) return true;
        return false;
    };
    // A run of this many frames, not all silent, identifies a position.
    constexpr int64_t kRun = 64;
    constexpr int64_t kFarthest = 16384;
    uint64_t seed = hash;
    for (int window = 0; window < 4; ++window) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const int64_t start = static_cast<int64_t>((seed >> 16) % static_cast<uint64_t>(frames));
        const int64_t n = std::min<int64_t>(1 + static_cast<int64_t>((seed >> 40) % 8192), frames - start);
        GuardedBuffer buffer(static_cast<std::size_t>(n * frameBytes));
        KD_FUZZ_EXPECT(reader->Read(start, buffer.data(), static_cast<int32_t>(n * frameBytes)) == S_OK);
        KD_FUZZ_EXPECT(buffer.GuardIntact());
        int64_t differs = -1;
        for (int64_t i = 0; i < n && differs < 0; ++i) {
            const uint8_t* got = buffer.bytes() + i * frameBytes;
            const uint8_t* want = timeline.data() + (start + i) * frameBytes;
            if (delivered(got) && delivered(want) && std::memcmp(got, want, static_cast<std::size_t>(frameBytes)) != 0)
                differs = i;
        }
        if (differs < 0 || differs + kRun > n) continue;
        const uint8_t* run = buffer.bytes() + differs * frameBytes;
        const std::size_t runBytes = static_cast<std::size_t>(kRun * frameBytes);
        bool silent = true;
        for (std::size_t i = 0; i < runBytes && silent; ++i) silent = run[i] == 0;
        bool whole = true;
        for (int64_t i = 0; i < kRun && whole; ++i) whole = delivered(run + i * frameBytes);
        if (silent || !whole) continue;
        const int64_t at = start + differs;
        for (int64_t d = -std::min(kFarthest, at); at + d + kRun <= frames && d <= kFarthest; ++d) {
            if (d == 0 || std::memcmp(run, timeline.data() + (at + d) * frameBytes, runBytes) != 0) continue;
            if (!LibraryPlacesConsistently(path, start)) break;
            std::fprintf(stderr,
                         "kdfuzz: a read from %lld delivers at %lld the frames the sequential decode has at %lld\n",
                         static_cast<long long>(start), static_cast<long long>(at), static_cast<long long>(at + d));
            KD_FUZZ_EXPECT(d == 0);
        }
    }
}

// What the tag queries answered, for comparing two rounds of them.
struct TagAnswers {
    std::vector<std::vector<uint8_t>> texts;
    std::vector<ExtraTag> extras;
    bool operator==(const TagAnswers& other) const {
        if (texts != other.texts || extras.size() != other.extras.size()) return false;
        for (std::size_t i = 0; i < extras.size(); ++i)
            if (std::memcmp(&extras[i], &other.extras[i], sizeof(ExtraTag)) != 0) return false;
        return true;
    }
};

HRESULT Query(IKDClientServerExchange2* exchange, uint32_t item, ValueReply* reply, uint32_t flags) {
    ValueRequest request = {};
    request.size = sizeof request;
    return exchange->QueryValue(KD_GUID_TagQueryGroup, item, &request, reply, flags);
}

std::vector<uint8_t> QueryText(IKDClientServerExchange2* exchange, uint32_t item) {
    ValueReply reply = {};
    reply.size = sizeof reply;
    reply.item = item;
    reply.valueType = KD_VALUE_TYPE_WIDE_TEXT;
    HRESULT hr = Query(exchange, item, &reply, KD_QUERY_FLAG_SIZE);
    if (hr == E_NOTIMPL) return {};  // tag queries not served by this build
    KD_FUZZ_EXPECT(hr == S_OK);
    const uint32_t size = reply.bufferSize;
    // At most 255 UTF-16 units from a comment of under 256 bytes, and the NUL.
    KD_FUZZ_EXPECT(size >= 2 && size % 2 == 0 && size <= 512);

    // Too small a buffer is refused without a byte written.
    GuardedBuffer small(size - 2);
    reply.buffer = small.data();
    reply.bufferSize = size - 2;
    KD_FUZZ_EXPECT(Query(exchange, item, &reply, 0) == E_INVALIDARG);
    KD_FUZZ_EXPECT(small.Untouched());

    GuardedBuffer text(size);
    reply.buffer = text.data();
    reply.bufferSize = size;
    KD_FUZZ_EXPECT(Query(exchange, item, &reply, 0) == S_OK);
    KD_FUZZ_EXPECT(text.GuardIntact());
    KD_FUZZ_EXPECT(text.bytes()[size - 2] == 0 && text.bytes()[size - 1] == 0);
    return std::vector<uint8_t>(text.bytes(), text.bytes() + size);
}

// Answers one tag-entry item; false at the end of the enumeration.
bool QueryExtra(IKDClientServerExchange2* exchange, uint32_t item, ExtraTag* entry) {
    ValueReply reply = {};
    reply.size = sizeof reply;
    HRESULT hr = Query(exchange, item, &reply, KD_QUERY_FLAG_SIZE);
    if (hr == E_NOTIMPL || hr == S_FALSE) return false;
    KD_FUZZ_EXPECT(hr == S_OK);
    KD_FUZZ_EXPECT(reply.valueType == KD_VALUE_TYPE_EXTRA_TAG && reply.bufferSize == sizeof(ExtraTag));
    // The data query repeats the item at the same cursor (165), so that a
    // 4097 does not move it twice.
    GuardedBuffer buffer(sizeof(ExtraTag));
    reply.buffer = buffer.data();
    KD_FUZZ_EXPECT(Query(exchange, KD_ITEM_EXTRA_TAG_CURRENT, &reply, 0) == S_OK);
    KD_FUZZ_EXPECT(buffer.GuardIntact());
    std::memcpy(entry, buffer.bytes(), sizeof(ExtraTag));
    KD_FUZZ_EXPECT(IsZeroFrom(entry->name, sizeof entry->name) && IsZeroFrom(entry->value, sizeof entry->value));
    for (const char* named : {"ARTIST", "ALBUM", "TITLE", "METADATA_BLOCK_PICTURE"})
        KD_FUZZ_EXPECT(!EqualsIgnoringCase(entry->name, named));
    return true;
}

TagAnswers TagQueries(IKDClientServerExchange2* exchange) {
    TagAnswers answers;
    for (uint32_t item : {KD_ITEM_ALBUM, KD_ITEM_ARTIST, KD_ITEM_TITLE})
        answers.texts.push_back(QueryText(exchange, item));
    ExtraTag entry;
    uint32_t item = KD_ITEM_EXTRA_TAG_FIRST;
    while (static_cast<int>(answers.extras.size()) < kMaxExtraTags && QueryExtra(exchange, item, &entry)) {
        answers.extras.push_back(entry);
        item = KD_ITEM_EXTRA_TAG_NEXT;
    }
    return answers;
}

// The whole sequence of host calls on one file. Returns the number of
// opens that failed. A recipe's file leaves the timeline to the truth
// oracle, whose windows check more than TimelineAgrees does.
int RunReader(const kdplatform::WideString& path, const std::string& file, uint64_t hash, bool recipe = false) {
    hostkit::Ref<IKDBasicAudioReaderW> reader = kdfuzz::SharedModule().CreateReader();
    KD_FUZZ_EXPECT(reader);
    hostkit::Ref<IKDClientServerExchange2> exchange;
    KD_FUZZ_EXPECT(reader->QueryInterface(IID_IKDClientServerExchange2, exchange.Out()) == S_OK);

    const HRESULT probe = reader->CanOpenW(path.c_str());
    KD_FUZZ_EXPECT(probe == S_OK || probe == S_FALSE);
    const HRESULT opened = reader->OpenW(path.c_str(), 0, 0, 0);
    KD_FUZZ_EXPECT(opened == S_OK || opened == E_FAIL);
    KD_FUZZ_EXPECT((probe == S_OK) == (opened == S_OK));
    if (opened != S_OK) {
        char buffer[16];
        KD_FUZZ_EXPECT(reader->Read(0, buffer, sizeof buffer) == E_FAIL);
        return 2;
    }

    AudioReaderInfo info;
    CheckInfo(reader.Get(), &info);
    const TagAnswers first = TagQueries(exchange.Get());
    Reads(reader.Get(), info, hash);
    if (!recipe) TimelineAgrees(reader.Get(), info, hash, file);
    // Decoding does not disturb the tags collected at the first query.
    KD_FUZZ_EXPECT(TagQueries(exchange.Get()) == first);

    // Opening the file again over the open one gives the same stream.
    KD_FUZZ_EXPECT(reader->OpenW(path.c_str(), 0, 0, 0) == S_OK);
    AudioReaderInfo again;
    CheckInfo(reader.Get(), &again);
    KD_FUZZ_EXPECT(again.totalFrames == info.totalFrames && again.bitrateKbit == info.bitrateKbit);
    KD_FUZZ_EXPECT(std::memcmp(&again.waveFormat, &info.waveFormat, sizeof info.waveFormat) == 0);
    KD_FUZZ_EXPECT(TagQueries(exchange.Get()) == first);
    const int32_t frameBytes = info.waveFormat.nBlockAlign;
    CheckedRead(reader.Get(), info.totalFrames / 4, 8192 / frameBytes * frameBytes);

    KD_FUZZ_EXPECT(reader->Close() == S_OK);
    char buffer[16];
    KD_FUZZ_EXPECT(reader->Read(0, buffer, sizeof buffer) == E_FAIL);
    AudioReaderInfo closed;
    CheckInfo(reader.Get(), &closed);  // still the last file's record
    KD_FUZZ_EXPECT(closed.totalFrames == info.totalFrames);
    return 0;
}

bool TruthEnforced() {
    static const bool enforced = [] {
        const char* value = std::getenv("KDFUZZ_TRUTH");
        return value != nullptr && *value != '\0' ? std::strcmp(value, "0") != 0 : kTruthEnforcedByDefault;
    }();
    return enforced;
}

// The truth oracle on a recipe's damaged file (already the input file).
// `asItIs`: the row found nothing to damage, and the file is undamaged.
void TruthHolds(const kdplatform::WideString& path, const kdfuzz::Recipe& recipe, const kdfuzz::Undamaged& undamaged,
                const oggsynth::Damaged& damaged, bool asItIs, uint64_t hash) {
    auto finding = [&](const std::string& what) {
        if (!TruthEnforced()) return;
        std::fprintf(stderr, "kdfuzz: %s (%s): %s\n", kdfuzz::DescribeRecipe(recipe).c_str(),
                     asItIs ? "nothing to damage: the file as it is" : oggsynth::Describe(damaged).c_str(),
                     what.c_str());
        kdfuzz::Fail(__FILE__, __LINE__, "the decode keeps the truth of the damaged file");
    };
    hostkit::Ref<IKDBasicAudioReaderW> reader = kdfuzz::SharedModule().CreateReader();
    KD_FUZZ_EXPECT(reader);
    // Only the audio pages are damaged: the headers are whole.
    if (reader->OpenW(path.c_str(), 0, 0, 0) != S_OK) return finding("the damaged file does not open");
    AudioReaderInfo info;
    CheckInfo(reader.Get(), &info);
    const int fb = 2 * undamaged.channels;
    if (info.waveFormat.nBlockAlign != fb) return finding("the damaged file has another layout");
    const int64_t expectedLength = static_cast<int64_t>(undamaged.pcm.size()) / fb + damaged.shiftBy;
    const int64_t frames = std::min(info.totalFrames, expectedLength);
    if (frames <= 0) return;
    std::vector<uint8_t> decode(static_cast<std::size_t>(frames * fb), 0);
    const int64_t chunk = 4096 / fb;
    for (int64_t at = 0; at < frames; at += chunk) {
        const int64_t n = std::min(chunk, frames - at);
        KD_FUZZ_EXPECT(reader->Read(at, decode.data() + at * fb, static_cast<int32_t>(n * fb)) == S_OK);
    }
    const oggsynth::Verdict verdict = oggsynth::Judge(decode, undamaged.pcm, fb, damaged, undamaged.margin);
    if (verdict.wrong.frames != 0)
        finding("(a) " + std::to_string(verdict.wrong.frames) + " frames are not silence and not the undamaged " +
                "decode's, the first at frame " + std::to_string(verdict.wrong.first) + ": " +
                oggsynth::FrameText(decode, fb, verdict.wrong.first) + " for " +
                oggsynth::FrameText(verdict.expected, fb, verdict.wrong.first));
    // (b): windows, each a seek and a read that goes on from it.
    uint64_t seed = hash;
    for (int window = 0; window < 4; ++window) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const int64_t start = static_cast<int64_t>((seed >> 16) % static_cast<uint64_t>(frames));
        const int64_t length = std::min<int64_t>(2 + static_cast<int64_t>((seed >> 40) % 12000), frames - start);
        const int64_t first = 1 + static_cast<int64_t>(seed % static_cast<uint64_t>(length));
        std::vector<uint8_t> got(static_cast<std::size_t>(length * fb), 0);
        KD_FUZZ_EXPECT(reader->Read(start, got.data(), static_cast<int32_t>(first * fb)) == S_OK);
        if (first < length)
            KD_FUZZ_EXPECT(reader->Read(start + first, got.data() + first * fb,
                                        static_cast<int32_t>((length - first) * fb)) == S_OK);
        for (int64_t i = 0; i < length; ++i) {
            if (std::memcmp(got.data() + i * fb, decode.data() + (start + i) * fb, static_cast<std::size_t>(fb)) == 0)
                continue;
            finding("(b) the window of " + std::to_string(length) + " frames at " + std::to_string(start) +
                    " differs from the whole decode at frame " + std::to_string(start + i));
            break;
        }
    }
    KD_FUZZ_EXPECT(reader->Close() == S_OK);
}

// What one plain open of the file leaves allocated inside the decoder
// library. The system's libvorbisfile 1.3.7 loses the headers of a middle
// link when a later link of a chain cannot be opened; that loss is the
// library's, and the module cannot reach the memory to free it. The
// project's build of the library loses nothing (decoder/README.md).
long long LibraryLossOfOneOpen(const std::string& path) {
#if defined(KD_SYSTEM_DECODER)
    const long long before = kdfuzz::AllocatedBytes();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    KD_FUZZ_EXPECT(file != nullptr);
    OggVorbis_File vf;
    if (ov_open(file, &vf, nullptr, 0) != 0)
        std::fclose(file);
    else
        ov_clear(&vf);
    return kdfuzz::AllocatedBytes() - before;
#else
    (void)path;
    return 0;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One valid file first, so that whatever the module and the libraries
    // set up once per process is in place before anything is counted: the
    // string framework's block pools among it, which keep their first chunk
    // of blocks until the module unloads, by design. The tags take a block
    // of each size a tag can take (up to 64, 128 and 256 UTF-16 units), so
    // that a real file's long title is not counted as memory lost.
    oggsynth::Link link;
    link.seconds = 0.2;
    link.comments = {"ARTIST=A", "ALBUM=" + std::string(100, 'a'), "TITLE=" + std::string(200, 't'), "GENRE=G"};
    std::vector<unsigned char> bytes;
    KD_FUZZ_EXPECT(oggsynth::Encode({link}, bytes));
    const std::string& file = kdfuzz::WriteInputFile(bytes.data(), bytes.size());
    RunReader(hostkit::WidePath(file), file, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A recipe is made into its damaged file first; what the recipe keeps
    // for the next inputs stays out of the count below.
    kdfuzz::Recipe recipe;
    const kdfuzz::Undamaged* undamaged = nullptr;
    oggsynth::Damaged damaged;
    bool asItIs = false;
    if (kdfuzz::ParseRecipe(data, size, &recipe) && kdfuzz::MakeUndamaged(recipe, &undamaged)) {
        damaged = kdfuzz::DamageOf(recipe, *undamaged);
        // A row with nothing to damage: the file as it is, whose truth is
        // its own decode.
        asItIs = !damaged.ok;
        if (asItIs) damaged = oggsynth::GarbageBefore(undamaged->file, 0, 0);
        data = damaged.bytes.data();
        size = damaged.bytes.size();
    }
    const std::string& file = kdfuzz::WriteInputFile(data, size);
    const kdplatform::WideString path = hostkit::WidePath(file);
    const long long before = kdfuzz::AllocatedBytes();
    const int failedOpens = RunReader(path, file, Hash(data, size), undamaged != nullptr);
    if (undamaged != nullptr) TruthHolds(path, recipe, *undamaged, damaged, asItIs, Hash(data, size));
    if (before < 0) return 0;  // this build cannot count allocations
    // Nothing left behind by the module: all that remains allocated is what
    // the library itself loses on this file, once per failed open.
    const long long left = kdfuzz::AllocatedBytes() - before;
    if (left != 0) {
        const long long libraryLoss = failedOpens > 0 ? LibraryLossOfOneOpen(file) : 0;
        if (left != failedOpens * libraryLoss)
            std::fprintf(stderr,
                         "kdfuzz: %lld bytes left allocated; the library alone loses %lld per open, %d opens failed\n",
                         left, libraryLoss, failedOpens);
        KD_FUZZ_EXPECT(left == failedOpens * libraryLoss);
    }
    return 0;
}

#if defined(KD_FUZZ_ENGINE)
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    // A recipe stays one: only what follows its magic changes.
    constexpr std::size_t magic = sizeof kdfuzz::kRecipeMagic;
    if (size >= magic && maxSize > magic && std::memcmp(data, kdfuzz::kRecipeMagic, magic) == 0)
        return magic + LLVMFuzzerMutate(data + magic, size - magic, maxSize - magic);
    size = LLVMFuzzerMutate(data, size, maxSize);
    // One mutation in four keeps its broken checksums, so that libogg's own
    // handling of them stays exercised too.
    if (seed % 4 != 0) oggsynth::SealPages(data, size);
    return size;
}
#endif
