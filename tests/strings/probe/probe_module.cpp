// probe_module.cpp - a shared module built like kd_ogg_reader.so (hidden
// symbols, a version script, no GNU-unique symbols) that links the string
// library and holds static KdStrings. Tests load it with dlopen to see that
// the pools are set up before those strings and taken down after them
// within a module, that the library exports nothing, and that dlclose
// really unloads the module.
#include <cstdint>

#include "framework/strings/kd_string.h"
#include "framework/strings/kd_string_testing.h"

namespace {

using Reporter = void (*)(const char* event, int ok);
Reporter reporter = nullptr;

struct StaticStrings {
    KdOSAL::KdString shortText{KDTEXT("held by the module")};
    KdOSAL::KdString longText;
    bool poolsAliveAtStart = KdOSAL::testing::PoolsAlive();
    StaticStrings() {
        for (int i = 0; i < 100; ++i) longText += KDTEXT("0123456789");
    }
    ~StaticStrings() {
        if (reporter != nullptr) reporter("static strings destroyed", KdOSAL::testing::PoolsAlive() ? 1 : 0);
    }
} statics;

}  // namespace

extern "C" __attribute__((visibility("default"))) void KdProbeSetReporter(Reporter r) { reporter = r; }

// 1 when the static strings were built with the pools in place and still
// hold their texts; also runs some string work inside the module.
extern "C" __attribute__((visibility("default"))) int KdProbeCheck() {
    KdOSAL::KdString work = statics.shortText;
    work.Replace(KDTEXT("module"), KDTEXT("probe module"));
    work.Format(KDTEXT("%s/%d"), static_cast<const KDWCHAR*>(work), statics.longText.Length());
    return statics.poolsAliveAtStart && work == KDTEXT("held by the probe module/1000") &&
                   statics.longText.GetCapacity() == 1000
               ? 1
               : 0;
}
