// static_strings.cpp - static KdStrings in a translation unit of their own,
// built while the program (or module) starts and destroyed while it stops.
// Whatever order the translation units are set up in, the pools must exist
// when these are made and still exist when they are destroyed.
#include "static_strings.h"

#include "framework/strings/kd_string_testing.h"

namespace {

// Checks, as the program stops, that the pools are still there for the
// strings it holds, then lets the strings go back into them.
struct Holder {
    KdOSAL::KdString shortText{KDTEXT("a static text from the pools")};
    KdOSAL::KdString longText;
    bool poolsAliveAtStart = KdOSAL::testing::PoolsAlive();
    Holder() {
        for (int i = 0; i < 60; ++i) longText += KDTEXT("0123456789");  // a heap record
    }
    ~Holder() {
        if (staticOrderReport != nullptr) staticOrderReport(KdOSAL::testing::PoolsAlive() && shortText.Length() == 28);
    }
};

Holder holder;
KdOSAL::KdString plainStatic(KDTEXT("another static string"));

}  // namespace

void (*staticOrderReport)(bool poolsAlive) = nullptr;

const KdOSAL::KdString& StaticShortText() { return holder.shortText; }
const KdOSAL::KdString& StaticLongText() { return holder.longText; }
const KdOSAL::KdString& StaticPlainText() { return plainStatic; }
bool PoolsWereAliveAtStart() { return holder.poolsAliveAtStart; }
