// Preloaded into a program under measurement: counts its buffer swaps and, every eighth one,
// writes the count and the CPU time of all its threads so far to the file named by
// LIGHTCYCLE_FRAME_LOG, as one fixed-width line at the start of the file. The measurement
// reads that line twice and divides the CPU time by the frames between.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;

void SDL_GL_SwapWindow(SDL_Window* window) {
    static void (*realSwap)(SDL_Window*) = NULL;
    static int log = -2;
    static long frames = 0;
    if (realSwap == NULL) {
        realSwap = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    }
    realSwap(window);
    ++frames;
    if (log == -2) {
        const char* path = getenv("LIGHTCYCLE_FRAME_LOG");
        log = path != NULL ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    }
    if (log >= 0 && frames % 8 == 0) {
        struct timespec cpu;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        char line[64];
        int length = snprintf(line, sizeof line, "%20ld %20lld\n", frames,
                              (long long)cpu.tv_sec * 1000000000LL + cpu.tv_nsec);
        if (pwrite(log, line, (size_t)length, 0) != length) {
            close(log);
            log = -1;
        }
    }
}
