// module_lifetime.cpp - what the module sets up at load and takes down at
// unload, in one place so that the order is visible.
//
// Static objects of this file are constructed in the order they stand here
// and destroyed in the reverse order.
#include "component/host_connection.h"

namespace {

// Releases a host interface still held when the module unloads.
struct HostRelease {
    ~HostRelease() { kdcomponent::ReleaseHost(); }
} hostRelease;

}  // namespace
