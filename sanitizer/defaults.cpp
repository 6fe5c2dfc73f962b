// Defaults the sanitizer run-times ask for at start-up. Every report stops the
// process with a non-zero status, so a test that triggers one fails.

extern "C" {

const char* __asan_default_options()
{
    return "halt_on_error=1:abort_on_error=0:detect_leaks=1:check_initialization_order=1"
           ":detect_stack_use_after_return=0:print_summary=1";
}

const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

const char* __lsan_default_options()
{
    return "suppressions=" NEWSREADER_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

} // extern "C"
