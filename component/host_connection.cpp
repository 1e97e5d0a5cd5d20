// host_connection.cpp - KDSetHost and the held host interface.
#include "component/host_connection.h"

#include <cstdint>

namespace kdcomponent {
namespace {

// The item the module asks the host about, and the size of the buffer it
// offers. Neither the result nor the answer is used.
constexpr uint32_t kHostItem = 42;
constexpr uint32_t kHostItemKind = 1;
constexpr uint32_t kHostBufferSize = 260;

IKDHost* hostInterface = nullptr;

}  // namespace

HRESULT SetHost(IUnknown* host) {
    if (host == nullptr) return E_POINTER;
    if (hostInterface != nullptr) {
        IKDHost* old = hostInterface;
        hostInterface = nullptr;
        old->Release();
    }
    HRESULT hr = host->QueryInterface(IID_IKDHost, reinterpret_cast<void**>(&hostInterface));
    if (hostInterface == nullptr) return hr;
    uint32_t kind = kHostItemKind;
    char buffer[kHostBufferSize] = {};
    uint32_t size = kHostBufferSize;
    hostInterface->QueryItem(kHostItem, &kind, buffer, &size, 0);
    return S_OK;
}

void ReleaseHost() {
    if (hostInterface == nullptr) return;
    IKDHost* held = hostInterface;
    hostInterface = nullptr;
    held->Release();
}

}  // namespace kdcomponent
