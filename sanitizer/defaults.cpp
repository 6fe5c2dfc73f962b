// Defaults the sanitizer run-times ask for at start-up. Every report stops the
// process with a non-zero status, so a test that triggers one fails.

extern "C" {

// intercept_tls_get_addr=0: the run-time's record of each thread's dynamic TLS
// blocks goes wrong once the web engine's module (dlopen'ed, with TLS of its
// own) is loaded: the leak check at exit then follows a bogus block and the
// check itself crashes ("Tracer caught signal 11" after "DTLS ... at
// 0x002f..."). Without the interception those blocks are not scanned; no leak
// report depends on them.
const char* __asan_default_options()
{
    return "halt_on_error=1:abort_on_error=0:detect_leaks=1:check_initialization_order=1"
           ":detect_stack_use_after_return=0:print_summary=1:intercept_tls_get_addr=0";
}

const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" NEWSREADER_UBSAN_SUPPRESSIONS;
}

const char* __lsan_default_options()
{
    return "suppressions=" NEWSREADER_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

const char* __tsan_default_options()
{
    return "halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=" NEWSREADER_TSAN_SUPPRESSIONS;
}

} // extern "C"

#include <cstdlib>

namespace {

// GTK probes OpenGL at start-up by loading the Mesa driver, which leaks a
// little and is unloaded again before the leak check runs, so the report
// cannot name the library to suppress it. The host draws with cairo and needs
// no OpenGL: the sanitizer build runs without it (unless GDK_DEBUG is set).
[[gnu::constructor]] void withoutOpenGL()
{
    setenv("GDK_DEBUG", "gl-disable", /*overwrite=*/0);
}

} // namespace
