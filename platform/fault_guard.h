// fault_guard.h - containing processor faults raised inside a region.
//
// The reader runs every call into the decoder library inside a guarded
// region, so that a fault there (an invalid access, a bus error, a division
// fault, an illegal instruction) ends the region early instead of ending
// the host. Code after the fault in the region does not run; destructors of
// objects created inside it do not run either, so a region holds only plain
// C calls and plain data.
//
// Outside every guarded region, faults behave exactly as they did before the
// module was loaded. The guard takes over the fault signals at the first
// guarded region and hands them back when the module unloads; a host that
// installs handlers of its own after that point takes the faults over, and
// decoder faults then reach the host's handler instead of ending the region.
#ifndef KD_PLATFORM_FAULT_GUARD_H
#define KD_PLATFORM_FAULT_GUARD_H

namespace kdplatform {

using GuardedFunction = void (*)(void* context);

// Runs function(context). Returns true when it returned normally and false
// when a processor fault ended it. Regions may nest; a fault ends the
// innermost one.
bool RunGuarded(GuardedFunction function, void* context);

// Convenience form for a lambda or other callable without arguments.
template <typename Callable>
bool RunGuarded(Callable& callable) {
    return RunGuarded([](void* context) { (*static_cast<Callable*>(context))(); }, &callable);
}

}  // namespace kdplatform

#endif
