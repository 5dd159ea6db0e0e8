// Linked into every program of the leak-checked build (the program itself, the test programs and
// the fuzz replays), never into the build users run.

#include <sanitizer/lsan_interface.h>

// This toolchain's sanitizer runtime takes a dynamic thread-local block that happens to start 16
// bytes into a page for one carrying the header that C libraries before 2.25 put in front of it,
// reads a bogus range from the two words before the block, and the leak checker then crashes at
// exit scanning that range ("Tracer caught signal 11"), at random with the memory layout. With
// today's C library those blocks are plain heap blocks that the thread's vector points to, so
// they are scanned without being recorded on the side.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace {

// What the shared libraries allocate while they load (GLib's quark table, among others) belongs to
// the process and is never freed; some of it becomes unreachable by design when the library grows
// it. Leak tracking is off on the main thread from before any library initialiser runs (the
// executable's pre-initialisers come first) until the executable's own constructors run (they
// come after every library's), so nothing made later, by us or through a library, goes untracked.
void IgnoreLibraryLoadTime()
{
    __lsan_disable();
}
__attribute__((section(".preinit_array"), used)) void (*const ignoreLibraryLoadTime)() = IgnoreLibraryLoadTime;

__attribute__((constructor(101))) void TrackFromProgramStart()
{
    __lsan_enable();
}

} // namespace
