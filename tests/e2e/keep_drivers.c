/* Preloaded into the sanitizer test runs: the GL driver stays mapped until the process ends, so
 * the blocks it keeps for its whole life stay reachable from its globals when the leak check
 * runs, instead of showing up as leaks of unknown origin once the driver has been unloaded. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
