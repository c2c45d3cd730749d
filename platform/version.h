// The game's version as people, the package and the network handshake read it: the release's,
// or for a build of any later commit, the release it follows with the commit's day and hash
// (worked out when the build is configured; at most 31 bytes, as the handshake carries it).
#pragma once

const char* gameVersion(); // e.g. "1.0+git20270105.c4c1245", or "1.0" built from its tag

// What `PROGRAM --version` prints on standard output: the program, its version and its licence.
void printVersion(const char* program);
