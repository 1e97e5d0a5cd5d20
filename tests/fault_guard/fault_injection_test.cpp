// fault_injection_test.cpp - processor faults inside the decoder library,
// contained by the module's guards.
//
// This executable defines the decoder functions the module calls. With the
// executable's symbols exported, the dynamic loader binds the module's calls
// to these definitions, which pass on to the real library unless a test asks
// them to fault first.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <vorbis/vorbisfile.h>

#include <cstring>

#include "support/module_under_test.h"
#include "support/reference_decode.h"
#include "support/temp_dir.h"
#include "support/process_checks.h"

namespace {

enum class Fault { None, BeforeCall, AfterCall };

Fault g_openFault = Fault::None;
Fault g_seekFault = Fault::None;
Fault g_clearFault = Fault::None;
int g_readCallsBeforeFault = -1;  // -1: never
int g_readCalls = 0;
long g_bytesBeforeFault = 0;
// Set by an injected fault inside a read or seek, cleared by the next open:
// calls made on a decoder state that a fault interrupted are counted.
volatile bool g_interrupted = false;  // read after the fault, so kept in memory
int g_interruptedUses = 0;
int g_opens = 0;

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void ResetFaults() {
    g_openFault = g_seekFault = g_clearFault = Fault::None;
    g_readCallsBeforeFault = -1;
    g_readCalls = 0;
    g_bytesBeforeFault = 0;
    g_interrupted = false;
    g_interruptedUses = 0;
    g_opens = 0;
}

}  // namespace

#define KD_INTERPOSE extern "C" __attribute__((visibility("default")))

KD_INTERPOSE int ov_open(FILE* f, OggVorbis_File* vf, const char* initial, long ibytes) {
    static auto real = Real<int (*)(FILE*, OggVorbis_File*, const char*, long)>("ov_open");
    if (g_openFault == Fault::BeforeCall) kdtest::Segfault();
    ++g_opens;
    g_interrupted = false;
    int result = real(f, vf, initial, ibytes);
    if (g_openFault == Fault::AfterCall) kdtest::Segfault();
    return result;
}

KD_INTERPOSE int ov_pcm_seek(OggVorbis_File* vf, ogg_int64_t pos) {
    static auto real = Real<int (*)(OggVorbis_File*, ogg_int64_t)>("ov_pcm_seek");
    if (g_interrupted) ++g_interruptedUses;
    if (g_seekFault == Fault::BeforeCall) {
        g_interrupted = true;
        kdtest::Segfault();
    }
    return real(vf, pos);
}

KD_INTERPOSE int ov_clear(OggVorbis_File* vf) {
    static auto real = Real<int (*)(OggVorbis_File*)>("ov_clear");
    if (g_clearFault == Fault::BeforeCall) kdtest::Segfault();
    int result = real(vf);
    if (g_clearFault == Fault::AfterCall) kdtest::Segfault();
    return result;
}

KD_INTERPOSE long ov_read(OggVorbis_File* vf, char* buffer, int length, int bigendianp, int word, int sgned,
                          int* bitstream) {
    static auto real = Real<long (*)(OggVorbis_File*, char*, int, int, int, int, int*)>("ov_read");
    if (g_interrupted) ++g_interruptedUses;
    if (g_readCalls++ == g_readCallsBeforeFault) {
        g_interrupted = true;
        kdtest::Segfault();
    }
    long result = real(vf, buffer, length, bigendianp, word, sgned, bitstream);
    if (result > 0) g_bytesBeforeFault += result;
    return result;
}

namespace {

class FaultInjectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFaults();
        oggsynth::Link link;
        link.seconds = 3;
        link.signal = oggsynth::Signal::Noise;
        path_ = dir_.Ogg("noise.ogg", {link});
        reference_ = kdtest::DecodeReference(path_);
        reader_ = kdtest::NewReader();
    }
    void TearDown() override { ResetFaults(); }

    HRESULT Open() { return reader_->OpenW(kdtest::Wide(path_).c_str(), 0, 0, 0); }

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
    for (Fault fault : {Fault::BeforeCall, Fault::AfterCall}) {
        g_openFault = fault;
        EXPECT_EQ(Open(), E_FAIL);
        EXPECT_EQ(reader_->CanOpenW(kdtest::Wide(path_).c_str()), S_FALSE);
        g_openFault = Fault::None;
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
    std::vector<unsigned char> buffer(65536, 0x3C);
    g_readCalls = 0;
    g_bytesBeforeFault = 0;
    g_readCallsBeforeFault = 3;
    ASSERT_EQ(reader_->Read(0, buffer.data(), static_cast<int32_t>(buffer.size())), S_OK);
    const long written = g_bytesBeforeFault;
    ASSERT_GT(written, 0);
    ASSERT_LT(written, 65536);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + written, reference_.pcm.begin()));
    EXPECT_EQ(std::count(buffer.begin() + written, buffer.end(), 0x3C), 65536 - written) << "bytes after the fault";
    // The position counts what was delivered: the next read continues there.
    g_readCallsBeforeFault = -1;
    std::vector<unsigned char> next(8192);
    ASSERT_EQ(reader_->Read(written / 4, next.data(), 8192), S_OK);
    EXPECT_TRUE(std::equal(next.begin(), next.end(), reference_.pcm.begin() + written));
}

TEST_F(FaultInjectionTest, FaultInSeekDeliversNothing) {
    ASSERT_EQ(Open(), S_OK);
    std::vector<unsigned char> buffer(4096);
    ASSERT_EQ(reader_->Read(0, buffer.data(), 4096), S_OK);  // position 1024
    g_seekFault = Fault::BeforeCall;
    std::vector<unsigned char> untouched(4096, 0x42);
    EXPECT_EQ(reader_->Read(50000, untouched.data(), 4096), S_OK);
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0x42), 4096);
    g_seekFault = Fault::None;
    // The position did not move: the stream continues at frame 1024.
    ASSERT_EQ(reader_->Read(1024, buffer.data(), 4096), S_OK);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), reference_.pcm.begin() + 4096));
}

// A fault leaves the library's bookkeeping half-updated: the reader does
// not call into that state again, but rebuilds the decoder on the same file
// and goes on from there, wherever the host reads next.
TEST_F(FaultInjectionTest, AfterAFaultTheInterruptedDecoderIsNotUsedAgain) {
    ASSERT_EQ(Open(), S_OK);
    std::vector<unsigned char> buffer(65536);
    g_readCalls = 0;
    g_bytesBeforeFault = 0;
    g_readCallsBeforeFault = 2;
    ASSERT_EQ(reader_->Read(0, buffer.data(), static_cast<int32_t>(buffer.size())), S_OK);
    ASSERT_TRUE(g_interrupted);
    g_readCallsBeforeFault = -1;
    const int64_t reached = g_bytesBeforeFault / 4;
    const int opensBefore = g_opens;
    struct Step {
        int64_t start;
        int32_t bytes;
    };
    for (Step step : {Step{reached, 8192}, Step{reached + 2048, 4096}, Step{100000, 8192}, Step{0, 4096}}) {
        std::vector<unsigned char> got(static_cast<std::size_t>(step.bytes));
        ASSERT_EQ(reader_->Read(step.start, got.data(), step.bytes), S_OK);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), reference_.pcm.begin() + step.start * 4))
            << "read at " << step.start;
    }
    EXPECT_EQ(g_interruptedUses, 0);
    EXPECT_EQ(g_opens, opensBefore + 1) << "one rebuild, then the new decoder streams on";

    // The same after a fault in a seek; and Close after a fault frees the
    // decoder without touching its state otherwise.
    g_seekFault = Fault::BeforeCall;
    ASSERT_EQ(reader_->Read(50000, buffer.data(), 4096), S_OK);
    g_seekFault = Fault::None;
    ASSERT_EQ(reader_->Read(50000, buffer.data(), 4096), S_OK);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4096, reference_.pcm.begin() + 50000 * 4));
    g_readCallsBeforeFault = g_readCalls;
    ASSERT_EQ(reader_->Read(60000, buffer.data(), 4096), S_OK);
    g_readCallsBeforeFault = -1;
    EXPECT_EQ(reader_->Close(), S_OK);
    EXPECT_EQ(g_interruptedUses, 0);
    EXPECT_EQ(Open(), S_OK);
}

TEST_F(FaultInjectionTest, FaultWhileClosingIsIgnored) {
    ASSERT_EQ(Open(), S_OK);
    // After the library has freed its state: a fault before that point
    // would abandon the decoder's memory, which is the price of containing
    // it, and which the leak checker would rightly report.
    g_clearFault = Fault::AfterCall;
    EXPECT_EQ(reader_->Close(), S_OK);
    g_clearFault = Fault::None;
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
