// module_under_test.cpp - see module_under_test.h.
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kdtest {

std::string ModulePath() {
    if (const char* path = std::getenv("KD_TEST_MODULE"); path && *path) return path;
    return KD_MODULE_PATH;
}

hostkit::Module& SharedModule() {
    static hostkit::Module* module = [] {
        auto* m = new hostkit::Module();
        std::string error;
        if (!m->Load(ModulePath(), &error)) {
            ADD_FAILURE() << "cannot load " << ModulePath() << ": " << error;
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

}  // namespace kdtest
