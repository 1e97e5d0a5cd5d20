// interface_test.cpp - QueryInterface identities, the shared reference
// count and the fixed answers of the reserved slots.
#include <gtest/gtest.h>

#include "reader_test_util.h"

namespace {

// Treats the reader as a COM object with three interfaces: the reader itself, the client/server
// exchange and the links. Pointers from QueryInterface are compared for identity, then AddRef and
// Release are called through two interfaces to watch one count move, and the reserved slots are
// called with and without an open file. Each test makes its own reader, so the expected counts
// hold only for the references that test takes.
TEST(ReaderInterfaces, QueryInterfaceIdentities) {
    auto reader = kdtest::NewReader();
    IKDBasicAudioReaderW* primary = reader.Get();
    hostkit::Ref<IKDClientServerExchange2> exchange = kdtest::ExchangeOf(primary);
    ASSERT_TRUE(exchange);
    void* linksPointer = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IKDOggReaderLinks, &linksPointer), S_OK);
    // The void pointer is cast back to the type it was asked for before it becomes an IUnknown;
    // the pointer values differ between interfaces, so a cast to another interface type would be
    // wrong.
    IUnknown* links = static_cast<IKDOggReaderLinks*>(linksPointer);
    EXPECT_NE(static_cast<void*>(exchange.Get()), static_cast<void*>(primary));
    EXPECT_NE(linksPointer, static_cast<void*>(primary));
    EXPECT_NE(linksPointer, static_cast<void*>(exchange.Get()));
    struct Case {
        const char* name;
        const IID* iid;
        void* want;
    } cases[] = {
        {"reader", &IID_IKDBasicAudioReader, primary},
        {"wide reader", &IID_IKDBasicAudioReaderW, primary},
        {"unknown", &IID_IUnknown, primary},
        {"exchange", &IID_IKDClientServerExchange2, exchange.Get()},
        {"links", &IID_IKDOggReaderLinks, linksPointer},
    };
    for (const Case& c : cases) {
        // Asked from any interface, the answer is the same pointer.
        for (IUnknown* from : {static_cast<IUnknown*>(primary), static_cast<IUnknown*>(exchange.Get()), links}) {
            void* p = nullptr;
            ASSERT_EQ(from->QueryInterface(*c.iid, &p), S_OK) << c.name;
            EXPECT_EQ(p, c.want) << c.name;
            // A successful query adds a reference, so each of the 15 queries gives its own back.
            static_cast<IUnknown*>(p)->Release();
        }
    }
    links->Release();
    // Starts non-null so that the null check below proves the failed query wrote to it.
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(primary->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(exchange->QueryInterface(IID_IKDHost, nullptr), E_POINTER);
}

TEST(ReaderInterfaces, BothInterfacesShareOneCount) {
    auto reader = kdtest::NewReader();
    hostkit::Ref<IKDClientServerExchange2> exchange = kdtest::ExchangeOf(reader.Get());
    // NewReader's reference and the one in exchange make 2, so this one is the third.
    EXPECT_EQ(reader->AddRef(), 3u);
    EXPECT_EQ(exchange->AddRef(), 4u);
    EXPECT_EQ(exchange->Release(), 3u);
    EXPECT_EQ(reader->Release(), 2u);
    // Releasing the primary reference keeps the reader alive for the second.
    IKDBasicAudioReaderW* raw = reader.Detach();
    EXPECT_EQ(raw->Release(), 1u);
    AudioReaderInfo info;
    void* back = nullptr;
    ASSERT_EQ(exchange->QueryInterface(IID_IKDBasicAudioReaderW, &back), S_OK);
    // The query raised the count from 1 to 2; the Release below returns it to 1, which exchange
    // still holds.
    EXPECT_EQ(static_cast<IKDBasicAudioReaderW*>(back)->GetInfo(&info), S_OK);
    EXPECT_EQ(static_cast<IKDBasicAudioReaderW*>(back)->Release(), 1u);
}

TEST(ReaderInterfaces, ReservedSlotsGiveFixedAnswers) {
    kdtest::TempDir dir;
    std::string file = dir.Ogg("a.ogg", {oggsynth::Link{}});
    auto reader = kdtest::NewReader();
    hostkit::Ref<IKDClientServerExchange2> exchange = kdtest::ExchangeOf(reader.Get());
    // State 0 has no file opened yet, and Close must still answer S_OK there.
    for (int state = 0; state < 2; ++state) {
        if (state == 1) {
            ASSERT_EQ(kdtest::OpenPath(reader.Get(), file), S_OK);
        }
        EXPECT_EQ(reader->Reserved1(), 0) << "state " << state;
        EXPECT_EQ(reader->Reserved2(), 0) << "state " << state;
        EXPECT_EQ(reader->Reserved3(), E_NOTIMPL) << "state " << state;
        EXPECT_EQ(exchange->Reserved4(), E_NOTIMPL) << "state " << state;
        EXPECT_EQ(exchange->Reserved5(), E_NOTIMPL) << "state " << state;
        EXPECT_EQ(exchange->Reserved6(), E_NOTIMPL) << "state " << state;
        EXPECT_EQ(reader->Close(), S_OK);
    }
}

}  // namespace
