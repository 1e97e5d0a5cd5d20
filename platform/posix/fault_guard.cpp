// fault_guard.cpp (POSIX) - guarded regions on signal handlers.
//
// The first guarded region installs one handler for SIGSEGV, SIGBUS, SIGFPE
// and SIGILL and remembers the handlers it replaced. A fault on a thread
// that is inside a guarded region jumps back to the start of that region.
// A fault anywhere else is passed on to the handler that was there before
// (or to the default action), so the process fails as it would have
// without the module. When the module is unloaded, the old handlers are put
// back, unless someone else has installed a handler on top of ours since.
//
// The handler runs with SA_NODEFER and an empty mask: nothing is blocked
// while it runs, so jumping out of it with a plain (non-mask-restoring)
// siglongjmp leaves the signal mask as it was. That keeps entering a region
// free of system calls, which matters because every Read enters one.
#include "platform/fault_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <mutex>

namespace kdplatform {
namespace {

struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame* outer;
};

// Initial-exec TLS: reading it from the signal handler never allocates.
__thread GuardFrame* t_innermost __attribute__((tls_model("initial-exec"))) = nullptr;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

struct sigaction g_previous[kSignalCount];
std::atomic<bool> g_installed{false};
std::mutex g_installMutex;

int SignalIndex(int signal) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal) return i;
    return -1;
}

// While a handler that was there before runs, blocks what the system would
// have blocked for it (its mask, and the signal itself unless it asked for
// SA_NODEFER), since ours runs with nothing blocked.
class BlockAsDelivered {
public:
    BlockAsDelivered(int signal, const struct sigaction& handler) {
        sigset_t block = handler.sa_mask;
        if (!(handler.sa_flags & SA_NODEFER)) sigaddset(&block, signal);
        pthread_sigmask(SIG_BLOCK, &block, &saved_);
    }
    ~BlockAsDelivered() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    BlockAsDelivered(const BlockAsDelivered&) = delete;
    BlockAsDelivered& operator=(const BlockAsDelivered&) = delete;

private:
    sigset_t saved_;
};

void OnFault(int signal, siginfo_t* info, void* context) {
    GuardFrame* frame = t_innermost;
    if (frame != nullptr) {
        t_innermost = frame->outer;
        siglongjmp(frame->jump, 1);
    }
    // Not inside a region: behave as before the module was loaded.
    int index = SignalIndex(signal);
    const struct sigaction* previous = index >= 0 ? &g_previous[index] : nullptr;
    if (previous != nullptr && (previous->sa_flags & SA_SIGINFO) && previous->sa_sigaction != nullptr) {
        BlockAsDelivered blocked(signal, *previous);
        previous->sa_sigaction(signal, info, context);
        return;
    }
    if (previous != nullptr && previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN) {
        BlockAsDelivered blocked(signal, *previous);
        previous->sa_handler(signal);
        return;
    }
    // A signal that another thread or process sent (kill, raise) was
    // ignored before the module came, and still is.
    bool sent = info == nullptr || info->si_code <= 0;
    if (previous != nullptr && previous->sa_handler == SIG_IGN && sent) return;
    // Default action (a synchronous fault cannot be ignored: the kernel
    // kills the process). Returning re-executes the faulting instruction,
    // which now meets the default action; a signal that was sent is raised
    // again.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (sent) raise(signal);
}

void InstallHandlers() {
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (g_installed.load(std::memory_order_relaxed)) return;
    struct sigaction action = {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
    g_installed.store(true, std::memory_order_release);
}

// Puts the replaced handlers back when the module is unloaded: a handler
// left pointing into unmapped code would turn the next fault into chaos.
struct HandlerRestorer {
    ~HandlerRestorer() {
        std::lock_guard<std::mutex> lock(g_installMutex);
        if (!g_installed.load(std::memory_order_relaxed)) return;
        for (int i = 0; i < kSignalCount; ++i) {
            struct sigaction current = {};
            if (sigaction(kSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
                current.sa_sigaction == OnFault)
                sigaction(kSignals[i], &g_previous[i], nullptr);
        }
        g_installed.store(false, std::memory_order_relaxed);
    }
} g_restorer;

}  // namespace

bool RunGuarded(GuardedFunction function, void* context) {
    if (!g_installed.load(std::memory_order_acquire)) InstallHandlers();
    GuardFrame frame;
    frame.outer = t_innermost;
    if (sigsetjmp(frame.jump, 0) != 0) {
        // The handler has already made the outer frame current again.
        return false;
    }
    t_innermost = &frame;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    try {
        function(context);
    } catch (...) {
        t_innermost = frame.outer;
        throw;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_innermost = frame.outer;
    return true;
}

}  // namespace kdplatform
