// module_under_test.cpp - see module_under_test.h.
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/code_page.h"
#include "support/temp_dir.h"

namespace kdtest {

// Loads the built module and gives tests readers and converted paths. A non-empty KD_TEST_MODULE
// environment variable takes precedence over the compiled-in KD_MODULE_PATH. NewReader uses the
// one instance that SharedModule holds, whereas ExerciseFreshModule works on an instance its
// caller loaded and leaves that one locked. AnsiText starts from the wide form of a path and
// accepts the 8-bit form only after a round trip.
std::string ModulePath() {
    if (const char* path = std::getenv("KD_TEST_MODULE"); path && *path) return path;
    return KD_MODULE_PATH;
}

hostkit::Module& SharedModule() {
    // Held by a plain pointer, so no destructor runs for it at exit, when other static objects may
    // still hold readers.
    static hostkit::Module* module = [] {
        auto* m = new hostkit::Module();
        std::string error;
        if (!m->Load(ModulePath(), &error)) {
            ADD_FAILURE() << "cannot load " << ModulePath() << ": " << error;
            // ADD_FAILURE only records the failure, and the caller needs a reference to a loaded
            // module, so the process ends here.
            std::abort();
        }
        return m;
    }();
    return *module;
}

hostkit::Ref<IKDBasicAudioReaderW> NewReader() {
    HRESULT hr;
    hostkit::Ref<IKDBasicAudioReaderW> reader = SharedModule().CreateReader(&hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(reader);
    return reader;
}

hostkit::Ref<IKDClientServerExchange2> ExchangeOf(IKDBasicAudioReaderW* reader) {
    hostkit::Ref<IKDClientServerExchange2> exchange;
    EXPECT_EQ(reader->QueryInterface(IID_IKDClientServerExchange2, exchange.Out()), S_OK);
    return exchange;
}

WideString Wide(const std::string& utf8) { return hostkit::WidePath(utf8); }

void ExerciseFreshModule(hostkit::Module& module, int round) {
    void* p = nullptr;
    ASSERT_EQ(module.DllGetClassObject(CLSID_KDOggReader, IID_IClassFactory, &p), S_OK);
    auto* factory = static_cast<IClassFactory*>(p);
    // AddRef returns the new count: 2 means that the reference from DllGetClassObject was the sole
    // one before.
    EXPECT_EQ(factory->AddRef(), 2u) << "round " << round << ": a fresh class object";
    factory->Release();
    factory->LockServer(1);  // left locked on purpose
    factory->Release();
    // Both factory references are gone by now, so it is the lock that must hold the module.
    EXPECT_EQ(module.DllCanUnloadNow(), S_FALSE);

    TempDir dir;
    std::string file = dir.Ogg("a.ogg", {oggsynth::Link{}});
    hostkit::Ref<IKDBasicAudioReaderW> reader = module.CreateReader();
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->OpenW(Wide(file).c_str(), 0, 0, 0), S_OK);
    char buffer[4096];
    EXPECT_EQ(reader->Read(0, buffer, sizeof buffer), S_OK);
}

bool AnsiText(const std::string& utf8, std::string& ansi) {
    const WideString wide = Wide(utf8);
    // Counts the terminator too, so the sizes below include it: "a.ogg" gives 6, and 6 bytes in a
    // single-byte code page.
    const int count = static_cast<int>(wide.size()) + 1;
    int size = kdplatform::WideToMultiByte(kdplatform::kCodePageAnsi, wide.c_str(), count, nullptr, 0);
    if (size <= 0) return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (kdplatform::WideToMultiByte(kdplatform::kCodePageAnsi, wide.c_str(), count, &bytes[0], size) != size)
        return false;
    // The converter puts "?" for what the code page lacks: only a text that
    // decodes back to the same characters is that path.
    WideString back(wide.size() + 1, 0);
    if (kdplatform::MultiByteToWide(kdplatform::kCodePageAnsi, bytes.c_str(), -1, &back[0], count) != count ||
        back.compare(0, wide.size(), wide) != 0)
        return false;
    // Drops the converted terminator, which std::string keeps on its own.
    bytes.resize(static_cast<std::size_t>(size) - 1);
    ansi.swap(bytes);
    return true;
}

bool AnsiIsUtf8() {
    KDWCHAR decoded[2] = {};
    // These two bytes are one character, U+00E4, in UTF-8; a single-byte code page decodes them as
    // two.
    return kdplatform::MultiByteToWide(kdplatform::kCodePageAnsi, "\xC3\xA4", 2, decoded, 2) == 1 && decoded[0] == 0xE4;
}

}  // namespace kdtest
