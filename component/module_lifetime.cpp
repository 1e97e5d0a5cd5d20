// module_lifetime.cpp - what the module sets up at load and takes down at
// unload, in one place so that the order is visible.
//
// Static objects of this file are constructed in the order they stand here
// and destroyed in the reverse order. The logging library's own static data
// exists before any of them: it is a library the module depends on, and the
// loader initialises it first.
// First: its start-up object creates the string pools ahead of every
// static object below (and of any other static that holds a string).
#include "framework/strings/kd_string.h"
// Then the rest, in the order of their objects.
#include "component/host_connection.h"
#include "framework/logging/kd_log4cplus.h"

namespace {

// Releases a host interface still held when the module unloads.
struct HostRelease {
    ~HostRelease() { kdcomponent::ReleaseHost(); }
} hostRelease;

// Configures logging at load (never throwing: a faulty configuration does
// not stop the module from loading) and shuts it down at unload, first of
// all, so that nothing the module handed to the library outlives it.
kdlog4cplus::KdLog4CPlus logging;

}  // namespace
