// fault_guard.cpp (Windows) - guarded regions on structured exception
// handling; the frame itself is in fault_guard_seh.c.
#include "platform/fault_guard.h"

extern "C" int kd_run_guarded_seh(void (*function)(void*), void* context);

namespace kdplatform {

bool RunGuarded(GuardedFunction function, void* context) { return kd_run_guarded_seh(function, context) != 0; }

}  // namespace kdplatform
