/*
 * kd_ogg_reader.h - the host's view of the kd_ogg_reader module.
 *
 * A host loads the module (kd_ogg_reader.so with dlopen on Linux,
 * kd_ogg_reader.dll on Windows), looks up the exports declared at the end of
 * this header, asks DllGetClassObject for CLSID_KDOggReader and makes readers
 * with the class object's CreateInstance. Everything that crosses the
 * boundary is declared here: identifiers, interfaces in slot order, records
 * at fixed byte offsets, and the export signatures.
 *
 * Threading: a reader is used by one thread at a time; separate readers may
 * run on separate threads. The exports and the class object may be called
 * from any thread; KDSetHost calls must not overlap.
 */
#ifndef KD_OGG_READER_H
#define KD_OGG_READER_H

#include "com_base.h"

/* ---- Identifiers ------------------------------------------------------ */

/* The one class served by DllGetClassObject. */
inline constexpr CLSID CLSID_KDOggReader = {
    0x883E7B91, 0xE9FD, 0x4F93, {0xA8, 0x85, 0x1C, 0x97, 0x6B, 0x77, 0x7F, 0xEC}};

/* The class identifier that DllRegisterServer writes to the registry. It is
 * not the one DllGetClassObject serves. */
inline constexpr CLSID CLSID_KDOggReaderRegistered = {
    0x27715D07, 0x9DFF, 0x4FD1, {0xAD, 0x54, 0x23, 0x87, 0xAC, 0xF4, 0xF0, 0xD5}};

/* Both reader identifiers give the same pointer, carrying all thirteen slots
 * of IKDBasicAudioReaderW. */
inline constexpr IID IID_IKDBasicAudioReader = {
    0xD3F3CA29, 0x530E, 0x483B, {0x85, 0x52, 0xC8, 0x5C, 0x94, 0x63, 0x5D, 0x67}};
inline constexpr IID IID_IKDBasicAudioReaderW = {
    0xAC7C68F2, 0xFF31, 0x42C0, {0x8A, 0x59, 0xC4, 0x4A, 0x0D, 0xC6, 0x8A, 0x09}};
inline constexpr IID IID_IKDClientServerExchange2 = {
    0xA25F9623, 0xDCE1, 0x4412, {0xBB, 0x49, 0x39, 0x69, 0x60, 0xC7, 0x00, 0xCC}};

/* The host's interface, handed to the module through KDSetHost. */
inline constexpr IID IID_IKDHost = {
    0xA1AD26B3, 0x77B5, 0x48B1, {0xB6, 0x08, 0x09, 0x88, 0x0D, 0xF8, 0x12, 0x51}};

/* Query group of the tag items of IKDClientServerExchange2::QueryValue. */
inline constexpr GUID KD_GUID_TagQueryGroup = {
    0x108E7231, 0x85B4, 0x4AFE, {0xAB, 0x80, 0x9C, 0xD3, 0x49, 0x24, 0x02, 0x8C}};

/* ---- Records ---------------------------------------------------------- */

#if !defined(_WIN32)
#define WAVE_FORMAT_PCM 1
#pragma pack(push, 1)
typedef struct tWAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} WAVEFORMATEX;
#pragma pack(pop)
#else
#include <mmreg.h>
#endif

/* Stream information filled by GetInfo. All values little-endian. */
struct AudioReaderInfo {
    uint32_t size;             /* 176 */
    uint32_t formatCode;       /* 243 */
    uint32_t kindCode;         /* 5 */
    uint32_t reserved0;        /* 0 */
    uint8_t reserved1[8];      /* 0 */
    int64_t totalFrames;       /* length in sample frames */
    int32_t bitrateKbit;       /* average bit rate / 1000, truncated */
    uint8_t reserved2[24];     /* 0 */
    WAVEFORMATEX waveFormat;   /* the decoded PCM */
    uint8_t alignment[2];      /* 0 */
    uint32_t formatBlockCount; /* 1 */
    uint32_t formatBlockSize;  /* 18 */
    const WAVEFORMATEX* formatBlock; /* the reader's own format block */
    char description[64];      /* e.g. "44100 Hz, Stereo, 192 kBit/s" */
    uint8_t reserved3[16];     /* 0 */
};

/* QueryValue request record, read only. */
struct ValueRequest {
    uint32_t size; /* must be 32 */
    uint8_t unused[28];
};

/* QueryValue reply record. */
struct ValueReply {
    uint32_t size;       /* must be 32 */
    uint32_t bufferSize; /* in: bytes at buffer; out (size query): bytes needed */
    uint32_t valueType;  /* KD_VALUE_TYPE_* */
    uint32_t item;       /* for text items the host repeats the item here */
    uint8_t untouched[8];
    void* buffer;
};

/* One extra tag as the reader hands it over: the Vorbis comment's field name
 * and its value (UTF-8 as stored in the file), each NUL-terminated and
 * zero-padded. */
struct ExtraTag {
    char name[256];
    char value[256];
};

/* QueryValue items, value types and flags. */
enum {
    KD_ITEM_ALBUM = 162,
    KD_ITEM_ARTIST = 163,
    KD_ITEM_TITLE = 164,
    KD_ITEM_EXTRA_TAG_CURRENT = 165,
    KD_ITEM_EXTRA_TAG_FIRST = 4096,
    KD_ITEM_EXTRA_TAG_NEXT = 4097,
};
enum {
    KD_VALUE_TYPE_WIDE_TEXT = 7,
    KD_VALUE_TYPE_EXTRA_TAG = 17,
};
#define KD_QUERY_FLAG_SIZE 0x10000000u

/* Fixed values of AudioReaderInfo. */
enum {
    KD_AUDIO_READER_INFO_SIZE = 176,
    KD_AUDIO_READER_FORMAT_CODE = 243,
    KD_AUDIO_READER_KIND_CODE = 5,
};

/* ---- Interfaces, in slot order ---------------------------------------- */

struct IKDBasicAudioReader : IUnknown {
    /* 3 */ virtual HRESULT KD_STDCALL CanOpen(const char* path) = 0;
    /* 4 */ virtual HRESULT KD_STDCALL Open(const char* path, intptr_t arg1, uint32_t arg2, intptr_t arg3) = 0;
    /* 5 */ virtual HRESULT KD_STDCALL Close() = 0;
    /* 6 */ virtual HRESULT KD_STDCALL GetInfo(AudioReaderInfo* info) = 0;
    /* 7 */ virtual HRESULT KD_STDCALL Reserved1() = 0;
    /* 8 */ virtual HRESULT KD_STDCALL Reserved2() = 0;
    /* Read: fills buffer with up to byteCount bytes of PCM (the format of
     * AudioReaderInfo) from frame startFrame of the file's timeline on.
     * Frame N is the frame at granule position N; in a chain the links'
     * timelines follow each other, and the timeline is as long as the
     * information record says. A read that starts where the previous one
     * ended and one that seeks deliver the same frames for the same
     * positions. Frames a damaged file does not hold (missing pages, audio
     * the decoder cannot place, a truncated end) are silence; S_OK with
     * fewer bytes, or none, past the end of the timeline. See
     * docs/reader-behaviour.md. */
    /* 9 */ virtual HRESULT KD_STDCALL Read(int64_t startFrame, void* buffer, int32_t byteCount) = 0;
    /* 10 */ virtual HRESULT KD_STDCALL Reserved3() = 0;
};

struct IKDBasicAudioReaderW : IKDBasicAudioReader {
    /* 11 */ virtual HRESULT KD_STDCALL CanOpenW(const KDWCHAR* path) = 0;
    /* 12 */ virtual HRESULT KD_STDCALL OpenW(const KDWCHAR* path, intptr_t arg1, uint32_t arg2, intptr_t arg3) = 0;
};

struct IKDClientServerExchange2 : IUnknown {
    /* 3 */ virtual HRESULT KD_STDCALL Reserved4() = 0;
    /* 4 */ virtual HRESULT KD_STDCALL QueryValue(REFGUID group, uint32_t item, ValueRequest* request,
                                                  ValueReply* reply, uint32_t flags) = 0;
    /* 5 */ virtual HRESULT KD_STDCALL Reserved5() = 0;
    /* 6 */ virtual HRESULT KD_STDCALL Reserved6() = 0;
};

/* The host's side. The module calls QueryItem once per KDSetHost with
 * item 42, *kind 1, a zeroed 260-byte buffer, *size 260 and flags 0, and
 * uses nothing of the answer. */
struct IKDHost : IUnknown {
    /* 3 */ virtual HRESULT KD_STDCALL QueryItem(uint32_t item, uint32_t* kind, void* buffer, uint32_t* size,
                                                 uint32_t flags) = 0;
};

/* ---- Exports ----------------------------------------------------------- */

extern "C" {
typedef HRESULT(KD_STDCALL* KDDllGetClassObjectFn)(REFCLSID clsid, REFIID iid, void** result);
typedef HRESULT(KD_STDCALL* KDDllCanUnloadNowFn)(void);
typedef HRESULT(KD_STDCALL* KDDllRegisterServerFn)(void);
typedef HRESULT(KD_STDCALL* KDDllUnregisterServerFn)(void);
typedef HRESULT(KD_STDCALL* KDSetHostFn)(IUnknown* host);
}

/* ---- Layout checks ------------------------------------------------------ */

static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is byte-packed, 18 bytes");
static_assert(offsetof(WAVEFORMATEX, wFormatTag) == 0, "");
static_assert(offsetof(WAVEFORMATEX, nChannels) == 2, "");
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4, "");
static_assert(offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8, "");
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12, "");
static_assert(offsetof(WAVEFORMATEX, wBitsPerSample) == 14, "");
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16, "");

static_assert(sizeof(void*) == 8, "the module's records are laid out for 64-bit pointers");
static_assert(sizeof(AudioReaderInfo) == 176, "AudioReaderInfo is 176 bytes");
static_assert(offsetof(AudioReaderInfo, size) == 0, "");
static_assert(offsetof(AudioReaderInfo, formatCode) == 4, "");
static_assert(offsetof(AudioReaderInfo, kindCode) == 8, "");
static_assert(offsetof(AudioReaderInfo, reserved0) == 12, "");
static_assert(offsetof(AudioReaderInfo, reserved1) == 16, "");
static_assert(offsetof(AudioReaderInfo, totalFrames) == 24, "");
static_assert(offsetof(AudioReaderInfo, bitrateKbit) == 32, "");
static_assert(offsetof(AudioReaderInfo, reserved2) == 36, "");
static_assert(offsetof(AudioReaderInfo, waveFormat) == 60, "");
static_assert(offsetof(AudioReaderInfo, alignment) == 78, "");
static_assert(offsetof(AudioReaderInfo, formatBlockCount) == 80, "");
static_assert(offsetof(AudioReaderInfo, formatBlockSize) == 84, "");
static_assert(offsetof(AudioReaderInfo, formatBlock) == 88, "");
static_assert(offsetof(AudioReaderInfo, description) == 96, "");
static_assert(offsetof(AudioReaderInfo, reserved3) == 160, "");

static_assert(sizeof(ValueRequest) == 32, "ValueRequest is 32 bytes");
static_assert(offsetof(ValueRequest, size) == 0, "");
static_assert(sizeof(ValueReply) == 32, "ValueReply is 32 bytes");
static_assert(offsetof(ValueReply, size) == 0, "");
static_assert(offsetof(ValueReply, bufferSize) == 4, "");
static_assert(offsetof(ValueReply, valueType) == 8, "");
static_assert(offsetof(ValueReply, item) == 12, "");
static_assert(offsetof(ValueReply, untouched) == 16, "");
static_assert(offsetof(ValueReply, buffer) == 24, "");
static_assert(sizeof(ExtraTag) == 512, "ExtraTag is 512 bytes");
static_assert(offsetof(ExtraTag, name) == 0, "");
static_assert(offsetof(ExtraTag, value) == 256, "");

#endif
