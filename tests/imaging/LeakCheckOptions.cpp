// LeakSanitizer settings of the imaging test program. This toolchain's leak checker misreads the
// dynamic thread-local-storage vector after glibc has grown it (the imaging tests load Qt's
// image plugins and map the graphics module several times) and crashes at exit while scanning
// it. Nothing of ours in these tests is reachable only from thread-local storage, so not scanning
// it loses no leak of ours.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}

#if defined(__SANITIZE_ADDRESS__)
#include <glib.h>
#include <sanitizer/lsan_interface.h>

namespace {

// GLib keeps a few blocks per thread that only thread-local storage points to: the thread's own
// record, its stack of default main contexts and its dispatch state. Unscanned, the main thread's
// would be reported at exit, so they are made here, once, with tracking off; every later
// allocation is tracked.
__attribute__((constructor)) void MakeMainThreadGLibBlocks()
{
    __lsan::ScopedDisabler disabler;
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

} // namespace
#endif
