// exports.h - declarations of the module's exported entry points.
#ifndef KD_COMPONENT_EXPORTS_H
#define KD_COMPONENT_EXPORTS_H

#include <new>

#include "kd_ogg_reader/kd_ogg_reader.h"

#if defined(_WIN32)
#define KD_EXPORT
#else
// Keeps the symbol visible to dlsym even under -fvisibility=hidden.
#define KD_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
KD_EXPORT HRESULT KD_STDCALL DllGetClassObject(REFCLSID clsid, REFIID iid, void** result);
// Counts no live readers, so release them before unloading even on S_OK.
KD_EXPORT HRESULT KD_STDCALL DllCanUnloadNow();
KD_EXPORT HRESULT KD_STDCALL DllRegisterServer();
KD_EXPORT HRESULT KD_STDCALL DllUnregisterServer();
// A non-null host first displaces the held one, so a failed query leaves none.
KD_EXPORT HRESULT KD_STDCALL KDSetHost(IUnknown* host);
}

#endif
