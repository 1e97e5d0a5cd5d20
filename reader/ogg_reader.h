// ogg_reader.h - COGGReader, the Ogg Vorbis reader object.
//
// One reader decodes one file at a time through libvorbisfile. It carries
// the thirteen slots of IKDBasicAudioReaderW as its primary interface and
// IKDClientServerExchange2 beside it; both share one reference count. A
// reader is used by one thread at a time; separate readers share nothing
// mutable.
#ifndef KD_READER_OGG_READER_H
#define KD_READER_OGG_READER_H

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "kd_ogg_reader/kd_ogg_reader.h"
#include "reader/page_scan.h"
#include "reader/tag_cache.h"

namespace kdreader {

class COGGReader final : public IKDBasicAudioReaderW, public IKDClientServerExchange2 {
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

private:
    struct ReadRequest;
    struct Opening;

    // Frames decoded but not delivered yet: the part of a decoded chunk that
    // lies beyond the host's buffer after a stretch of silence. Between
    // reads the same storage is the scratch that frames decoded only to be
    // dropped go to, so that they never touch the host's buffer. Allocated
    // at open for the largest chunk the decoder can give (half the largest
    // block of any link), in the delivered layout.
    struct HeldFrames {
        unsigned char* bytes = nullptr;
        int32_t capacity = 0;  // frames
        int32_t first = 0;     // index of the first frame still held
        int32_t count = 0;     // frames still held
        int64_t start = 0;     // the timeline position of the first frame held
    };

    COGGReader();
    ~COGGReader();
    COGGReader(const COGGReader&) = delete;
    COGGReader& operator=(const COGGReader&) = delete;

    bool IsOpen() const { return vorbisFile.datasource != nullptr; }
    bool OpenFile(const KDWCHAR* path);
    bool AttachDecoder(std::FILE* file, Opening& opening);
    bool RebuildDecoder();
    void ForgetFindings();
    void ClearDecoder();
    void ReleaseHeld();
    static void Decode(void* request);
    bool Seek(int64_t target);
    bool Land(int64_t from, int64_t target);
    bool Rewind();
    static bool RewindDecoder(OggVorbis_File* vf);
    void Fill(ReadRequest& request);
    void DeliverHeldOrSilence(ReadRequest& request, int64_t room);
    void Place(ReadRequest& request, const unsigned char* chunk, int64_t frames, int64_t first, int64_t room);
    int64_t ChunkPosition(int link, int64_t frames);
    void ForgetCounts(int link);
    void EnterLink(int link);
    // The position of the next frame the decoder gives, as far as the
    // timeline is concerned: one past its link's end counts as that end.
    int64_t NextFrame() const { return decoderPosition < linkEnd ? decoderPosition : linkEnd; }
    long DecodeChunk(unsigned char* target, int32_t bytes, int* link);
    long DecodeDirect(unsigned char* target, int32_t bytes, int* link);
    long DecodeMixed(unsigned char* target, int32_t bytes, int* link);

    // The PCM that Read delivers, for the last successfully opened file;
    // all zero before the first. AudioReaderInfo::formatBlock points here.
    WAVEFORMATEX pcmFormat;
    // Decoder state; its datasource is null exactly when no file is open.
    OggVorbis_File vorbisFile;
    // Frame position where the previous Read ended.
    int64_t position;
    int64_t totalFrames;
    // Where the frame the decoder gives next lies on the file's timeline,
    // or -1 when a failed seek left the decoder somewhere unknown. It lies
    // before `position` after a seek that landed early (those frames are
    // dropped), after it when silence is still to be delivered.
    int64_t decoderPosition;
    HeldFrames held;
    // Where seeks decode from before the target instead (see page_scan.h);
    // none on a well-formed file. Found at the first seek, as reads that
    // never seek do not need them.
    UntrustedStretches untrusted;
    bool untrustedFound;
    // Where the timeline is silence to its end, once a decode has run out
    // of stream there; -1 before. Where seeks decode from before a stretch
    // (each such decode passes the pages as a sequential read does), a
    // seek past it delivers that silence without decoding to it again.
    int64_t streamEnd;
    // Likewise where a decode ran into a decoder error with nothing placed
    // at or past that point (-1 before): a seek past it delivers nothing.
    int64_t errorFrom;
    // The longest stretch of silence a decode has placed before a chunk
    // (empty before any), and whether decoderPosition is the end of that
    // stretch rather than where the decoder stands: a seek into it is
    // answered with the silence alone.
    int64_t silenceStart;
    int64_t silenceEnd;
    bool decoderAhead;
    // libvorbisfile 1.3.7 counts positions in the first link two ways when
    // its first granule position lies above its first frame (a stream cut
    // from a longer one): seeks count from the link's first frame, reads
    // from granule position 0, a jump of exactly `firstLinkStart` frames.
    // `firstLinkFromZero` is true while the decoder's reports in the first
    // link count from 0; every seek makes them count from the first frame.
    int64_t firstLinkStart;
    int64_t firstLinkFrames;
    bool firstLinkFromZero;
    // After a hole the decoder overlaps the first packet it decodes with
    // audio that is gone, and counts that packet's frames, which a seek
    // past the hole does not. Read drops those frames (`afterHole` until
    // they are out). What the decoder's reports are off by, after such a
    // packet or where it counts a link on from the previous one, is
    // `countShift`, until a granule position places the audio again.
    bool afterHole;
    int64_t countShift;
    // The link the last chunk came from (-1 when not known) and where its
    // frames lie on the timeline; frames it gives past its end are dropped.
    int chunkLink;
    int64_t linkStart;
    int64_t linkEnd;
    int32_t bitrate;
    // Copy of the first link's comment record; its pointers refer into
    // vorbisFile and are valid only while the file is open.
    vorbis_comment comments;
    std::atomic<int32_t> refCount;
    TagCache tags;
    // True when some link of the open file has another channel count than
    // the first: Read then mixes every link into the first link's layout.
    bool mixLinks;
    // True after a processor fault inside the decoder during a Read: its
    // state was left half-updated and is not used again. The next Read
    // rebuilds the decoder on the same file first.
    bool decoderFaulted;
};

}  // namespace kdreader

#endif
