// LeakSanitizer settings of the imaging test program. This toolchain's leak checker misreads the
// dynamic thread-local-storage vector after glibc has grown it (the imaging tests load Qt's
// image plugins and map the graphics module several times) and crashes at exit while scanning
// it. Nothing of ours in these tests is reachable only from thread-local storage, so not scanning
// it loses no leak of ours (GLib's main-thread blocks are made before tracking starts).
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}
