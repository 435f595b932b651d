// A module loaded at run time whose thread-local variable lives in a block that the C library
// allocates, 48 bytes, on each thread's first use (the sanitizer settings' test loads it).
namespace {
thread_local char sBlock[48];
}

extern "C" char* ThreadBlock() { return sBlock; }
