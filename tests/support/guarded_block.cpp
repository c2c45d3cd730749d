#include "tests/support/guarded_block.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

struct Mapping {
    uint8_t* block = nullptr; // what the caller got
    uint8_t* guard = nullptr; // the unreadable page right behind it
    uint8_t* base = nullptr;  // the whole mapping, guard page included
    size_t length = 0;
};

// Program start; a few blocks are live at once at most.
struct Guards {
    Mapping live[16];
    int made = 0;
    bool handlerInstalled = false;
    struct sigaction previous {};
};
Guards guards;

// A fault inside a guard page is named before the usual handler (the default one, or a
// sanitizer's) takes it: restoring that handler and returning makes the access fault again.
void onFault(int, siginfo_t* info, void*) {
    auto* address = static_cast<uint8_t*>(info->si_addr);
    for (const Mapping& m : guards.live) {
        if (m.block != nullptr && address >= m.guard && address < m.base + m.length) {
            char line[160];
            int n = std::snprintf(line, sizeof line,
                                  "access %zu bytes past the end of a guarded block of %zu bytes\n",
                                  static_cast<size_t>(address - m.guard) + 1,
                                  static_cast<size_t>(m.guard - m.block));
            if (n > 0) {
                (void)!write(STDERR_FILENO, line, static_cast<size_t>(n));
            }
            break;
        }
    }
    sigaction(SIGSEGV, &guards.previous, nullptr);
}

} // namespace

void* allocateGuardedBlock(size_t bytes) {
    if (!guards.handlerInstalled) {
        struct sigaction action {};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        guards.handlerInstalled = sigaction(SIGSEGV, &action, &guards.previous) == 0;
    }
    Mapping* slot = nullptr;
    for (Mapping& m : guards.live) {
        if (m.block == nullptr) {
            slot = &m;
            break;
        }
    }
    if (slot == nullptr) {
        return nullptr;
    }
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t readable = (bytes + page - 1) / page * page;
    void* base =
        mmap(nullptr, readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    if (mprotect(static_cast<uint8_t*>(base) + readable, page, PROT_NONE) != 0) {
        munmap(base, readable + page);
        return nullptr;
    }
    auto* start = static_cast<uint8_t*>(base);
    *slot = {start + readable - bytes, start + readable, start, readable + page};
    ++guards.made;
    return slot->block;
}

void releaseGuardedBlock(void* block) {
    for (Mapping& m : guards.live) {
        if (block != nullptr && m.block == block) {
            munmap(m.base, m.length);
            m = {};
            return;
        }
    }
}

int guardedBlocksMade() {
    return guards.made;
}
