// ansi_paths.cpp - the 8-bit path slots: the path is decoded from the system
// ANSI code page and handed to the wide-path slot through the reader's own
// interface table.
#include <new>

#include "framework/strings/code_page_strings.h"
#include "reader/ogg_reader.h"

namespace kdreader {
namespace {

// The system ANSI code page.
constexpr int32_t kAnsiCodePage = 0;

// The reader as its primary interface, read back through a volatile so that
// the compiler cannot see that it is this (final) object: calls through it
// go through the object's interface table.
IKDBasicAudioReaderW* ThroughTable(IKDBasicAudioReaderW* reader) {
    IKDBasicAudioReaderW* volatile table = reader;
    return table;
}

}  // namespace

// A null, empty or unconvertible path becomes the empty wide path, which no
// file matches. Running out of memory while converting is answered, not
// thrown.
HRESULT COGGReader::CanOpen(const char* path) {
    try {
        KdOSAL::KdWString widePath(path, kAnsiCodePage);
        return ThroughTable(this)->CanOpenW(widePath.GetText());  // slot 11
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT COGGReader::Open(const char* path, intptr_t arg1, uint32_t arg2, intptr_t arg3) {
    try {
        KdOSAL::KdWString widePath(path, kAnsiCodePage);
        return ThroughTable(this)->OpenW(widePath.GetText(), arg1, arg2, arg3);  // slot 12
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace kdreader
