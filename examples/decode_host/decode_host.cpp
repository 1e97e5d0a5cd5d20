// decode_host - a complete host of the kd_ogg_reader module, and the
// program that docs/host-guide.md walks through.
//
//   decode_host FILE.ogg
//
// Loads the module from the path its build was given (KD_OGG_READER_MODULE:
// the CMake package's kd_ogg_reader_MODULE, or pkg-config's "module"
// variable), makes a reader, opens the file, and prints its format, its
// tags, the frames decoded and the CRC-32 of the PCM in WAV channel order
// (the checksum of gzip and zlib, so that the output can be compared with
// any other decode of the file). Then it reads chunks again in random order
// and compares them with the sequential decode, decodes the whole file on
// several threads at once, and unloads the module. Exit code 0 when all of
// it worked, 1 when something failed, 2 for a usage error.
//
// Linux loads the module with dlopen, Windows with LoadLibraryW; everything
// else is the same on both.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kd_ogg_reader/kd_ogg_reader.h"

#if !defined(KD_OGG_READER_MODULE) || !defined(KD_OGG_READER_VERSION)
#error "build with KD_OGG_READER_MODULE (the module's path) and KD_OGG_READER_VERSION defined"
#endif

namespace {

using WideString = std::basic_string<KDWCHAR>;

// ---- Text -----------------------------------------------------------------

// The module wants UTF-16 paths. A byte that does not start a well-formed
// UTF-8 sequence becomes U+FFFD, a path the module then cannot open.
WideString Utf16FromUtf8(const std::string& text) {
    WideString out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // Bytes in the sequence that `lead` starts; 0 for a byte that starts none.
        std::size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if ((lead & 0xE0) == 0xC0)
            length = 2;
        else if ((lead & 0xF0) == 0xE0)
            length = 3;
        else if ((lead & 0xF8) == 0xF0)
            length = 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid) valid = code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            out.push_back(static_cast<KDWCHAR>(0xFFFD));
            ++i;
        } else if (code >= 0x10000) {
            out.push_back(static_cast<KDWCHAR>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<KDWCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            i += length;
        } else {
            out.push_back(static_cast<KDWCHAR>(code));
            i += length;
        }
    }
    return out;
}

// Tag texts come as UTF-16; they are printed as UTF-8. The module never
// answers an unpaired surrogate, so none is looked for.
std::string Utf8FromUtf16(const KDWCHAR* text) {
    std::string out;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        char32_t code = static_cast<char16_t>(text[i]);
        if (code >= 0xD800 && code < 0xDC00 && text[i + 1] != 0)
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(text[++i]) - 0xDC00);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// CRC-32 (IEEE 802.3, reflected), carried across calls in `crc`.
uint32_t Crc32(uint32_t crc, const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool Fail(const std::string& what) {
    std::fprintf(stderr, "decode_host: %s\n", what.c_str());
    return false;
}

// Every call answers an HRESULT; a host says which call failed and with what.
bool Fail(const std::string& what, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08" PRIX32, static_cast<uint32_t>(hr));
    return Fail(what + " answered " + code);
}

// ---- Loading the module -----------------------------------------------------

#if defined(_WIN32)
// LoadLibraryW with the module's full path; the DLL imports system DLLs only.
void* LoadModule(const char* path, std::string& error) {
    HMODULE module = LoadLibraryW(Utf16FromUtf8(path).c_str());
    if (module == nullptr) error = "error " + std::to_string(GetLastError());
    return module;
}
void* FindExport(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
void UnloadModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
#else
// dlopen with the module's full path: a bare file name would search the
// system's library path, where plug-ins do not lie. RTLD_LOCAL keeps the
// module's symbols to itself (it exports only its five entry points).
void* LoadModule(const char* path, std::string& error) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) error = dlerror();
    return module;
}
void* FindExport(void* module, const char* name) { return dlsym(module, name); }
void UnloadModule(void* module) { dlclose(module); }
#endif

// The two exports a host of readers needs.
struct Exports {
    KDDllGetClassObjectFn DllGetClassObject = nullptr;
    KDDllCanUnloadNowFn DllCanUnloadNow = nullptr;
};

bool FindExports(void* module, Exports& exports) {
    exports.DllGetClassObject = reinterpret_cast<KDDllGetClassObjectFn>(FindExport(module, "DllGetClassObject"));
    exports.DllCanUnloadNow = reinterpret_cast<KDDllCanUnloadNowFn>(FindExport(module, "DllCanUnloadNow"));
    return exports.DllGetClassObject != nullptr && exports.DllCanUnloadNow != nullptr;
}

// ---- Making a reader --------------------------------------------------------

// A new reader, of which the caller holds the only reference; null on
// failure. The class object may be asked for on any thread.
IKDBasicAudioReaderW* CreateReader(const Exports& exports) {
    IClassFactory* factory = nullptr;
    HRESULT hr = exports.DllGetClassObject(CLSID_KDOggReader, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (hr != S_OK) {
        Fail("DllGetClassObject", hr);
        return nullptr;
    }
    IKDBasicAudioReaderW* reader = nullptr;
    hr = factory->CreateInstance(nullptr, IID_IKDBasicAudioReaderW, reinterpret_cast<void**>(&reader));
    factory->Release();  // readers do not need the class object, nor do they lock the module
    if (hr != S_OK) {
        Fail("CreateInstance", hr);
        return nullptr;
    }
    return reader;
}

// ---- Opening a file ---------------------------------------------------------

// Opens the file and fills its information record. OpenW answers E_FAIL for
// every reason alike (missing, unreadable, a directory, not Ogg Vorbis); a
// host that wants to say which looks at the file itself.
bool OpenFile(IKDBasicAudioReaderW* reader, const WideString& path, AudioReaderInfo& info) {
    HRESULT hr = reader->OpenW(path.c_str(), 0, 0, 0);  // the three further values are not read
    if (hr != S_OK) return Fail("cannot open the file (missing, unreadable or not Ogg Vorbis): OpenW", hr);
    hr = reader->GetInfo(&info);
    if (hr != S_OK) return Fail("GetInfo", hr);
    return true;
}

// ---- Channel order ----------------------------------------------------------

// Read delivers the channels of each frame in the Vorbis order; WAV files
// and devices expect the WAV order. Sample i of a WAV-ordered frame is
// sample kWavOrder[channels - 1][i] of the delivered frame, and the stream
// is described with WAVE_FORMAT_EXTENSIBLE and the row's channel mask.
constexpr int kMaxOrderedChannels = 8;
constexpr int kWavOrder[kMaxOrderedChannels][kMaxOrderedChannels] = {
    {0},                       // mono
    {0, 1},                    // left, right
    {0, 2, 1},                 // left, right, centre
    {0, 1, 2, 3},              // front left, front right, rear left, rear right
    {0, 2, 1, 3, 4},           // + centre
    {0, 2, 1, 5, 3, 4},        // 5.1: FL FR FC LFE RL RR
    {0, 2, 1, 6, 5, 3, 4},     // 6.1: FL FR FC LFE RC SL SR
    {0, 2, 1, 7, 5, 6, 3, 4},  // 7.1: FL FR FC LFE RL RR SL SR
};
constexpr uint32_t kWavChannelMask[kMaxOrderedChannels] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

// Puts `frames` frames into the WAV order, in place. Mono and stereo are in
// it already; above eight channels there is no defined order to go to.
void ToWavOrder(int16_t* samples, int64_t frames, int channels) {
    if (channels < 3 || channels > kMaxOrderedChannels) return;
    const int* order = kWavOrder[channels - 1];
    int16_t frame[kMaxOrderedChannels];
    for (int64_t f = 0; f < frames; ++f, samples += channels) {
        std::memcpy(frame, samples, sizeof(int16_t) * channels);
        for (int i = 0; i < channels; ++i) samples[i] = frame[order[i]];
    }
}

// ---- Tags -------------------------------------------------------------------

ValueRequest Request() {
    ValueRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = sizeof request;
    return request;
}

ValueReply Reply(uint32_t item, uint32_t valueType) {
    ValueReply reply;
    std::memset(&reply, 0, sizeof reply);
    reply.size = sizeof reply;
    reply.item = item;
    reply.valueType = valueType;
    return reply;
}

// Album, artist or title: a size query tells the bytes (the UTF-16 text and
// its NUL), a data query copies them. A file without the tag answers "".
bool QueryText(IKDClientServerExchange2* tags, uint32_t item, std::string& text) {
    ValueRequest request = Request();
    ValueReply reply = Reply(item, KD_VALUE_TYPE_WIDE_TEXT);
    HRESULT hr = tags->QueryValue(KD_GUID_TagQueryGroup, item, &request, &reply, KD_QUERY_FLAG_SIZE);
    if (hr != S_OK) return Fail("QueryValue (size)", hr);
    std::vector<KDWCHAR> buffer(reply.bufferSize / sizeof(KDWCHAR) + 1, 0);
    reply.buffer = buffer.data();
    hr = tags->QueryValue(KD_GUID_TagQueryGroup, item, &request, &reply, 0);
    if (hr != S_OK) return Fail("QueryValue (data)", hr);
    text = Utf8FromUtf16(buffer.data());
    return true;
}

// Every other comment, in file order. Items 4096 (first) and 4097 (next)
// move the cursor, on a size query too, so each step moves with a size
// query and fetches the 512-byte entry at the cursor with item 165. S_FALSE
// ends the walk.
bool WalkExtraTags(IKDClientServerExchange2* tags, std::vector<std::string>& entries) {
    ValueRequest request = Request();
    for (uint32_t item = KD_ITEM_EXTRA_TAG_FIRST;; item = KD_ITEM_EXTRA_TAG_NEXT) {
        ValueReply reply = Reply(item, 0);
        HRESULT hr = tags->QueryValue(KD_GUID_TagQueryGroup, item, &request, &reply, KD_QUERY_FLAG_SIZE);
        if (hr == S_FALSE) return true;
        if (hr != S_OK) return Fail("QueryValue (move)", hr);
        ExtraTag entry;
        reply = Reply(KD_ITEM_EXTRA_TAG_CURRENT, KD_VALUE_TYPE_EXTRA_TAG);
        reply.buffer = &entry;
        reply.bufferSize = sizeof entry;
        hr = tags->QueryValue(KD_GUID_TagQueryGroup, KD_ITEM_EXTRA_TAG_CURRENT, &request, &reply, 0);
        if (hr != S_OK) return Fail("QueryValue (entry)", hr);
        // Both fields are NUL-terminated; the value is the file's bytes.
        entries.push_back(std::string(entry.name) + "=" + entry.value);
    }
}

bool PrintTags(IKDBasicAudioReaderW* reader) {
    IKDClientServerExchange2* tags = nullptr;
    HRESULT hr = reader->QueryInterface(IID_IKDClientServerExchange2, reinterpret_cast<void**>(&tags));
    if (hr != S_OK) return Fail("QueryInterface (tags)", hr);
    static const struct {
        uint32_t item;
        const char* name;
    } kTexts[] = {{KD_ITEM_ALBUM, "album"}, {KD_ITEM_ARTIST, "artist"}, {KD_ITEM_TITLE, "title"}};
    bool ok = true;
    for (const auto& t : kTexts) {
        std::string text;
        ok = ok && QueryText(tags, t.item, text);
        if (ok) std::printf("%s: %s\n", t.name, text.c_str());
    }
    std::vector<std::string> entries;
    ok = ok && WalkExtraTags(tags, entries);
    for (const std::string& entry : entries) std::printf("tag: %s\n", entry.c_str());
    tags->Release();  // the same reader: this gives back the reference QueryInterface took
    return ok;
}

// ---- Reading ----------------------------------------------------------------

constexpr int64_t kChunkFrames = 4096;

// The frames a Read from `start` delivers for a request of `frames`: Read
// reports no count, and the file's length says it.
int64_t FramesAt(const AudioReaderInfo& info, int64_t start, int64_t frames) {
    const int64_t left = info.totalFrames - start;
    return left < 0 ? 0 : (left < frames ? left : frames);
}

// One chunk from `start` into `pcm`. The buffer is cleared first, so that
// whatever a damaged file cannot deliver plays as silence.
bool ReadChunk(IKDBasicAudioReaderW* reader, const AudioReaderInfo& info, int64_t start, std::vector<int16_t>& pcm,
               int64_t& frames) {
    frames = FramesAt(info, start, kChunkFrames);
    const std::size_t bytes = static_cast<std::size_t>(frames) * info.waveFormat.nBlockAlign;
    std::memset(pcm.data(), 0, bytes);
    HRESULT hr = reader->Read(start, pcm.data(), static_cast<int32_t>(bytes));
    if (hr != S_OK) return Fail("Read", hr);
    ToWavOrder(pcm.data(), frames, info.waveFormat.nChannels);
    return true;
}

// What a decode of the whole file gave.
struct Decoded {
    int64_t frames = 0;
    uint32_t crc = 0;
    std::vector<uint32_t> chunkCrcs;  // one per chunk, for the random reads
};

// The whole file from frame 0. Consecutive Reads stream: each starts where
// the previous one ended, so the reader never seeks.
bool DecodeAll(IKDBasicAudioReaderW* reader, const AudioReaderInfo& info, Decoded& decoded) {
    std::vector<int16_t> pcm(static_cast<std::size_t>(kChunkFrames) * info.waveFormat.nChannels);
    int64_t frames = 0;
    for (decoded.frames = 0; decoded.frames < info.totalFrames; decoded.frames += frames) {
        if (!ReadChunk(reader, info, decoded.frames, pcm, frames)) return false;
        const std::size_t bytes = static_cast<std::size_t>(frames) * info.waveFormat.nBlockAlign;
        decoded.crc = Crc32(decoded.crc, pcm.data(), bytes);
        decoded.chunkCrcs.push_back(Crc32(0, pcm.data(), bytes));
    }
    return true;
}

// Random access: chunks read back to front, every one after a seek, must
// equal what the sequential decode gave at the same frames.
bool CheckRandomReads(IKDBasicAudioReaderW* reader, const AudioReaderInfo& info, const std::vector<uint32_t>& chunks) {
    std::vector<int16_t> pcm(static_cast<std::size_t>(kChunkFrames) * info.waveFormat.nChannels);
    const int64_t step = static_cast<int64_t>(chunks.size()) / 8 + 1;
    int checked = 0, matched = 0;
    for (int64_t k = static_cast<int64_t>(chunks.size()) - 1; k >= 0; k -= step) {
        int64_t frames = 0;
        if (!ReadChunk(reader, info, k * kChunkFrames, pcm, frames)) return false;
        ++checked;
        const std::size_t bytes = static_cast<std::size_t>(frames) * info.waveFormat.nBlockAlign;
        if (Crc32(0, pcm.data(), bytes) == chunks[static_cast<std::size_t>(k)]) ++matched;
    }
    std::printf("random reads: %d of %d match the sequential decode\n", matched, checked);
    return matched == checked || Fail("a random read differs from the sequential decode");
}

// ---- Threads ----------------------------------------------------------------

// A reader is used by one thread at a time, but separate readers share
// nothing: each thread makes its own, opens the same file and decodes it.
bool DecodeOnThreads(const Exports& exports, const WideString& path, uint32_t expected) {
    constexpr int kThreads = 4;
    Decoded decoded[kThreads];
    bool ok[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            IKDBasicAudioReaderW* reader = CreateReader(exports);
            if (reader == nullptr) return;
            AudioReaderInfo info;
            ok[t] = OpenFile(reader, path, info) && DecodeAll(reader, info, decoded[t]);
            reader->Release();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        if (!ok[t] || decoded[t].crc != expected) return Fail("a reader on another thread decoded other PCM");
    std::printf("threads: %d readers on %d threads decoded the same PCM\n", kThreads, kThreads);
    return true;
}

// ---- The host ---------------------------------------------------------------

bool Run(const Exports& exports, const WideString& path) {
    IKDBasicAudioReaderW* reader = CreateReader(exports);
    if (reader == nullptr) return false;
    AudioReaderInfo info;
    bool ok = OpenFile(reader, path, info);
    if (ok) {
        const WAVEFORMATEX& format = info.waveFormat;
        // The record's fields are DWORD and WORD on Windows: printed as unsigned.
        std::printf("format: %u channels, %u Hz, %u-bit\n", unsigned{format.nChannels},
                    static_cast<unsigned>(format.nSamplesPerSec), unsigned{format.wBitsPerSample});
        std::printf("description: %s\n", info.description);
        std::printf("length: %" PRId64 " frames\n", info.totalFrames);
        if (format.nChannels >= 3 && format.nChannels <= kMaxOrderedChannels) {
            std::printf("wav order:");
            for (int i = 0; i < format.nChannels; ++i) std::printf(" %d", kWavOrder[format.nChannels - 1][i]);
            std::printf(", channel mask 0x%" PRIx32 "\n", kWavChannelMask[format.nChannels - 1]);
        }
        ok = PrintTags(reader);
    }
    Decoded decoded;
    if (ok) ok = DecodeAll(reader, info, decoded);
    if (ok) {
        std::printf("frames decoded: %" PRId64 "\n", decoded.frames);
        std::printf("crc32: %08" PRIx32 "\n", decoded.crc);
        ok = CheckRandomReads(reader, info, decoded.chunkCrcs);
    }
    reader->Release();  // the last reference: closes the file and destroys the reader
    return ok && DecodeOnThreads(exports, path, decoded.crc);
}

int Main(const WideString& path) {
    std::printf("kd_ogg_reader %s: %s\n", KD_OGG_READER_VERSION, KD_OGG_READER_MODULE);
    std::string error;
    void* module = LoadModule(KD_OGG_READER_MODULE, error);
    if (module == nullptr) {
        Fail("cannot load the module: " + error);
        return 1;
    }
    Exports exports;
    bool ok = FindExports(module, exports) || Fail("the module lacks its exports");
    ok = ok && Run(exports, path);
    // Readers do not hold the module: every one is released by now, so
    // nothing of the module is in use when it goes.
    if (ok && exports.DllCanUnloadNow() != S_OK) ok = Fail("the module is still in use");
    UnloadModule(module);
    if (ok) std::printf("unloaded\n");
    return ok ? 0 : 1;
}

}  // namespace

#if defined(_WIN32)
// Windows hands the command line over as UTF-16, which OpenW takes as it is.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_host FILE.ogg\n");
        return 2;
    }
    return Main(argv[1]);
}
#else
// Linux file names are bytes, UTF-8 by convention: converted for OpenW.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_host FILE.ogg\n");
        return 2;
    }
    return Main(Utf16FromUtf8(argv[1]));
}
#endif
