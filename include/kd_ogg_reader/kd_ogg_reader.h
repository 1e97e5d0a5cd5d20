/**
 * @file kd_ogg_reader.h
 * @brief The host's view of the kd_ogg_reader module: identifiers, records,
 *        interfaces in slot order, export signatures, and the contract of
 *        each.
 *
 * A host does not link the module. It includes this header, loads the module
 * at run time by its full path (`kd_ogg_reader.so` with `dlopen` on Linux,
 * `kd_ogg_reader.dll` with `LoadLibraryW` on Windows), looks up the exports
 * by name, asks `DllGetClassObject` for ::CLSID_KDOggReader and makes readers
 * with the class object's IClassFactory::CreateInstance. A host's build gets
 * the installed module's path from the CMake package (`kd_ogg_reader_MODULE`)
 * or from `pkg-config --variable=module kd_ogg_reader`; the host guide
 * (docs/host-guide.md) walks through a complete host.
 *
 * The header is valid C++17 and declares the records at their byte offsets,
 * checked by `static_assert`s; pointers are 8 bytes (64-bit builds only).
 *
 * @section kd_exports The five exports
 *
 * | name | signature | what it does |
 * |---|---|---|
 * | `DllGetClassObject` | ::KDDllGetClassObjectFn | hands out the reader's class object |
 * | `DllCanUnloadNow` | ::KDDllCanUnloadNowFn | tells whether the module may be unloaded |
 * | `DllRegisterServer` | ::KDDllRegisterServerFn | writes the class registration |
 * | `DllUnregisterServer` | ::KDDllUnregisterServerFn | removes it |
 * | `KDSetHost` | ::KDSetHostFn | hands the host's object to the module |
 *
 * The module exports these five names and nothing else (C linkage,
 * undecorated). Look each one up once after loading.
 *
 * @section kd_results Results
 *
 * Every export and interface operation answers an ::HRESULT (AddRef and
 * Release answer a count) and lets no exception out. A null result pointer
 * gives ::E_POINTER; a refused request leaves the caller's result pointer
 * null wherever it was given. Each operation below lists every code it can
 * answer and what it writes when it fails.
 *
 * @section kd_threads Threading
 *
 * The module starts no thread; every call is answered on the calling thread.
 * - The exports and the class object may be called from any thread, at once,
 *   except that `KDSetHost` calls must not overlap one another.
 * - A reader is used by one thread at a time: no two calls on the same reader
 *   may overlap, over both of its interfaces (IKDBasicAudioReaderW and
 *   IKDClientServerExchange2), the last Release included. It may move from
 *   thread to thread between calls.
 * - Separate readers share nothing mutable and may run on separate threads
 *   at once, also on the same file.
 * - AddRef and Release are atomic.
 *
 * @section kd_pcm The PCM that Read delivers
 *
 * IKDBasicAudioReader::Read delivers interleaved signed 16-bit little-endian
 * PCM: each frame holds one sample per channel, `nBlockAlign` =
 * `nChannels` × 2 bytes. GetInfo describes it with a plain
 * `WAVE_FORMAT_PCM` record, which carries no channel mask, but the channels
 * of a frame come in the order of the Vorbis I format, not in the order that
 * WAV files and audio devices assume:
 *
 * | channels | order within a frame | WAV order takes the channels | WAV channel mask |
 * |---|---|---|---|
 * | 1 | mono | 0 | 0x4 |
 * | 2 | left, right | 0 1 | 0x3 |
 * | 3 | left, centre, right | 0 2 1 | 0x7 |
 * | 4 | front left, front right, rear left, rear right | 0 1 2 3 | 0x33 |
 * | 5 | front left, centre, front right, rear left, rear right | 0 2 1 3 4 | 0x37 |
 * | 6 (5.1) | front left, centre, front right, rear left, rear right, LFE | 0 2 1 5 3 4 | 0x3F |
 * | 7 (6.1) | front left, centre, front right, side left, side right, rear centre, LFE | 0 2 1 6 5 3 4 | 0x70F |
 * | 8 (7.1) | front left, centre, front right, side left, side right, rear left, rear right, LFE | 0 2 1 7 5 6 3 4 |
 * 0x63F | | 9 to 255 | no defined order | as delivered | none |
 *
 * Mono and stereo play as delivered. To play three to eight channels through
 * a device (or write a WAV file) that expects the WAV order, a host moves the
 * samples of each frame: sample `i` of the device's frame is sample
 * `order[i]` of the delivered frame, with `order` the row's third column
 * (for 5.1: front left, front right, centre, LFE, rear left, rear right).
 * It then describes the stream with `WAVE_FORMAT_EXTENSIBLE` and the row's
 * channel mask, since a plain PCM record with more than two channels leaves
 * the speakers to the device's guess. The module itself never reorders.
 *
 * A chained file (several Ogg Vorbis streams one after another) is read as
 * one stream whose frames are counted from the start of the first link
 * across all links. GetInfo gives the first link's channel count and rate,
 * and every frame is delivered in that format:
 * - a link with another sample rate is converted to the first link's rate
 *   (libsoxr, 20-bit precision, linear phase: flat within 0.01 dB up to 91 %
 *   of the lower rate's Nyquist frequency, images and aliases below
 *   -120 dB), so it plays at its own speed and pitch; it takes its duration
 *   at the first link's rate on the timeline (its frames × the first rate /
 *   its rate, rounded to the nearest frame, halves up), and `totalFrames`
 *   is the sum of the links' frames counted so. A seek into such a link
 *   decodes and converts one block of about 16,384 frames around the
 *   target, and gives what reading on gives, byte for byte. A link at the
 *   first link's rate is delivered as a plain decode gives it;
 * - a link with another channel count is mixed into the first layout (the
 *   table below), with the same 16-bit rounding and saturation as every
 *   other frame.
 *
 * Tags come from the first link.
 *
 * The mix of a link with another channel count into the first link's
 * layout:
 * - a mono link feeds every channel at full level: each channel is exactly
 *   the mono link's own 16-bit samples;
 * - otherwise each channel goes to the channel of the same position, and a
 *   channel the first layout lacks is folded in as the usual downmix
 *   matrices do:
 *
 * | the link's channel | where the first layout lacks it, it goes to |
 * |---|---|
 * | centre | left and right, × 0.7071 each (-3 dB) |
 * | left, right (into mono) | the mono channel, × 0.7071 |
 * | side left / right | the rear of its side × 1; else the front of its side × 0.7071; into mono × 0.5 |
 * | rear left / right | the side of its side × 1; else the front of its side × 0.7071; into mono × 0.5 |
 * | rear centre | both rears, else both sides, else both fronts, × 0.7071 each; into mono × 0.7071 |
 * | LFE | nowhere: dropped unless the first layout has an LFE channel |
 *
 * - a channel the link lacks stays silent;
 * - where either layout has more than eight channels (no defined order),
 *   channel i of the link goes to channel i modulo the first layout's count;
 * - last, every gain is divided by the largest sum of gains into one
 *   channel, where that exceeds 1: one factor for the whole table, so that
 *   the mix keeps its balance and a link within full scale cannot exceed it
 *   in any channel. For example 5.1 into stereo: left = 0.4142 front left +
 *   0.2929 centre + 0.2929 rear left; 5.1 into mono: 0.2929 centre + 0.2071
 *   (front left + front right) + 0.1464 (rear left + rear right); stereo
 *   into mono: the mean of the two; stereo into 5.1: the fronts, the rest
 *   silent; 7.1 into 5.1: every gain 0.5, the sides added to the rears.
 *
 * @section kd_faults Fault containment
 *
 * Every call into the decoder (opening, probing, seeking, decoding, closing)
 * runs inside a guarded region. A processor fault raised there by a damaged
 * file (an invalid memory access, a bus error, an arithmetic fault, an
 * illegal instruction) ends that region instead of the host:
 * - while opening or probing: OpenW/Open answer ::E_FAIL and CanOpenW/CanOpen
 *   ::S_FALSE, with no file open;
 * - while reading: Read answers ::S_OK with what it wrote before the fault;
 *   the next Read sets the decoder up afresh on the same file and seeks to
 *   its start frame;
 * - while closing: the fault is ignored and the file counts as closed.
 *
 * On Linux the regions rest on signal handlers: at the first guarded call
 * (the first open or probe), the module installs one handler for SIGSEGV,
 * SIGBUS, SIGFPE and SIGILL, process-wide, remembering the handlers it
 * replaces. A fault on a thread inside a region ends the region; every other
 * one is passed on to the handler that was there before (or meets the
 * default action), so the host's own faults behave as without the module.
 * At unload the module puts the earlier handlers back, unless another has
 * replaced its own since. What a host must know:
 * - A host that installs its own handler for one of these signals after the
 *   module's first open takes the decoder's faults over: they reach the
 *   host's handler instead of ending the region. A host that needs handlers
 *   of its own installs them before the first open (the module then hands
 *   every fault outside its regions on to them), or chains to the handler it
 *   found when it installs a later one.
 * - The handler runs on the alternate signal stack where the thread has one
 *   (`SA_ONSTACK`): a stack overflow inside the decoder is contained only on
 *   a thread that has set up an alternate stack with `sigaltstack`.
 * - A debugger stops at such a fault before the module's handler sees it.
 *
 * On Windows the regions are structured exception frames (`__try` /
 * `__except`) around the decoder calls; they take access violations, page
 * errors, misalignment, integer and floating-point faults and illegal or
 * privileged instructions, and pass every other exception on (stack
 * overflow, C++ exceptions, breakpoints). A host's vectored exception
 * handler sees each fault first, before the region does.
 *
 * Damage that raises no processor fault (a decoder that writes its own memory
 * out of bounds without trapping) cannot be contained by any guard.
 *
 * @section kd_unload Unloading
 *
 * - `DllCanUnloadNow` answers ::S_OK once no reference to the class object is
 *   held and every `LockServer(TRUE)` has been matched. Readers do not hold
 *   the module: before unloading, the host releases every reader and every
 *   interface it got from one, and stops using the `formatBlock` pointers
 *   they gave. A call into a reader after unload jumps into unmapped code.
 * - No call into the module may be running, on any thread, while it unloads.
 * - At unload the module releases the host interface it holds (see
 *   ::KDSetHostFn), so the host's object must still be alive then; shuts the
 *   logging library down, which also ends the host's own use of that library
 *   if it shares it; gives back the fault handlers (Linux); and frees its
 *   string pools.
 * - On Linux `dlclose` really unmaps the module (it is not `RTLD_NODELETE`,
 *   has no GNU-unique symbols and leaves no thread running); on Windows
 *   `FreeLibrary` does. A later load in the same process starts afresh.
 */
#ifndef KD_OGG_READER_H
#define KD_OGG_READER_H

#include "com_base.h"

/* ---- Identifiers ------------------------------------------------------ */

/**
 * @brief The one class that `DllGetClassObject` serves: the Ogg reader,
 *        {883E7B91-E9FD-4F93-A885-1C976B777FEC}.
 */
inline constexpr CLSID CLSID_KDOggReader = {
    0x883E7B91, 0xE9FD, 0x4F93, {0xA8, 0x85, 0x1C, 0x97, 0x6B, 0x77, 0x7F, 0xEC}};

/**
 * @brief The class that `DllRegisterServer` writes to the registry,
 *        {27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}.
 *
 * It is not the class that `DllGetClassObject` serves: asking for it there
 * answers ::E_INVALIDARG. Hosts load readers with ::CLSID_KDOggReader.
 */
inline constexpr CLSID CLSID_KDOggReaderRegistered = {
    0x27715D07, 0x9DFF, 0x4FD1, {0xAD, 0x54, 0x23, 0x87, 0xAC, 0xF4, 0xF0, 0xD5}};

/**
 * @brief Identifier of IKDBasicAudioReader,
 *        {D3F3CA29-530E-483B-8552-C85C94635D67}.
 *
 * A reader answers it with the same pointer as ::IID_IKDBasicAudioReaderW,
 * which carries all thirteen slots of IKDBasicAudioReaderW.
 */
inline constexpr IID IID_IKDBasicAudioReader = {
    0xD3F3CA29, 0x530E, 0x483B, {0x85, 0x52, 0xC8, 0x5C, 0x94, 0x63, 0x5D, 0x67}};
/** @brief Identifier of IKDBasicAudioReaderW,
 *         {AC7C68F2-FF31-42C0-8A59-C44A0DC68A09}. */
inline constexpr IID IID_IKDBasicAudioReaderW = {
    0xAC7C68F2, 0xFF31, 0x42C0, {0x8A, 0x59, 0xC4, 0x4A, 0x0D, 0xC6, 0x8A, 0x09}};
/** @brief Identifier of IKDClientServerExchange2, the tag queries,
 *         {A25F9623-DCE1-4412-BB49-396960C700CC}. */
inline constexpr IID IID_IKDClientServerExchange2 = {
    0xA25F9623, 0xDCE1, 0x4412, {0xBB, 0x49, 0x39, 0x69, 0x60, 0xC7, 0x00, 0xCC}};
/** @brief Identifier of IKDOggReaderLinks, the optional description of a
 *         chained file's links, {67C87E1E-F701-4B58-B07E-70E0B0F3A32D}. */
inline constexpr IID IID_IKDOggReaderLinks = {
    0x67C87E1E, 0xF701, 0x4B58, {0xB0, 0x7E, 0x70, 0xE0, 0xB0, 0xF3, 0xA3, 0x2D}};

/** @brief Identifier of IKDHost, the host's interface that `KDSetHost`
 *         asks for, {A1AD26B3-77B5-48B1-B608-09880DF81251}. */
inline constexpr IID IID_IKDHost = {0xA1AD26B3, 0x77B5, 0x48B1, {0xB6, 0x08, 0x09, 0x88, 0x0D, 0xF8, 0x12, 0x51}};

/** @brief Query group of every tag item of IKDClientServerExchange2::QueryValue,
 *         {108E7231-85B4-4AFE-AB80-9CD34924028C}. */
inline constexpr GUID KD_GUID_TagQueryGroup = {
    0x108E7231, 0x85B4, 0x4AFE, {0xAB, 0x80, 0x9C, 0xD3, 0x49, 0x24, 0x02, 0x8C}};

/* ---- Records ---------------------------------------------------------- */

#if !defined(_WIN32)
/** @brief `wFormatTag` of plain PCM. */
#define WAVE_FORMAT_PCM 1
#pragma pack(push, 1)
/**
 * @brief A PCM format record, byte-packed, 18 bytes, as on Windows (where
 *        `<mmreg.h>` declares it).
 */
typedef struct tWAVEFORMATEX {
    uint16_t wFormatTag;       ///< ::WAVE_FORMAT_PCM (1)
    uint16_t nChannels;        ///< channels per frame
    uint32_t nSamplesPerSec;   ///< frames per second, in Hz
    uint32_t nAvgBytesPerSec;  ///< `nBlockAlign` × `nSamplesPerSec`
    uint16_t nBlockAlign;      ///< bytes per frame: `nChannels` × `wBitsPerSample` / 8
    uint16_t wBitsPerSample;   ///< bits per sample: 16 (0 before a reader's first open)
    uint16_t cbSize;           ///< bytes of format data after the record: 0
} WAVEFORMATEX;
#pragma pack(pop)
#else
#include <mmreg.h>
#endif

/**
 * @brief Stream information that IKDBasicAudioReader::GetInfo fills: the
 *        format, length, bit rate and a one-line description of the most
 *        recently opened file. 176 bytes, all values little-endian.
 *
 * Before a reader's first successful open every value is 0 except the fixed
 * ones (`size`, `formatCode`, `kindCode`, `formatBlockCount`,
 * `formatBlockSize`, `formatBlock`), `waveFormat.wFormatTag` 1, and the
 * description "0 Hz, Stereo, 0 kBit/s".
 */
struct AudioReaderInfo {
    uint32_t size;         ///< 176, the record's own size (::KD_AUDIO_READER_INFO_SIZE)
    uint32_t formatCode;   ///< 243 (::KD_AUDIO_READER_FORMAT_CODE); its meaning lies with the host
    uint32_t kindCode;     ///< 5 (::KD_AUDIO_READER_KIND_CODE); its meaning lies with the host
    uint32_t reserved0;    ///< 0
    uint8_t reserved1[8];  ///< 0
    /** Length of the whole file in sample frames (one sample per channel),
     *  all links of a chain together, as the decoder counts it. */
    int64_t totalFrames;
    /** Average bit rate of the whole file in kbit/s: the decoder's bits per
     *  second divided by 1000, truncated toward zero. The decoder counts each
     *  link's bytes from its first audio page on, over the length of all
     *  links: in a chain each link but the last up to the start of the next
     *  link (the later links' header pages are not counted), and the last
     *  link (a file's only one) up to the start of the file's last page, or
     *  to the end of the file when all its audio is in that page. So a file
     *  of only a few pages shows a little less than it holds; a damaged file
     *  whose rate cannot be computed shows 0. */
    int32_t bitrateKbit;
    uint8_t reserved2[24];  ///< 0
    /** The PCM that Read delivers: ::WAVE_FORMAT_PCM, the first link's channel
     *  count and rate, 16 bits, `nBlockAlign` = channels × 2. The channel order
     *  is the Vorbis one (see @ref kd_pcm), which this record cannot state. */
    WAVEFORMATEX waveFormat;
    uint8_t alignment[2];       ///< 0
    uint32_t formatBlockCount;  ///< 1
    uint32_t formatBlockSize;   ///< 18, the size of the block at `formatBlock`
    /** The reader's own copy of the format: the same values as `waveFormat`
     *  (all zero before the first open). It belongs to the reader: valid
     *  until the reader is destroyed, changed by its next successful open or
     *  probe, never to be freed or written by the host. */
    const WAVEFORMATEX* formatBlock;
    /** One line of text, NUL-terminated, the rest of the field zero:
     *  "<rate> Hz, <layout>, <kbit> kBit/s" (format "%d Hz, %s, %d kBit/s"),
     *  for example "44100 Hz, Stereo, 192 kBit/s". The rate is
     *  `waveFormat.nSamplesPerSec` as a signed decimal; the layout is "Mono"
     *  for exactly one channel and "Stereo" for every other count (0, 2, and
     *  also 3 to 255: a 5.1 file says "Stereo"); kbit is `bitrateKbit`, which
     *  can be 0 or negative. At most 39 characters, so it is never cut. The
     *  text is not translated; a host that shows the layout builds its own
     *  text from `waveFormat`. */
    char description[64];
    uint8_t reserved3[16];  ///< 0
};

/** @brief The request record of IKDClientServerExchange2::QueryValue,
 *         32 bytes, read only. */
struct ValueRequest {
    uint32_t size;       ///< must be 32, else the query answers ::E_INVALIDARG
    uint8_t unused[28];  ///< not read
};

/** @brief The reply record of IKDClientServerExchange2::QueryValue,
 *         32 bytes, provided by the host and partly written by the reader. */
struct ValueReply {
    uint32_t size;  ///< must be 32, else the query answers ::E_INVALIDARG
    /** In (data query): the bytes available at `buffer`. Out (size query):
     *  the bytes the answer needs. */
    uint32_t bufferSize;
    /** For text items the host sets ::KD_VALUE_TYPE_WIDE_TEXT (7); a size
     *  query for a tag entry sets it to ::KD_VALUE_TYPE_EXTRA_TAG (17). */
    uint32_t valueType;
    uint32_t item;         ///< for text items the host repeats the item number here
    uint8_t untouched[8];  ///< neither read nor written
    void* buffer;          ///< data query: the host's buffer that receives the answer
};

/**
 * @brief One extra tag as IKDClientServerExchange2::QueryValue hands it
 *        over: a Vorbis comment's field name and value, 512 bytes.
 *
 * Each field is NUL-terminated and zero after its terminator. Only comments
 * of fewer than 256 bytes in all (name, "=" and value) are handed over, so
 * each field holds at most 254 bytes of text.
 */
struct ExtraTag {
    char name[256];   ///< the field name, case as in the file
    char value[256];  ///< the value, bytes as stored in the file (UTF-8 by the comment format, not checked)
};

/** @brief Items of IKDClientServerExchange2::QueryValue, all in the group
 *         ::KD_GUID_TagQueryGroup. */
enum {
    KD_ITEM_ALBUM = 162,              ///< the album, as wide text
    KD_ITEM_ARTIST = 163,             ///< the artist, as wide text
    KD_ITEM_TITLE = 164,              ///< the title, as wide text
    KD_ITEM_EXTRA_TAG_CURRENT = 165,  ///< the extra tag at the cursor, which stays
    KD_ITEM_EXTRA_TAG_FIRST = 4096,   ///< moves the cursor to the first extra tag and answers it
    KD_ITEM_EXTRA_TAG_NEXT = 4097,    ///< moves the cursor to the next extra tag and answers it
};
/** @brief Value types of ValueReply::valueType. */
enum {
    KD_VALUE_TYPE_WIDE_TEXT = 7,   ///< UTF-16 text with its NUL: the host sets it for the text items
    KD_VALUE_TYPE_EXTRA_TAG = 17,  ///< an ::ExtraTag: the reader sets it on a tag entry's size query
};
/** @brief The `flags` value of IKDClientServerExchange2::QueryValue that
 *         makes a size query; every other value makes a data query. */
#define KD_QUERY_FLAG_SIZE 0x10000000u

/** @brief Fixed values of ::AudioReaderInfo. */
enum {
    KD_AUDIO_READER_INFO_SIZE = 176,    ///< AudioReaderInfo::size
    KD_AUDIO_READER_FORMAT_CODE = 243,  ///< AudioReaderInfo::formatCode
    KD_AUDIO_READER_KIND_CODE = 5,      ///< AudioReaderInfo::kindCode
};

/* ---- Interfaces, in slot order ---------------------------------------- */

/**
 * @brief The reader: opens one Ogg Vorbis file at a time by path, reports
 *        its format and delivers its PCM from any frame.
 *
 * A reader is made by the class object's IClassFactory::CreateInstance and
 * starts with no file open. Its QueryInterface answers:
 *
 * | identifier | gives |
 * |---|---|
 * | ::IID_IKDBasicAudioReader, ::IID_IKDBasicAudioReaderW, ::IID_IUnknown | the same pointer, carrying all thirteen
 * slots of IKDBasicAudioReaderW | | ::IID_IKDClientServerExchange2 | the reader's tag queries (same object, same
 * reference count) | | ::IID_IKDOggReaderLinks | the description of the open file's links (same object, same reference
 * count) | | anything else | ::E_NOINTERFACE, result null |
 *
 * and ::E_POINTER for a null result pointer.
 *
 * A file is open after a successful OpenW or Open, until Close, the next
 * OpenW, Open, CanOpenW or CanOpen, or the last Release. Read and
 * IKDClientServerExchange2::QueryValue need an open file; GetInfo does not.
 * The last Release closes the file and destroys the reader.
 *
 * Threading: one thread at a time per reader, over all its interfaces (see
 * @ref kd_threads).
 */
struct IKDBasicAudioReader : IUnknown {
    /**
     * @brief Probes whether a file, named by an 8-bit path, opens as Ogg Vorbis.
     *
     * The path is converted from the system's ANSI code page (UTF-8 on
     * Linux) to UTF-16 and handed to CanOpenW through the reader's own
     * table; its answer is this one's.
     * @param path NUL-terminated 8-bit text. A null or empty path, or one
     *        that does not convert, becomes the empty path: ::S_FALSE.
     * @retval S_OK the file opens and decodes as Ogg Vorbis (see CanOpenW).
     * @retval S_FALSE it does not; see CanOpenW.
     * @retval E_OUTOFMEMORY memory for the converted path could not be had;
     *         nothing was probed and the reader is as it was (an open file
     *         stays open).
     */
    /* 3 */ virtual HRESULT KD_STDCALL CanOpen(const char* path) = 0;
    /**
     * @brief Opens a file, named by an 8-bit path, for decoding.
     *
     * The path is converted from the system's ANSI code page (UTF-8 on
     * Linux) to UTF-16 and handed, with the three further values, to OpenW
     * through the reader's own table; its answer is this one's. A Linux file
     * name that is not valid UTF-8 cannot be opened through either path slot.
     * @param path NUL-terminated 8-bit text. A null or empty path, or one
     *        that does not convert, becomes the empty path: ::E_FAIL.
     * @param arg1,arg2,arg3 not read; pass 0.
     * @retval S_OK the file is open (see OpenW).
     * @retval E_FAIL it could not be opened; no file is open (see OpenW).
     * @retval E_OUTOFMEMORY memory for the converted path could not be had;
     *         nothing was opened and the reader is as it was (an open file
     *         stays open).
     */
    /* 4 */ virtual HRESULT KD_STDCALL Open(const char* path, intptr_t arg1, uint32_t arg2, intptr_t arg3) = 0;
    /**
     * @brief Closes the open file and drops its tag answers.
     *
     * GetInfo goes on reporting the closed file. Closing a reader with no
     * file open does nothing.
     * @retval S_OK always.
     */
    /* 5 */ virtual HRESULT KD_STDCALL Close() = 0;
    /**
     * @brief Fills the stream information record for the most recently
     *        opened file.
     *
     * Needs no open file: it reports the last file that opened (or probed)
     * successfully, also after Close or a failed open, and the zero record
     * of ::AudioReaderInfo before the first. The record is a copy; its
     * `formatBlock` points into the reader.
     * @param info at least 176 bytes, aligned as the record is (8 bytes,
     *        `alignof(AudioReaderInfo)`, which a variable or a `new` of the
     *        type has); all 176 are written.
     * @retval S_OK the record is filled.
     * @retval E_POINTER `info` is null; nothing is written.
     */
    /* 6 */ virtual HRESULT KD_STDCALL GetInfo(AudioReaderInfo* info) = 0;
    /**
     * @brief Reserved slot: reads no argument, does nothing.
     * @return 0 (::S_OK), always.
     */
    /* 7 */ virtual HRESULT KD_STDCALL Reserved1() = 0;
    /**
     * @brief Reserved slot: reads no argument, does nothing.
     * @return 0 (::S_OK), always.
     */
    /* 8 */ virtual HRESULT KD_STDCALL Reserved2() = 0;
    /**
     * @brief Decodes PCM from a frame position into the caller's buffer.
     *
     * Writes interleaved signed 16-bit little-endian PCM in the layout that
     * GetInfo reports, channels in the Vorbis order (see @ref kd_pcm),
     * starting with frame `startFrame` of the file's timeline. Each link's
     * frames are counted from the end of its first audio packet (frame 0 is
     * the first frame a decode gives; granule position N of a stream that
     * starts at 0 is frame N), and each link is as long as libvorbisfile
     * counts it; in a chain the links follow one another, as `totalFrames`
     * counts them.
     *
     * **Positioning.** The reader keeps the frame where the previous Read
     * ended (0 after an open). A Read that starts there goes on without a
     * seek, so consecutive reads stream; any other start seeks first, to the
     * exact frame. Reading on and seeking place every decoded packet by the
     * same rule (see docs/reader-behaviour.md), so a Read that streams and
     * one that seeks deliver the same frames for the same positions. A seek
     * starts from the nearest page before its target that the reader has
     * learned; the first seek far into a file may first read the pages up
     * to the target without decoding them. After each Read the kept frame
     * has moved on by the frames written.
     *
     * **How much is written.** Whole frames from the start of the buffer, as
     * many as fit in `byteCount` and the file still has from `startFrame`:
     * min(`byteCount` / `nBlockAlign`, `totalFrames` − `startFrame`) frames,
     * that many × `nBlockAlign` bytes. The bytes after them are left as they
     * were, so is the rest of a `byteCount` that is not a multiple of
     * `nBlockAlign`.
     *
     * | request | written | answer |
     * |---|---|---|
     * | a file open, `buffer` set, 0 ≤ `startFrame` < `totalFrames`, `byteCount` ≥ `nBlockAlign` | the frames above |
     * ::S_OK | | `byteCount` above 0 but below one frame (2 bytes of a stereo file) | nothing | ::S_OK | | `byteCount`
     * negative | nothing (the seek to `startFrame` is still made) | ::S_OK | | `startFrame` = `totalFrames` (the end) |
     * nothing | ::S_OK | | `startFrame` negative or beyond `totalFrames` | nothing; the kept frame stays | ::S_OK | |
     * no file open, `buffer` null, or `byteCount` 0 | nothing | ::E_FAIL |
     *
     * **Damaged files** keep the same timeline, with silence for what is
     * missing, and the audio that survives stands at its frames (see
     * docs/reader-behaviour.md): the frames of a hole (missing or corrupt
     * pages) and of the packet after it are silence; a page written twice
     * is read once; a granule position that disagrees with the packets
     * around it is ignored; audio that the pages place behind frames
     * already delivered is left out; a truncated end delivers what the file
     * holds and then silence up to `totalFrames`, as does a last page that
     * claims a position past its audio; each link of a chain stays within
     * its own stretch of the timeline. An error reading the file, or a
     * processor fault contained in the decoder (see @ref kd_faults), ends
     * the Read early with what was written so far. A seek to a part of the
     * file that cannot be read writes nothing.
     *
     * Read answers ::S_OK whether or not it filled the buffer, and reports no
     * count. A host knows what to expect from `totalFrames` (the formula
     * above); where a damaged file must play as silence rather than as stale
     * bytes, it zeroes the buffer before each Read. The next Read at
     * `startFrame` + the frames asked for is exact again: it seeks when the
     * reader stands elsewhere.
     *
     * Read decodes straight into the buffer and allocates nothing.
     * @param startFrame the first frame wanted, counted from 0.
     * @param buffer the host's buffer of at least `byteCount` bytes, at any
     *        address: it needs no alignment, an odd one included.
     * @param byteCount the bytes available at `buffer`.
     * @retval S_OK whatever was written, also nothing (see the table).
     * @retval E_FAIL no file is open, `buffer` is null or `byteCount` is 0;
     *         nothing is written.
     */
    /* 9 */ virtual HRESULT KD_STDCALL Read(int64_t startFrame, void* buffer, int32_t byteCount) = 0;
    /**
     * @brief Reserved slot: reads no argument, does nothing.
     * @retval E_NOTIMPL always.
     */
    /* 10 */ virtual HRESULT KD_STDCALL Reserved3() = 0;
};

/**
 * @brief The reader with wide (UTF-16) paths: IKDBasicAudioReader and two
 *        more slots.
 *
 * Every reader interface pointer carries these slots, whichever reader
 * identifier it was asked for with.
 */
struct IKDBasicAudioReaderW : IKDBasicAudioReader {
    /**
     * @brief Probes whether a file opens and decodes as Ogg Vorbis.
     *
     * Closes any open file first (its tag answers go with it), opens `path`
     * as OpenW does, and closes it again, whatever the outcome: afterwards
     * no file is open. A successful probe counts as the most recent open:
     * GetInfo then reports the probed file.
     * @param path NUL-terminated UTF-16 (see OpenW).
     * @retval S_OK the file opens and decodes as Ogg Vorbis.
     * @retval S_FALSE it does not, for any of the reasons that make OpenW
     *         answer ::E_FAIL; GetInfo still reports the earlier file.
     */
    /* 11 */ virtual HRESULT KD_STDCALL CanOpenW(const KDWCHAR* path) = 0;
    /**
     * @brief Opens a file for decoding.
     *
     * Closes any open file first, as Close does, then opens `path` for
     * reading and hands it to the decoder. The file stays open until Close,
     * the next OpenW, Open, CanOpenW or CanOpen, or the last Release. After
     * a successful open the reader stands at frame 0, GetInfo reports this
     * file and the tag queries answer its comments.
     * @param path NUL-terminated UTF-16. On Linux it is converted to UTF-8
     *        for the system (a path with an unpaired surrogate cannot be
     *        opened); the file is not inherited by child processes, on either
     *        system.
     * @param arg1,arg2,arg3 not read by this reader; pass 0.
     * @retval S_OK the file is open.
     * @retval E_FAIL the file could not be opened, for any reason alike: a
     *         null or empty path, a missing or unreadable file, a directory,
     *         a file that cannot be positioned at its end (a pipe), a file
     *         that is not Ogg Vorbis (or whose headers are damaged), memory
     *         that could not be had, or a processor fault contained while
     *         opening. No file is open afterwards, and GetInfo still reports
     *         the last file opened successfully. A host that wants to say
     *         why checks the file itself.
     */
    /* 12 */ virtual HRESULT KD_STDCALL OpenW(const KDWCHAR* path, intptr_t arg1, uint32_t arg2, intptr_t arg3) = 0;
};

/**
 * @brief The reader's tag queries: album, artist and title as wide text, and
 *        every other comment as a raw name/value entry through a cursor.
 *
 * Asked for with ::IID_IKDClientServerExchange2 on a reader. It is the same
 * reader with the same reference count: QueryInterface answers as the
 * reader's does (::IID_IUnknown and the reader identifiers give the reader
 * interface), and its threading rule is the reader's.
 */
struct IKDClientServerExchange2 : IUnknown {
    /**
     * @brief Reserved slot: reads no argument, does nothing.
     * @retval E_NOTIMPL always.
     */
    /* 3 */ virtual HRESULT KD_STDCALL Reserved4() = 0;
    /**
     * @brief Answers one tag query about the open file.
     *
     * Every item belongs to the group ::KD_GUID_TagQueryGroup:
     *
     * | item | answer |
     * |---|---|
     * | ::KD_ITEM_ALBUM (162), ::KD_ITEM_ARTIST (163), ::KD_ITEM_TITLE (164) | wide text: UTF-16 with its NUL |
     * | ::KD_ITEM_EXTRA_TAG_FIRST (4096) | moves the cursor to the first extra tag, answers that ::ExtraTag |
     * | ::KD_ITEM_EXTRA_TAG_NEXT (4097) | moves the cursor one on, answers the ::ExtraTag there |
     * | ::KD_ITEM_EXTRA_TAG_CURRENT (165) | answers the ::ExtraTag at the cursor, which stays |
     *
     * A question takes two calls: a size query (`flags` =
     * ::KD_QUERY_FLAG_SIZE) tells how many bytes the answer needs, and a data
     * query (any other `flags`) copies the answer into `reply->buffer`.
     *
     * **Checks, in this order:**
     * 1. `group` is another, or `item` none of the six: ::E_NOTIMPL (even with
     *    null records and no file open).
     * 2. `request` or `reply` is null: ::E_POINTER.
     * 3. `request->size` or `reply->size` is not 32: ::E_INVALIDARG.
     * 4. No file is open: ::E_FAIL.
     * 5. The first query that gets this far after an open collects the
     *    file's comments; when memory for them cannot be had:
     *    ::E_OUTOFMEMORY. The comments of this file are then not collected
     *    again: the tag entries answer ::S_FALSE and the text items what was
     *    collected before the failure.
     * 6. The item's answer, below.
     *
     * **Text items** (162, 163, 164):
     * - `reply->item` must be the item and `reply->valueType` must be
     *   ::KD_VALUE_TYPE_WIDE_TEXT, else ::E_INVALIDARG, size queries too.
     * - Size query: `reply->bufferSize` becomes (characters + 1) × 2;
     *   ::S_OK.
     * - Data query: with `reply->buffer` null or `reply->bufferSize` below
     *   that size, ::E_INVALIDARG and nothing is written; otherwise exactly
     *   that many bytes are copied, the NUL included; ::S_OK.
     * - A file without that comment answers the empty text: 2 bytes, one NUL.
     *
     * **Tag entries** (4096, 4097, 165):
     * - The cursor: 4096 sets it to the first entry, 4097 moves it one on
     *   (on a size query too, and also past the end, from where only 4096
     *   brings it back), 165 leaves it. It starts at the first entry for
     *   each opened file, so 4097 right after an open answers the second.
     * - A cursor on no entry (past the end, or the file has no extra tag):
     *   ::S_FALSE, nothing written.
     * - Size query: `reply->valueType` becomes ::KD_VALUE_TYPE_EXTRA_TAG and
     *   `reply->bufferSize` 512; ::S_OK.
     * - Data query: with `reply->buffer` null or `reply->bufferSize` below
     *   512, ::E_INVALIDARG and nothing is written (the cursor has moved
     *   already); otherwise the 512-byte entry is copied; ::S_OK.
     *   `reply->item` and `reply->valueType` are not read.
     *
     * **The tag walk.** Since 4097 moves the cursor on every call, a host
     * moves with a size query and fetches with 165:
     * @code
     * for (uint32_t item = KD_ITEM_EXTRA_TAG_FIRST;; item = KD_ITEM_EXTRA_TAG_NEXT) {
     *     // size query of `item`: S_FALSE ends the walk
     *     // data query of KD_ITEM_EXTRA_TAG_CURRENT into a 512-byte ExtraTag
     * }
     * @endcode
     * Asking 4097 as a size query and again as a data query would skip a tag.
     *
     * **What the tags are.** The comments of the file's first link, in file
     * order, with field names compared without regard to ASCII case:
     * - ARTIST, ALBUM and TITLE answer the text items, decoded from UTF-8
     *   (bytes that are not UTF-8 become U+FFFD); of several with one name,
     *   the last wins.
     * - METADATA_BLOCK_PICTURE is answered nowhere: the reader gives no cover
     *   art.
     * - Every other comment, one with an empty name too, is an extra tag:
     *   name and value as ::ExtraTag describes.
     * - Left out silently: a comment without "=", and a comment of 256 bytes
     *   or more in all (name, "=" and value), an ARTIST, ALBUM or TITLE too.
     *   A comment that holds a NUL byte ends at it.
     *
     * @param group ::KD_GUID_TagQueryGroup.
     * @param item one of the six items above.
     * @param request a ::ValueRequest with `size` 32; read only.
     * @param reply a ::ValueReply with `size` 32; see above for the fields
     *        read and written.
     * @param flags ::KD_QUERY_FLAG_SIZE for a size query, any other value for
     *        a data query.
     * @retval S_OK answered.
     * @retval S_FALSE the cursor stands on no extra tag.
     * @retval E_NOTIMPL another group, or another item.
     * @retval E_POINTER `request` or `reply` is null.
     * @retval E_INVALIDARG a record size is not 32; a text item's `reply->item`
     *         or `reply->valueType` is not as required; a data query's buffer
     *         is null or too small.
     * @retval E_FAIL no file is open.
     * @retval E_OUTOFMEMORY the comments could not be collected.
     */
    /* 4 */ virtual HRESULT KD_STDCALL QueryValue(REFGUID group, uint32_t item, ValueRequest* request,
                                                  ValueReply* reply, uint32_t flags) = 0;
    /**
     * @brief Reserved slot: reads no argument, does nothing.
     * @retval E_NOTIMPL always.
     */
    /* 5 */ virtual HRESULT KD_STDCALL Reserved5() = 0;
    /**
     * @brief Reserved slot: reads no argument, does nothing.
     * @retval E_NOTIMPL always.
     */
    /* 6 */ virtual HRESULT KD_STDCALL Reserved6() = 0;
};

/**
 * @brief One link of the open file, as IKDOggReaderLinks::GetLink
 *        describes it.
 */
struct KDOggLink {
    uint32_t size;         ///< 40, the record's size in bytes
    uint32_t channels;     ///< the link's own channel count
    uint32_t rate;         ///< the link's own sample rate in Hz
    uint32_t converted;    ///< 1 when its frames are converted to the first link's rate, else 0
    int64_t startFrame;    ///< the timeline frame where it begins (Read's positions)
    int64_t frames;        ///< its frames on the timeline, counted at the first link's rate
    int64_t nativeFrames;  ///< its frames at its own rate
};

/**
 * @brief The links of a chained file (several Ogg Vorbis streams one after
 *        another): where each begins on the timeline and its own format.
 *
 * Optional: a reader answers ::IID_IKDOggReaderLinks with this interface,
 * the same object with the same reference count (QueryInterface answers as
 * the reader's does), whose threading rule is the reader's. A host needs
 * it only to show or treat the links apart: Read delivers every link in the
 * format GetInfo reports (see @ref kd_pcm). A file of one stream has one
 * link.
 */
struct IKDOggReaderLinks : IUnknown {
    /**
     * @brief The number of links of the open file.
     * @param count receives the count (1 or more), or 0 when no file is open.
     * @retval S_OK a file is open.
     * @retval E_FAIL no file is open; `*count` is 0.
     * @retval E_POINTER `count` is null.
     */
    /* 3 */ virtual HRESULT KD_STDCALL GetLinkCount(int32_t* count) = 0;
    /**
     * @brief Describes one link of the open file.
     *
     * The links lie on the timeline one after the other, in file order:
     * link 0 begins at frame 0, and each further link where the one before
     * it ends (`startFrame` + `frames`); the last ends at `totalFrames`.
     * @param index the link, counted from 0.
     * @param link receives the description; written only on ::S_OK.
     * @retval S_OK a file is open and `index` names one of its links.
     * @retval E_INVALIDARG `index` is negative or not below GetLinkCount's
     *         count.
     * @retval E_FAIL no file is open.
     * @retval E_POINTER `link` is null.
     */
    /* 4 */ virtual HRESULT KD_STDCALL GetLink(int32_t index, KDOggLink* link) = 0;
};

/**
 * @brief The host's side: an interface that a host may implement and hand to
 *        the module through `KDSetHost` (::KDSetHostFn).
 *
 * The module holds one reference to it until the next `KDSetHost` or until
 * the module unloads, and calls nothing of it but QueryItem, once per
 * `KDSetHost`.
 */
struct IKDHost : IUnknown {
    /**
     * @brief The one question the module puts to the host, right after it
     *        takes the interface. The module uses nothing of the answer.
     * @param item 42.
     * @param kind points to 1.
     * @param buffer a 260-byte buffer, all zero.
     * @param size points to 260, the buffer's size in bytes.
     * @param flags 0.
     * @return not examined.
     */
    /* 3 */ virtual HRESULT KD_STDCALL QueryItem(uint32_t item, uint32_t* kind, void* buffer, uint32_t* size,
                                                 uint32_t flags) = 0;
};

/* ---- Exports ----------------------------------------------------------- */

extern "C" {
/**
 * @brief Signature of the export `DllGetClassObject`: hands out the
 *        reader's class object.
 *
 * The class object is one object per process: every request gives the same
 * pointer. Its first reference locks the module, the release of its last
 * one unlocks it (see ::KDDllCanUnloadNowFn).
 * @param clsid the class: only ::CLSID_KDOggReader is served.
 * @param iid ::IID_IClassFactory or ::IID_IUnknown; both give the same
 *        IClassFactory pointer.
 * @param result receives the class object, with a reference the caller
 *        releases.
 * @retval S_OK `*result` is the class object.
 * @retval E_INVALIDARG `clsid` is another class, ::CLSID_KDOggReaderRegistered
 *         too. The class is checked before anything else, so this is the
 *         answer even when `result` is null.
 * @retval E_POINTER `result` is null (for the served class).
 * @retval E_NOINTERFACE `iid` is neither; the reader's own interfaces come
 *         from IClassFactory::CreateInstance, not from here.
 *
 * On every failure with `result` given, `*result` is set to null. Any
 * thread, at once with other calls.
 */
typedef HRESULT(KD_STDCALL* KDDllGetClassObjectFn)(REFCLSID clsid, REFIID iid, void** result);
/**
 * @brief Signature of the export `DllCanUnloadNow`: whether the module may
 *        be unloaded.
 *
 * The module's lock count moves only with the class object's first and last
 * reference and with IClassFactory::LockServer; live readers do not count
 * (see @ref kd_unload). Any thread.
 * @retval S_OK the lock count is 0: no reference to the class object is held
 *         and every LockServer(TRUE) has been matched.
 * @retval S_FALSE the count is not 0, also when unmatched LockServer(FALSE)
 *         calls made it negative.
 */
typedef HRESULT(KD_STDCALL* KDDllCanUnloadNowFn)(void);
/**
 * @brief Signature of the export `DllRegisterServer`: writes the class
 *        registration.
 *
 * Writes two keys under `HKEY_CLASSES_ROOT`, all values `REG_SZ`:
 * `CLSID\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}` (::CLSID_KDOggReaderRegistered)
 * with the default value "KALDO Ogg Reader", and its subkey
 * `InprocServer32` with the module's absolute path as the default value.
 * Nothing else is written. On Linux the registry is a store of the
 * module's own: the file named by `$KD_REGISTRY_FILE`, else
 * `$XDG_CONFIG_HOME/kaldo/registry.db` (`~/.config/kaldo/registry.db`).
 *
 * Any thread; every registry change is atomic, also against other processes.
 * @retval S_OK both keys are written; registering again leaves the same.
 * @retval SELFREG_E_CLASS a key or value could not be written (no rights,
 *         a store that cannot be written): both keys are then removed, an
 *         earlier registration's included. When the module's own path or
 *         memory for it cannot be had, nothing is written or removed.
 */
typedef HRESULT(KD_STDCALL* KDDllRegisterServerFn)(void);
/**
 * @brief Signature of the export `DllUnregisterServer`: removes the class
 *        registration.
 *
 * Deletes the `InprocServer32` key, then the class key, trying both
 * whatever happens. Any thread.
 * @retval S_OK both keys were removed.
 * @retval S_FALSE a key could not be removed: nothing was registered, or
 *         another program added a subkey under the class key (the
 *         `InprocServer32` key is then gone and the class key stays).
 */
typedef HRESULT(KD_STDCALL* KDDllUnregisterServerFn)(void);
/**
 * @brief Signature of the export `KDSetHost`: hands the host's object to the
 *        module.
 *
 * Optional: the readers never use the host's object. The module releases
 * the interface it holds from an earlier call, asks `host` for ::IID_IKDHost,
 * keeps that interface until the next call or until the module unloads (it
 * is released then, on the unloading thread), and calls its
 * IKDHost::QueryItem once. Handing over the same object twice gives it one
 * Release and one new reference.
 *
 * Calls must not overlap one another.
 * @param host the host's object.
 * @retval S_OK the host gave ::IID_IKDHost, whatever QueryItem answered.
 * @retval E_POINTER `host` is null; an interface held before stays held.
 * @return otherwise what the host's QueryInterface answered (for example
 *         ::E_NOINTERFACE) when it gave no ::IID_IKDHost: the interface held
 *         before has already been released, and none is held. An exception
 *         thrown by the host's own calls is caught: ::E_OUTOFMEMORY for
 *         `std::bad_alloc`, ::E_FAIL for any other.
 */
typedef HRESULT(KD_STDCALL* KDSetHostFn)(IUnknown* host);
}

/* ---- Layout checks ------------------------------------------------------ */

/// @cond KD_LAYOUT_CHECKS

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
static_assert(alignof(AudioReaderInfo) == 8, "AudioReaderInfo is aligned for its 64-bit fields");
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
static_assert(sizeof(KDOggLink) == 40, "KDOggLink is 40 bytes");
static_assert(offsetof(KDOggLink, channels) == 4, "");
static_assert(offsetof(KDOggLink, rate) == 8, "");
static_assert(offsetof(KDOggLink, converted) == 12, "");
static_assert(offsetof(KDOggLink, startFrame) == 16, "");
static_assert(offsetof(KDOggLink, frames) == 24, "");
static_assert(offsetof(KDOggLink, nativeFrames) == 32, "");

/// @endcond

#endif
