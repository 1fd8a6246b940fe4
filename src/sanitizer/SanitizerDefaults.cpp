// Defaults for the sanitizer runtime of the sanitizer builds, linked into every executable.
//
// intercept_tls_get_addr=0: GCC 12's (and LLVM 16's and older) LeakSanitizer takes a dynamic
// thread-local block that glibc allocated at offset 16 of a page for a block with a header of
// glibc 2.19 to 2.24, reads the 16 bytes before it (the allocator's own chunk header) as that
// block's start and size, and its stop-the-world tracer then dies on the bogus range at exit
// ("Tracer caught signal 11"). Where that block lands depends only on how many small blocks were
// allocated before it, so any change to a test program could make some of its tests fail at exit
// while every test body passed. Without the interception the runtime keeps no list of dynamic
// thread-local blocks; the leak check still scans the threads' static TLS, stacks, globals and
// the heap. The user's ASAN_OPTIONS are applied after these and can set it back.

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
