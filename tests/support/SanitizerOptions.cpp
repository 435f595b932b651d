// The address sanitizer's settings built into every test program, so that a test program run
// by hand gets them as well as one run by CTest (options in ASAN_OPTIONS still come after).
//
// intercept_tls_get_addr=0: this toolchain's leak check guesses where a module's dynamic
// thread-local block starts, and a block that the allocator happens to place 16 bytes into a
// page is taken for an older C library's layout: the check then reads a "start" out of the
// allocator's own header, a small number, and its tracer dies on it at the program's exit
// ("Tracer caught signal 11"). The GL driver's modules own such blocks, and where the drawn
// tests' block lands varies with timing, so about one run in a few hundred failed after every
// test had passed. Without the interception nothing is lost: the C library allocates those
// blocks through the dynamic linker, and the leak check counts everything the linker
// allocated as reachable, so what a thread-local variable holds is still seen.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
