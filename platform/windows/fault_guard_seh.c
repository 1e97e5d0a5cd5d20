/*
 * fault_guard_seh.c (Windows) - the structured exception frame of a guarded
 * region. Compiled by clang with -fms-extensions: mingw-w64's GCC has no
 * __try/__except.
 *
 * A frame-based handler, rather than a vectored one, because it is the
 * system's own form of the guard: the system looks at it only for faults
 * that nothing closer to the fault has handled (a handler inside the
 * decoder or inside a system routine keeps its faults), the unwinder
 * restores the region's registers and stack exactly, regions nest by
 * themselves, and nothing is installed process-wide that would have to be
 * taken back before the DLL unloads. A vectored handler sees every
 * exception of the process first and would have to jump out of the
 * system's dispatcher with longjmp.
 */
#include <windows.h>

/* The processor faults that end a region: the counterparts of SIGSEGV,
 * SIGBUS, SIGFPE and SIGILL. Everything else (C++ exceptions thrown through
 * the region, breakpoints, stack overflow, exceptions raised by software)
 * goes on to the handlers beyond the region. */
static int IsProcessorFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_STACK_CHECK:
        case EXCEPTION_FLT_UNDERFLOW:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
            return 1;
        default:
            return 0;
    }
}

/* Runs function(context): 1 when it returned, 0 when a processor fault
 * ended it. */
int kd_run_guarded_seh(void (*function)(void*), void* context) {
    __try {
        function(context);
    } __except (IsProcessorFault(GetExceptionCode()) ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH) {
        return 0;
    }
    return 1;
}
