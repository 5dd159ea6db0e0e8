// Linked into every program of the leak-checked build (the program itself, the test programs and
// the fuzz replays), never into the build users run.

#include <glib.h>
#include <sanitizer/lsan_interface.h>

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

// GLib keeps a few blocks per thread that only thread-local storage points to: the thread's own
// record, its stack of default main contexts and its dispatch state. Where thread-local storage is
// not scanned (see tests/imaging/LeakCheckOptions.cpp), the main thread's would be reported at
// exit, so they are made here, once, with tracking still off.
void MakeMainThreadGLibBlocks()
{
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GSource* idle = g_idle_source_new();
    g_source_set_callback(idle, [](gpointer) { return gboolean(G_SOURCE_REMOVE); }, nullptr, nullptr);
    g_source_attach(idle, context);
    g_source_unref(idle);
    g_main_context_iteration(context, FALSE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

__attribute__((constructor(101))) void TrackFromProgramStart()
{
    MakeMainThreadGLibBlocks();
    __lsan_enable();
}

} // namespace
