// critical_section.cpp (POSIX) - a default (non-recursive) pthread mutex.
#include "platform/critical_section.h"

#include <pthread.h>

#include <cstdlib>
#include <new>

namespace kdplatform {

static_assert(sizeof(pthread_mutex_t) <= 64, "storage_ must hold a pthread_mutex_t");
static_assert(alignof(pthread_mutex_t) <= 16, "storage_ must be aligned for a pthread_mutex_t");

namespace {
pthread_mutex_t* Mutex(unsigned char* storage) { return std::launder(reinterpret_cast<pthread_mutex_t*>(storage)); }
}  // namespace

CriticalSection::CriticalSection() {
    // A default mutex needs no resources that could fail to be had.
    new (storage_) pthread_mutex_t(PTHREAD_MUTEX_INITIALIZER);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(Mutex(storage_)); }

void CriticalSection::Enter() {
    // Locking a valid default mutex fails only on a deadlock by the caller.
    if (pthread_mutex_lock(Mutex(storage_)) != 0) std::abort();
}

void CriticalSection::Leave() { pthread_mutex_unlock(Mutex(storage_)); }

}  // namespace kdplatform
