/**
 * @file com_base.h
 * @brief The component-object base types that cross the boundary between a
 *        KALDO host and the kd_ogg_reader module.
 *
 * On Windows these are the system's own (`HRESULT`, `GUID`, `IUnknown`,
 * `IClassFactory` from `<objbase.h>`). On Linux the module and its hosts
 * agree on the binary contract declared here: fixed-width integers with the
 * Windows numeric codes, a 16-byte GUID, and interfaces as structs of pure
 * virtual functions with no virtual destructor, so that the Itanium C++ ABI
 * lays their tables out slot by slot, first slot first. This page documents
 * the Linux declarations; the Windows ones have the same meaning.
 *
 * Include kd_ogg_reader.h rather than this file: it includes this one.
 */
#ifndef KD_OGG_READER_COM_BASE_H
#define KD_OGG_READER_COM_BASE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)

#include <objbase.h>
#include <unknwn.h>

/* Wide text at the boundary: UTF-16 code units. */
typedef wchar_t KDWCHAR;
#define KDTEXT(text) L##text
#define KD_STDCALL STDMETHODCALLTYPE

#else /* Linux and other POSIX hosts */

/** @brief Result of every export and interface operation: 0 or above
 *  succeeds, below 0 fails; the numeric codes are the Windows ones. */
typedef int32_t HRESULT;
/** @brief Count answered by IUnknown::AddRef and IUnknown::Release. */
typedef uint32_t ULONG;
/** @brief Truth value of the boundary: 0 is false, any other value true. */
typedef int32_t BOOL;

/** @brief One unit of wide text at the boundary: a UTF-16 code unit.
 *
 * Wide text is NUL-terminated UTF-16. It is `char16_t` on Linux and
 * `wchar_t` on Windows (where `wchar_t` is UTF-16), so a Windows host hands
 * its own wide strings over unchanged. */
typedef char16_t KDWCHAR;
/** @brief Makes a literal of ::KDWCHAR units on every build:
 *  `KDTEXT("abc")` and `KDTEXT('a')`. */
#define KDTEXT(text) u##text
/** @brief Calling convention of the interface operations and exports:
 *  the default one on Linux, `STDMETHODCALLTYPE` on Windows. */
#define KD_STDCALL

/** @brief A 16-byte globally unique identifier, laid out as on Windows.
 *
 * Written in registry form, {883E7B91-E9FD-4F93-A885-1C976B777FEC} is
 * `{0x883E7B91, 0xE9FD, 0x4F93, {0xA8, 0x85, 0x1C, 0x97, 0x6B, 0x77, 0x7F, 0xEC}}`. */
typedef struct _GUID {
    uint32_t Data1;    ///< first 8 hexadecimal digits
    uint16_t Data2;    ///< next 4
    uint16_t Data3;    ///< next 4
    uint8_t Data4[8];  ///< last 16, two per byte
} GUID;
/** @brief An interface identifier. */
typedef GUID IID;
/** @brief A class identifier. */
typedef GUID CLSID;
/** @brief How an identifier is passed: by reference to const. */
#define REFGUID const GUID&
/** @brief How an interface identifier is passed. */
#define REFIID const IID&
/** @brief How a class identifier is passed. */
#define REFCLSID const CLSID&

/** @brief Two identifiers are equal when all 16 bytes are. */
inline bool operator==(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
/** @brief Two identifiers differ when any byte does. */
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

/** @name Result codes
 *  The codes that the module answers, with their Windows values. Which
 *  operation answers which, and when, is written at each operation.
 *  @{ */
/** @brief Success. */
#define S_OK ((HRESULT)0)
/** @brief Success with a negative answer: a probe that found no Ogg Vorbis
 *  file, a tag walk past its end, or a step that did not fully succeed. */
#define S_FALSE ((HRESULT)1)
/** @brief The operation is not implemented, or the query is not one the
 *  reader answers. */
#define E_NOTIMPL ((HRESULT)0x80004001)
/** @brief The object does not give the interface asked for. */
#define E_NOINTERFACE ((HRESULT)0x80004002)
/** @brief A pointer argument that must not be null is null. */
#define E_POINTER ((HRESULT)0x80004003)
/** @brief The operation failed: no file could be opened, or none is open. */
#define E_FAIL ((HRESULT)0x80004005)
/** @brief Memory could not be had. */
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
/** @brief An argument or a record is not as required. */
#define E_INVALIDARG ((HRESULT)0x80070057)
/** @brief IClassFactory::CreateInstance was given an outer object; the
 *  reader cannot be aggregated. */
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
/** @brief Self-registration could not write the class's keys. */
#define SELFREG_E_CLASS ((HRESULT)0x80040201)
/** @brief True for every success code (::S_OK, ::S_FALSE). */
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
/** @brief True for every failure code. */
#define FAILED(hr) (((HRESULT)(hr)) < 0)
/** @} */

/**
 * @brief The base of every interface: identity, interface lookup and the
 *        reference count.
 *
 * Slots 0 to 2 of every table. An object lives while references to it are
 * held; each reference that a call hands out (QueryInterface, the class
 * object's CreateInstance, DllGetClassObject) is released with one Release.
 */
struct IUnknown {
    /**
     * @brief Asks the object for another of its interfaces.
     * @param iid the interface wanted.
     * @param result receives the interface, with a reference the caller
     *        releases.
     * @retval S_OK `*result` is the interface; the object's count went up by one.
     * @retval E_NOINTERFACE the object does not give `iid`; `*result` is set to null.
     * @retval E_POINTER `result` is null; nothing is written.
     *
     * What the reader and the class object answer is written at
     * IKDBasicAudioReader and IClassFactory. Any thread may call it on the
     * class object; on a reader, its threading rule applies.
     */
    virtual HRESULT QueryInterface(REFIID iid, void** result) = 0;
    /**
     * @brief Takes one more reference.
     * @return the new count, for diagnostics only. Atomic: any thread.
     */
    virtual ULONG AddRef() = 0;
    /**
     * @brief Gives one reference back.
     * @return the new count, for diagnostics only. A reader is destroyed when
     *         its count reaches 0 (which closes its file); the class object is
     *         never destroyed. Atomic, but the last Release of a reader must
     *         not overlap another call on that reader.
     */
    virtual ULONG Release() = 0;
};

/**
 * @brief The class object's interface: makes readers, and locks the module.
 *
 * The class object comes from the export `DllGetClassObject`
 * (::KDDllGetClassObjectFn). It is one object per process, never destroyed;
 * its QueryInterface gives itself for ::IID_IClassFactory and ::IID_IUnknown
 * and answers ::E_NOINTERFACE for anything else. Its first reference locks the
 * module and the release of its last one unlocks it (see
 * ::KDDllCanUnloadNowFn). Any thread may call it, at once with others.
 */
struct IClassFactory : IUnknown {
    /**
     * @brief Makes a new reader.
     * @param outer must be null: the reader cannot be aggregated.
     * @param iid the reader interface wanted: ::IID_IKDBasicAudioReaderW,
     *        ::IID_IKDBasicAudioReader, ::IID_IUnknown or
     *        ::IID_IKDClientServerExchange2.
     * @param result receives the reader; the caller then holds its only
     *        reference, and the last Release destroys it.
     * @retval S_OK `*result` is a new reader with no file open.
     * @retval E_POINTER `result` is null; nothing is written and no reader is made.
     * @retval CLASS_E_NOAGGREGATION `outer` is not null; `*result` is null.
     * @retval E_OUTOFMEMORY the reader could not be allocated; `*result` is null.
     * @retval E_NOINTERFACE the reader does not give `iid`; `*result` is null
     *         and the reader made for the call is destroyed again.
     *
     * Readers do not lock the module: the class object can be released as
     * soon as the readers wanted are made.
     */
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result) = 0;
    /**
     * @brief Keeps the module loaded, or lets it go again.
     * @param lock nonzero adds one to the module's lock count, zero takes one
     *        away. There is no floor: an unmatched `LockServer(0)` makes the
     *        count negative, and the module stays locked until it is back at 0.
     * @retval S_OK always.
     */
    virtual HRESULT LockServer(BOOL lock) = 0;
};

/** @brief Identifier of IUnknown, {00000000-0000-0000-C000-000000000046}. */
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
/** @brief Identifier of IClassFactory, {00000001-0000-0000-C000-000000000046}. */
inline constexpr GUID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#endif

/* KDTEXT("abc") and KDTEXT('a') are literals of type KDWCHAR on every
 * build, so that one source serves both. */

#ifndef SELFREG_E_CLASS
#define SELFREG_E_CLASS ((HRESULT)0x80040201)
#endif

/// @cond KD_LAYOUT_CHECKS
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(sizeof(HRESULT) == 4, "HRESULT is 32 bits");
static_assert(sizeof(KDWCHAR) == 2, "wide text is UTF-16");
/// @endcond

#endif
