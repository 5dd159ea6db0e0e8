// Linked into every program of the leak-checked build (the program itself, the test programs and
// the fuzz replays), never into the build users run.
//
// What the shared libraries allocate while they load (GLib's quark table, among others) belongs to
// the process and is never freed; some of it becomes unreachable by design when the library grows
// it. Leak tracking is off on the main thread from before any library initialiser runs (the
// executable's pre-initialisers come first) until the executable's own constructors run (they
// come after every library's), so nothing made later, by us or through a library, goes untracked.

#include <sanitizer/lsan_interface.h>

namespace {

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
