// Linked into every test program of a sanitizer build. System libraries (fontconfig, D-Bus, the
// engine) keep allocations until exit and the engine's allocator mismatches delete sizes; neither
// is ours to fix, so they are not reported.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libQt6WebEngineCore.so\n";
}
