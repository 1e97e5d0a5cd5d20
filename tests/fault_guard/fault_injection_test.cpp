// fault_injection_test.cpp - processor faults inside the decoder library,
// contained by the module's guards.
//
// The decoder is linked into the module, out of the host's reach; what it
// still takes from outside is the C library, and that is where these tests
// make it fault. This executable defines the file functions the decoder
// calls (fread, fseek, ftell, fclose) and the reader's rewind before each
// open; with the executable's symbols exported, the dynamic loader binds
// the module's calls to these definitions. They pass on to the C library,
// or raise a processor fault at the call a test arms: deep inside ov_open,
// ov_read, ov_pcm_seek or ov_clear, several frames below the reader's guard.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "support/module_under_test.h"
#include "support/process_checks.h"
#include "support/reference_decode.h"
#include "support/temp_dir.h"

namespace {

enum class Call { Read, Seek, Tell, Close };

// The armed fault: at the `countdown`-th call of that kind from now (0: the
// next), before the C library's function runs or, for `after`, once it has.
struct Injection {
    bool armed = false;
    Call call = Call::Read;
    int countdown = 0;
    bool after = false;
};
Injection g_injection;

// Set by an injected fault, cleared by the reader's rewind before it opens
// a decoder: the decoder's file calls in between are calls on a decoder
// state that the fault interrupted.
volatile bool g_interrupted = false;  // read after the fault, so kept in memory
int g_interruptedUses = 0;
int g_rewinds = 0;  // one per decoder the reader opens

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Arm(Call call, int countdown = 0, bool after = false) { g_injection = Injection{true, call, countdown, after}; }

void Reset() {
    g_injection = Injection{};
    g_interrupted = false;
    g_interruptedUses = 0;
    g_rewinds = 0;
}

// Whether this call of `call` is the armed one.
bool Due(Call call) {
    if (!g_injection.armed || g_injection.call != call) return false;
    if (g_injection.countdown-- != 0) return false;
    g_injection.armed = false;
    return true;
}

void Fault() {
    g_interrupted = true;
    kdtest::Segfault();
}

void Use() {
    if (g_interrupted) ++g_interruptedUses;
}

}  // namespace

#define KD_INTERPOSE extern "C" __attribute__((visibility("default")))

KD_INTERPOSE size_t fread(void* buffer, size_t size, size_t count, FILE* file) {
    static auto real = Real<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
    Use();
    if (Due(Call::Read)) Fault();
    return real(buffer, size, count, file);
}

KD_INTERPOSE int fseek(FILE* file, long offset, int whence) {
    static auto real = Real<int (*)(FILE*, long, int)>("fseek");
    Use();
    if (Due(Call::Seek)) Fault();
    return real(file, offset, whence);
}

KD_INTERPOSE long ftell(FILE* file) {
    static auto real = Real<long (*)(FILE*)>("ftell");
    Use();
    if (Due(Call::Tell)) Fault();
    return real(file);
}

KD_INTERPOSE void rewind(FILE* file) {
    static auto real = Real<void (*)(FILE*)>("rewind");
    ++g_rewinds;
    g_interrupted = false;
    real(file);
}

KD_INTERPOSE int fclose(FILE* file) {
    static auto real = Real<int (*)(FILE*)>("fclose");
    const bool due = Due(Call::Close);
    if (due && !g_injection.after) Fault();
    int result = real(file);
    if (due) Fault();
    return result;
}

namespace {

class FaultInjectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        // Long enough (noise, a few hundred KiB) that decoding reads the
        // file again after the open.
        oggsynth::Link link;
        link.seconds = 20;
        link.signal = oggsynth::Signal::Noise;
        path_ = dir_.Ogg("noise.ogg", {link});
        reference_ = kdtest::DecodeReference(path_);
        reader_ = kdtest::NewReader();
    }
    void TearDown() override { Reset(); }

    HRESULT Open() { return reader_->OpenW(kdtest::Wide(path_).c_str(), 0, 0, 0); }

    // How many bytes a read delivered into `buffer`, which held `sentinel`
    // before: everything from there on is still the sentinel.
    static std::size_t Delivered(const std::vector<unsigned char>& buffer, unsigned char sentinel) {
        std::size_t end = buffer.size();
        while (end > 0 && buffer[end - 1] == sentinel) --end;
        return end;
    }

    kdtest::TempDir dir_;
    std::string path_;
    kdtest::ReferenceStream reference_;
    hostkit::Ref<IKDBasicAudioReaderW> reader_;
};

TEST_F(FaultInjectionTest, FaultInOpenFailsTheOpenAndLeaksNothing) {
    ASSERT_EQ(Open(), S_OK);
    AudioReaderInfo before;
    reader_->GetInfo(&before);
    ASSERT_EQ(reader_->Close(), S_OK);
    const int descriptors = kdtest::OpenDescriptorCount();
    // The decoder's first read of the file, with its buffers set up; its
    // measure of the file's length, with the first link's headers decoded.
    for (Call call : {Call::Read, Call::Tell}) {
        Arm(call);
        EXPECT_EQ(Open(), E_FAIL);
        EXPECT_FALSE(g_injection.armed) << "the fault was raised";
        Arm(call);
        EXPECT_EQ(reader_->CanOpenW(kdtest::Wide(path_).c_str()), S_FALSE);
        Reset();
        EXPECT_EQ(kdtest::OpenDescriptorCount(), descriptors) << "the file stayed open";
        char buffer[64];
        EXPECT_EQ(reader_->Read(0, buffer, sizeof buffer), E_FAIL) << "no file is open";
        AudioReaderInfo after;
        reader_->GetInfo(&after);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the previous format is kept";
    }
    EXPECT_EQ(Open(), S_OK) << "the reader still works";
}

TEST_F(FaultInjectionTest, FaultInReadEndsItWithWhatWasWritten) {
    ASSERT_EQ(Open(), S_OK);
    constexpr unsigned char kSentinel = 0x3C;
    std::vector<unsigned char> buffer(1 << 20, kSentinel);
    ASSERT_GT(reference_.pcm.size(), buffer.size());
    Arm(Call::Read, 1);  // the file's second read since the open
    ASSERT_EQ(reader_->Read(0, buffer.data(), static_cast<int32_t>(buffer.size())), S_OK);
    ASSERT_FALSE(g_injection.armed) << "the fault was raised";
    const std::size_t written = Delivered(buffer, kSentinel);
    ASSERT_GT(written, 0u);
    ASSERT_LT(written, buffer.size());
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + written, reference_.pcm.begin()));
    // The next read continues from what was delivered.
    const std::size_t frame = written / 4;
    std::vector<unsigned char> next(8192);
    ASSERT_EQ(reader_->Read(frame, next.data(), 8192), S_OK);
    EXPECT_TRUE(std::equal(next.begin(), next.end(), reference_.pcm.begin() + frame * 4));
}

TEST_F(FaultInjectionTest, FaultInSeekDeliversNothing) {
    ASSERT_EQ(Open(), S_OK);
    std::vector<unsigned char> buffer(4096);
    ASSERT_EQ(reader_->Read(0, buffer.data(), 4096), S_OK);  // position 1024
    Arm(Call::Seek);
    std::vector<unsigned char> untouched(4096, 0x42);
    EXPECT_EQ(reader_->Read(500000, untouched.data(), 4096), S_OK);
    EXPECT_FALSE(g_injection.armed) << "the fault was raised";
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0x42), 4096);
    // Frame 1024 follows what was delivered.
    ASSERT_EQ(reader_->Read(1024, buffer.data(), 4096), S_OK);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), reference_.pcm.begin() + 4096));
}

// A fault leaves the library's bookkeeping half-updated: the reader does
// not call into that state again, but rebuilds the decoder on the same file
// and goes on from there, wherever the host reads next.
TEST_F(FaultInjectionTest, AfterAFaultTheInterruptedDecoderIsNotUsedAgain) {
    ASSERT_EQ(Open(), S_OK);
    std::vector<unsigned char> buffer(1 << 20);
    Arm(Call::Read, 1);
    ASSERT_EQ(reader_->Read(0, buffer.data(), static_cast<int32_t>(buffer.size())), S_OK);
    ASSERT_TRUE(g_interrupted);
    const int64_t reached = static_cast<int64_t>(Delivered(buffer, 0)) / 4;
    const int rewindsBefore = g_rewinds;
    struct Step {
        int64_t start;
        int32_t bytes;
    };
    for (Step step : {Step{reached, 8192}, Step{reached + 2048, 4096}, Step{400000, 8192}, Step{0, 4096}}) {
        std::vector<unsigned char> got(static_cast<std::size_t>(step.bytes));
        ASSERT_EQ(reader_->Read(step.start, got.data(), step.bytes), S_OK);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), reference_.pcm.begin() + step.start * 4))
            << "read at " << step.start;
    }
    EXPECT_EQ(g_interruptedUses, 0);
    EXPECT_EQ(g_rewinds, rewindsBefore + 1) << "one rebuild, then the new decoder streams on";

    // The same after a fault in a seek; and Close after a fault frees the
    // decoder without touching its state otherwise.
    Arm(Call::Seek);
    ASSERT_EQ(reader_->Read(50000, buffer.data(), 4096), S_OK);
    ASSERT_EQ(reader_->Read(50000, buffer.data(), 4096), S_OK);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4096, reference_.pcm.begin() + 50000 * 4));
    Arm(Call::Read);
    ASSERT_EQ(reader_->Read(60000, buffer.data(), 1 << 20), S_OK);
    EXPECT_EQ(reader_->Close(), S_OK);
    EXPECT_EQ(g_interruptedUses, 0);
    EXPECT_EQ(Open(), S_OK);
}

TEST_F(FaultInjectionTest, FaultWhileClosingIsIgnored) {
    ASSERT_EQ(Open(), S_OK);
    // Once the library has freed its state and the file is closed: a fault
    // before that point would abandon the decoder's memory, which is the
    // price of containing it, and which the leak checker would rightly
    // report.
    Arm(Call::Close, 0, true);
    EXPECT_EQ(reader_->Close(), S_OK);
    EXPECT_FALSE(g_injection.armed) << "the fault was raised";
    char buffer[64];
    EXPECT_EQ(reader_->Read(0, buffer, sizeof buffer), E_FAIL);
    EXPECT_EQ(Open(), S_OK);
    EXPECT_EQ(reader_->Read(0, buffer, sizeof buffer), S_OK);
}

// Loads the module, decodes a little (so its handlers are in place) and
// unloads nothing: what a fault outside the guards does then.
void DecodeSomething() {
    kdtest::TempDir dir;
    std::string path = dir.Ogg("a.ogg", {oggsynth::Link{}});
    auto reader = kdtest::SharedModule().CreateReader();
    char buffer[4096];
    if (reader->OpenW(kdtest::Wide(path).c_str(), 0, 0, 0) != S_OK) std::abort();
    if (reader->Read(0, buffer, sizeof buffer) != S_OK) std::abort();
}

void ExitFromHandler(int) { _exit(42); }

TEST(FaultOutsideGuardsDeathTest, EndsTheProcessAsBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DecodeSomething();
            kdtest::Segfault();
        },
        KD_DIES_OF(SIGSEGV), KD_DEATH_MESSAGE);
    EXPECT_EXIT(
        {
            signal(SIGSEGV, ExitFromHandler);  // the host's handler, before the module's
            DecodeSomething();
            kdtest::Segfault();
        },
        ::testing::ExitedWithCode(42), "");
}

// Runs in a child process of its own, so that the module is loaded there
// for the first time and nothing else holds it.
TEST(FaultOutsideGuardsDeathTest, UnloadPutsThePreviousHandlersBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        struct sigaction host = {};
        host.sa_handler = ExitFromHandler;
        sigemptyset(&host.sa_mask);
        sigaction(SIGSEGV, &host, nullptr);
        {
            hostkit::Module module;
            if (!module.Load(kdtest::ModulePath())) _exit(10);
            kdtest::TempDir dir;
            std::string path = dir.Ogg("a.ogg", {oggsynth::Link{}});
            auto reader = module.CreateReader();
            char buffer[4096];
            if (reader->OpenW(kdtest::Wide(path).c_str(), 0, 0, 0) != S_OK) _exit(11);
            if (reader->Read(0, buffer, sizeof buffer) != S_OK) _exit(12);
            struct sigaction during;
            sigaction(SIGSEGV, nullptr, &during);
            if (during.sa_handler == &ExitFromHandler) _exit(13);  // the guard is not in place
            reader.Reset();
            module.Unload();
        }
        if (dlopen(kdtest::ModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) _exit(14);
        struct sigaction after;
        sigaction(SIGSEGV, nullptr, &after);
        if (after.sa_handler != &ExitFromHandler) _exit(15);  // the host's handler is not back
        _exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
