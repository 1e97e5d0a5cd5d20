// critical_section.h - a lock held for short stretches of work.
//
// The string library's block pools each hold one while they take a block
// from or give a block back to their free list. The lock is not recursive
// and is usable from the moment its constructor has run, including during
// static initialisation.
#ifndef KD_PLATFORM_CRITICAL_SECTION_H
#define KD_PLATFORM_CRITICAL_SECTION_H

namespace kdplatform {

class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    void Leave();

private:
    // Storage for the system's lock object, so that no system header
    // reaches the callers; the implementation checks that it fits.
    alignas(16) unsigned char storage_[64];
};

// Holds a critical section for the lifetime of the guard.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& lock) : lock_(lock) { lock_.Enter(); }
    ~CriticalSectionGuard() { lock_.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& lock_;
};

}  // namespace kdplatform

#endif
