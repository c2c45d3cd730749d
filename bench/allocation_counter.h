// Counts every heap allocation of the benchmark program through operator new, so that a frame
// that allocates shows in the count. Include it in exactly one file of a program.
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

// Program start; never reset: callers take differences.
inline std::atomic<long> allocations{0};

// The replacements pair operator new with malloc and operator delete with free, which the
// compiler cannot see across the two and would otherwise warn about.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
