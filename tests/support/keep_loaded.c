/* Preloaded into the tests of an AddressSanitizer build (and whatever they start). Libraries
   stay mapped once loaded, so the leak report at exit can still name the library that made an
   allocation: GL drivers, D-Bus and SDL's back-ends are unloaded before it otherwise, and the
   suppressions could not match them. */
int dlclose(void* handle);
const char* __asan_default_options(void);
const char* __lsan_default_options(void);

int dlclose(void* handle)
{
    (void)handle;
    return 0;
}

/* This library is loaded before the sanitizer runtime, which would refuse to start. */
const char* __asan_default_options(void) { return "verify_asan_link_order=0"; }

/* Thread-local storage is not scanned: the sanitizer's record of the dynamic TLS blocks that the
   GL driver's libraries get through __tls_get_addr goes stale, and scanning it now and then reads
   an address near zero and kills the leak check. Without it a leak check can only report more,
   never less: memory kept only through a thread-local pointer would show as a leak. */
const char* __lsan_default_options(void) { return "use_tls=0:suppressions=" VORN_LSAN_SUPPRESSIONS; }
