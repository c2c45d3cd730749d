// The game's version as people and the network handshake read it: the project's version, and
// the commit it was built from when built from a git checkout.
#pragma once

const char* gameVersion(); // e.g. "1.0 (1a2b3c4d)", or "1.0"

// What `PROGRAM --version` prints on standard output: the program, its version and its licence.
void printVersion(const char* program);
