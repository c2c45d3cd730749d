// Memory that ends against an unreadable page: the first read past a block's end stops the
// program on the spot, with a line saying so, even inside libraries the sanitizers cannot see.
#pragma once
#include <cstddef>

void* allocateGuardedBlock(size_t bytes); // its last byte is the last readable one; null on failure
void releaseGuardedBlock(void* block);    // null is ignored
int guardedBlocksMade();                  // how many allocateGuardedBlock has handed out
