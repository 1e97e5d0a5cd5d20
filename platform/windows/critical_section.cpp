// critical_section.cpp (Windows) - a CRITICAL_SECTION.
#include "platform/critical_section.h"

#include <windows.h>

#include <new>

namespace kdplatform {

// Keeps the system lock inside the object's own storage_ bytes: the constructor builds it there,
// Enter and Leave reach it through Section, and the destructor deletes it, so no separate
// allocation is made.
static_assert(sizeof(CRITICAL_SECTION) <= 64, "storage_ must hold a CRITICAL_SECTION");
static_assert(alignof(CRITICAL_SECTION) <= 16, "storage_ must be aligned for a CRITICAL_SECTION");

namespace {
// std::launder yields a valid pointer to the object that placement new made in the raw bytes.
CRITICAL_SECTION* Section(unsigned char* storage) { return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage)); }
}  // namespace

CriticalSection::CriticalSection() {
    // Cannot fail since Windows Vista; usable during static initialisation.
    InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}

CriticalSection::~CriticalSection() { DeleteCriticalSection(Section(storage_)); }

void CriticalSection::Enter() { EnterCriticalSection(Section(storage_)); }

void CriticalSection::Leave() { LeaveCriticalSection(Section(storage_)); }

}  // namespace kdplatform
