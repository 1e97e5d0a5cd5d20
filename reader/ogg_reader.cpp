// ogg_reader.cpp - COGGReader: opening, probing, information and decoding.
//
// Every call into the decoder library runs inside a fault-guarded region
// (platform/fault_guard.h): a processor fault in the decoder ends the open
// as a failure or the read as a short read, never the host.
#include "reader/ogg_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/fault_guard.h"
#include "platform/wide_file.h"
#include "reader/stream_description.h"

namespace kdreader {
namespace {

enum class Face { Reader, Tags, Links };

struct ReaderEntry {
    const IID* iid;
    Face face;
};

constexpr ReaderEntry kInterfaces[] = {
    {&IID_IKDBasicAudioReader, Face::Reader},
    {&IID_IKDBasicAudioReaderW, Face::Reader},
    {&IID_IUnknown, Face::Reader},
    {&IID_IKDClientServerExchange2, Face::Tags},
    {&IID_IKDOggReaderLinks, Face::Links},
};

}  // namespace

COGGReader::COGGReader()
    : pcmFormat{},
      vorbisFile{},
      position(0),
      totalFrames(0),
      bitrate(0),
      comments{},
      refCount(0),
      enginePosition(0),
      decoderFaulted(false) {}

COGGReader::~COGGReader() = default;

IUnknown* COGGReader::Create() {
    COGGReader* reader = new (std::nothrow) COGGReader();
    return reader == nullptr ? nullptr : static_cast<IKDBasicAudioReaderW*>(reader);
}

HRESULT COGGReader::QueryInterface(REFIID iid, void** result) {
    if (result == nullptr) return E_POINTER;
    for (const ReaderEntry& entry : kInterfaces) {
        if (*entry.iid == iid) {
            switch (entry.face) {
                case Face::Reader:
                    *result = static_cast<IKDBasicAudioReaderW*>(this);
                    break;
                case Face::Tags:
                    *result = static_cast<IKDClientServerExchange2*>(this);
                    break;
                case Face::Links:
                    *result = static_cast<IKDOggReaderLinks*>(this);
                    break;
            }
            AddRef();
            return S_OK;
        }
    }
    *result = nullptr;
    return E_NOINTERFACE;
}

// Relaxed suffices for the increment: a caller can only add a reference
// through one it already holds. The decrement is acq_rel so that every
// write made through other references happens before the destruction that
// the last Release performs.
ULONG COGGReader::AddRef() { return static_cast<ULONG>(refCount.fetch_add(1, std::memory_order_relaxed) + 1); }

ULONG COGGReader::Release() {
    int32_t count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        Close();
        delete this;
    }
    return static_cast<ULONG>(count);
}

HRESULT COGGReader::CanOpenW(const KDWCHAR* path) {
    // A reader with a file open closes it before probing; leaving it open
    // would leak its handle when the probe replaces the decoder state.
    Close();
    bool opened = OpenFile(path);
    Close();
    return opened ? S_OK : S_FALSE;
}

HRESULT COGGReader::OpenW(const KDWCHAR* path, intptr_t, uint32_t, intptr_t) {
    Close();
    return OpenFile(path) ? S_OK : E_FAIL;
}

// What the decoder reported while opening, filled inside the guarded
// region and applied only on success, so that a failed open leaves the
// previous file's values in place.
struct COGGReader::Opening {
    int openResult = -1;
    WAVEFORMATEX format = {};
    int32_t bitrate = 0;
    vorbis_comment* comment = nullptr;
};

bool COGGReader::OpenFile(const KDWCHAR* path) {
    std::FILE* file = kdplatform::OpenFileForReading(path);
    if (file == nullptr) return false;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return false;
    }
    Opening opening;
    if (!AttachDecoder(file, opening)) {
        std::fclose(file);
        return false;
    }
    std::vector<int64_t> starts, frames;
    bool attached =
        engine.Attach(&vorbisFile) && converted.Attach(engine, static_cast<long>(opening.format.nSamplesPerSec));
    if (attached) {
        try {
            starts.resize(static_cast<std::size_t>(engine.links()));
            frames.resize(static_cast<std::size_t>(engine.links()));
        } catch (const std::bad_alloc&) {
            attached = false;
        }
    }
    if (!attached) {
        ClearDecoder();  // closes the file with the decoder
        return false;
    }
    // The links' timelines one after the other, each as long as
    // ov_pcm_total counts it, or that length at the first link's rate. The
    // lengths that damaged pages claim can add up past 2^63 frames: the
    // timeline then stops at 2^63-1, as ov_pcm_total's sum does.
    int64_t start = 0;
    for (int link = 0; link < engine.links(); ++link) {
        const std::size_t i = static_cast<std::size_t>(link);
        starts[i] = start;
        frames[i] = converted.Converted(link) ? converted.Frames(link) : engine.LinkFrames(link);
        frames[i] = std::min(frames[i], INT64_MAX - start);
        start += frames[i];
    }
    linkStarts.swap(starts);
    linkFrames.swap(frames);
    position = 0;
    enginePosition = -1;
    pcmFormat = opening.format;
    totalFrames = start;
    bitrate = opening.bitrate;
    // The record's pointers refer into the decoder state of its own file, so
    // a previous file's record must not outlive that file: without a record
    // (which the library does not give after a successful open) the reader
    // holds an empty one rather than pointers into freed memory.
    if (opening.comment != nullptr)
        comments = *opening.comment;
    else
        comments = vorbis_comment{};
    return true;
}

// Opens the decoder on `file` from its start, under the guard. On success
// the decoder owns the file. On failure the decoder state is zero and the
// file is still open, for the caller to close.
bool COGGReader::AttachDecoder(std::FILE* file, Opening& opening) {
    struct Context {
        OggVorbis_File* vf;
        std::FILE* file;
        Opening* opening;
    } context{&vorbisFile, file, &opening};

    auto open = [&context]() {
        OggVorbis_File* vf = context.vf;
        Opening& o = *context.opening;
        std::rewind(context.file);
        o.openResult = ov_open(context.file, vf, nullptr, 0);
        if (o.openResult != 0) return;
        vorbis_info* info = ov_info(vf, -1);
        WAVEFORMATEX& f = o.format;
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = static_cast<uint16_t>(info->channels);
        f.nSamplesPerSec = static_cast<uint32_t>(info->rate);
        f.wBitsPerSample = 16;
        f.cbSize = 0;
        f.nBlockAlign = static_cast<uint16_t>(f.nChannels * 2);
        f.nAvgBytesPerSec = static_cast<uint32_t>(f.nBlockAlign) * f.nSamplesPerSec;
        o.bitrate = static_cast<int32_t>(ov_bitrate(vf, -1));
        o.comment = ov_comment(vf, -1);
    };

    bool completed = kdplatform::RunGuarded(open);
    if (completed && opening.openResult == 0) {
        decoderFaulted = false;
        return true;
    }
    if (!completed && vorbisFile.datasource == file) {
        // A fault inside the decoder after it took the file: its state
        // cannot be trusted. Let it free what it can; ov_clear closes only
        // a data source it still holds, and the file stays with the caller.
        vorbisFile.datasource = nullptr;
        OggVorbis_File* vf = &vorbisFile;
        auto clear = [vf]() { ov_clear(vf); };
        kdplatform::RunGuarded(clear);
    }
    // A refused file is left to us with the decoder state cleared.
    std::memset(&vorbisFile, 0, sizeof(vorbisFile));
    return false;
}

void COGGReader::ClearDecoder() {
    decoderFaulted = false;
    converted.Clear();
    engine.Detach();  // before the state whose link headers it uses
    if (!IsOpen()) return;
    OggVorbis_File* vf = &vorbisFile;
    auto clear = [vf]() { ov_clear(vf); };
    kdplatform::RunGuarded(clear);  // a fault while clearing is ignored
    std::memset(&vorbisFile, 0, sizeof(vorbisFile));
}

HRESULT COGGReader::Close() {
    tags.Empty();
    ClearDecoder();
    return S_OK;
}

HRESULT COGGReader::GetInfo(AudioReaderInfo* info) {
    if (info == nullptr) return E_POINTER;
    std::memset(info, 0, sizeof(AudioReaderInfo));
    info->size = KD_AUDIO_READER_INFO_SIZE;
    info->formatCode = KD_AUDIO_READER_FORMAT_CODE;
    info->kindCode = KD_AUDIO_READER_KIND_CODE;
    info->totalFrames = totalFrames;
    info->bitrateKbit = bitrate / 1000;
    WAVEFORMATEX& w = info->waveFormat;
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = pcmFormat.nChannels;
    w.nSamplesPerSec = pcmFormat.nSamplesPerSec;
    w.wBitsPerSample = pcmFormat.wBitsPerSample;
    w.nBlockAlign = static_cast<uint16_t>(w.nChannels * (w.wBitsPerSample / 8));
    w.nAvgBytesPerSec = static_cast<uint32_t>(w.nBlockAlign) * w.nSamplesPerSec;
    w.cbSize = 0;
    info->formatBlockCount = 1;
    info->formatBlockSize = sizeof(WAVEFORMATEX);
    info->formatBlock = &pcmFormat;
    BuildDescription(*info);
    return S_OK;
}

HRESULT COGGReader::GetLinkCount(int32_t* count) {
    if (count == nullptr) return E_POINTER;
    *count = IsOpen() ? static_cast<int32_t>(linkStarts.size()) : 0;
    return IsOpen() ? S_OK : E_FAIL;
}

HRESULT COGGReader::GetLink(int32_t index, KDOggLink* link) {
    if (link == nullptr) return E_POINTER;
    if (!IsOpen()) return E_FAIL;
    if (index < 0 || index >= static_cast<int32_t>(linkStarts.size())) return E_INVALIDARG;
    KDOggLink out{};
    out.size = sizeof(KDOggLink);
    out.channels = static_cast<uint32_t>(engine.LinkChannels(index));
    out.rate = static_cast<uint32_t>(engine.LinkRate(index));
    out.converted = converted.Converted(index) ? 1u : 0u;
    out.startFrame = linkStarts[static_cast<std::size_t>(index)];
    out.frames = linkFrames[static_cast<std::size_t>(index)];
    out.nativeFrames = engine.LinkFrames(index);
    *link = out;
    return S_OK;
}

HRESULT COGGReader::Reserved1() { return 0; }
HRESULT COGGReader::Reserved2() { return 0; }
HRESULT COGGReader::Reserved3() { return E_NOTIMPL; }
HRESULT COGGReader::Reserved4() { return E_NOTIMPL; }
HRESULT COGGReader::Reserved5() { return E_NOTIMPL; }
HRESULT COGGReader::Reserved6() { return E_NOTIMPL; }

}  // namespace kdreader
