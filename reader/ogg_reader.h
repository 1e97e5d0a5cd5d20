// ogg_reader.h - COGGReader, the Ogg Vorbis reader object.
//
// One reader decodes one file at a time: libvorbisfile opens it, the
// timeline engine decodes it. The reader carries the thirteen slots of
// IKDBasicAudioReaderW as its primary interface, and IKDClientServerExchange2
// and IKDOggReaderLinks beside it; all share one reference count. A reader
// is used by one thread at a time; separate readers share nothing mutable.
#ifndef KD_READER_OGG_READER_H
#define KD_READER_OGG_READER_H

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kd_ogg_reader/kd_ogg_reader.h"
#include "reader/converted_links.h"
#include "reader/tag_cache.h"
#include "reader/timeline_engine.h"

namespace kdreader {

class COGGReader final : public IKDBasicAudioReaderW, public IKDClientServerExchange2, public IKDOggReaderLinks {
public:
    // The creator the class object calls: a new reader with reference count
    // 0, as its IUnknown, or null when memory is exhausted.
    static IUnknown* Create();

    // IUnknown (both interfaces).
    HRESULT KD_STDCALL QueryInterface(REFIID iid, void** result) override;
    ULONG KD_STDCALL AddRef() override;
    ULONG KD_STDCALL Release() override;

    // IKDBasicAudioReader.
    HRESULT KD_STDCALL CanOpen(const char* path) override;
    HRESULT KD_STDCALL Open(const char* path, intptr_t arg1, uint32_t arg2, intptr_t arg3) override;
    HRESULT KD_STDCALL Close() override;
    HRESULT KD_STDCALL GetInfo(AudioReaderInfo* info) override;
    HRESULT KD_STDCALL Reserved1() override;
    HRESULT KD_STDCALL Reserved2() override;
    HRESULT KD_STDCALL Read(int64_t startFrame, void* buffer, int32_t byteCount) override;
    HRESULT KD_STDCALL Reserved3() override;

    // IKDBasicAudioReaderW.
    HRESULT KD_STDCALL CanOpenW(const KDWCHAR* path) override;
    HRESULT KD_STDCALL OpenW(const KDWCHAR* path, intptr_t arg1, uint32_t arg2, intptr_t arg3) override;

    // IKDClientServerExchange2.
    HRESULT KD_STDCALL Reserved4() override;
    HRESULT KD_STDCALL QueryValue(REFGUID group, uint32_t item, ValueRequest* request, ValueReply* reply,
                                  uint32_t flags) override;
    HRESULT KD_STDCALL Reserved5() override;
    HRESULT KD_STDCALL Reserved6() override;

    // IKDOggReaderLinks.
    HRESULT KD_STDCALL GetLinkCount(int32_t* count) override;
    HRESULT KD_STDCALL GetLink(int32_t index, KDOggLink* link) override;

private:
    struct ReadRequest;
    struct Opening;

    COGGReader();
    ~COGGReader();
    COGGReader(const COGGReader&) = delete;
    COGGReader& operator=(const COGGReader&) = delete;

    bool IsOpen() const { return vorbisFile.datasource != nullptr; }
    bool OpenFile(const KDWCHAR* path);
    bool AttachDecoder(std::FILE* file, Opening& opening);
    void ClearDecoder();
    static void Decode(void* request);
    int LinkAt(int64_t frame) const;
    void Fill(ReadRequest& request);
    bool FillFromEngine(ReadRequest& request, int link, int64_t room);
    void FillConverted(ReadRequest& request, int link, int64_t room);

    // The PCM that Read delivers, for the last successfully opened file;
    // all zero before the first. AudioReaderInfo::formatBlock points here.
    WAVEFORMATEX pcmFormat;
    // libvorbisfile's state: it opens the file, reads its links' headers,
    // lengths and comments, and owns the file; its datasource is null
    // exactly when no file is open. Decoding is the engine's.
    OggVorbis_File vorbisFile;
    // Frame position where the previous Read ended.
    int64_t position;
    int64_t totalFrames;
    int32_t bitrate;
    // Copy of the first link's comment record; its pointers refer into
    // vorbisFile and are valid only while the file is open.
    vorbis_comment comments;
    std::atomic<int32_t> refCount;
    TagCache tags;
    // Decodes the open file and places its frames (timeline_engine.h).
    TimelineEngine engine;
    // The links at another rate than the first link's, converted to it.
    ConvertedLinks converted;
    // Where each link starts on the file's timeline, and its frames there
    // (at the first link's rate).
    std::vector<int64_t> linkStarts;
    std::vector<int64_t> linkFrames;
    // The timeline position of the next frame the engine gives, while it
    // is positioned for the reader's own frames (-1: it is not).
    int64_t enginePosition;
    // True after a processor fault inside the decoder during a Read: the
    // engine's state was left half-updated and is not used again. The next
    // Read resets the engine on the same file first.
    bool decoderFaulted;
};

}  // namespace kdreader

#endif
