/*
 * com_base.h - the component-object base types that cross the boundary
 * between a KALDO host and the kd_ogg_reader module.
 *
 * On Windows these are the system's own (HRESULT, GUID, IUnknown,
 * IClassFactory). On Linux the module and its hosts agree on the binary
 * contract below: fixed-width integers with the Windows numeric codes, a
 * 16-byte GUID, and interfaces as structs of pure virtual functions with no
 * virtual destructor, so that the Itanium C++ ABI lays their tables out slot
 * by slot, first slot first.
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

typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef int32_t BOOL;

/* Wide text at the boundary: UTF-16 code units, NUL-terminated. */
typedef char16_t KDWCHAR;
#define KDTEXT(text) u##text
#define KD_STDCALL

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
#define REFGUID const GUID&
#define REFIID const IID&
#define REFCLSID const CLSID&

inline bool operator==(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define SELFREG_E_CLASS ((HRESULT)0x80040201)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** result) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#endif

/* KDTEXT("abc") and KDTEXT('a') are literals of type KDWCHAR on every
 * build, so that one source serves both. */

#ifndef SELFREG_E_CLASS
#define SELFREG_E_CLASS ((HRESULT)0x80040201)
#endif

static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(sizeof(HRESULT) == 4, "HRESULT is 32 bits");
static_assert(sizeof(KDWCHAR) == 2, "wide text is UTF-16");

#endif
