// Default settings of the sanitizers, built into every program and test of
// a sanitizer build, so that a test run by hand reports as under ctest. The
// *_OPTIONS variables of the environment still add to them.
#define TY_EXPORT extern "C" __attribute__((visibility("default"), used))

#if defined(TY_ASAN)
TY_EXPORT const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:check_initialization_order=1:"
           "detect_stack_use_after_return=1:suppressions='" TY_SANITIZER_DIR "/asan.supp'";
}
TY_EXPORT const char* __lsan_default_options() {
    return "suppressions='" TY_SANITIZER_DIR "/lsan.supp':print_suppressions=0";
}
TY_EXPORT const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#endif

#if defined(TY_TSAN)
TY_EXPORT const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:suppressions='" TY_SANITIZER_DIR "/tsan.supp':print_suppressions=0";
}
#endif
