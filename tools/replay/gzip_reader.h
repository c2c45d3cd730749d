// A gzip file inflated as it is read, for lightcycle-replay's scripts: members follow each other
// as gzip allows, and anything else after the last one is refused, as no recording of ours holds
// it. A file cut short gives what it holds: a recording that stops early.
#pragma once
#include <zlib.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct InflaterEnd {
    void operator()(z_stream* stream) const;
};

struct GzipReader {
    std::unique_ptr<z_stream, InflaterEnd> stream;
    std::vector<unsigned char> packed; // compressed bytes read, not yet inflated
    bool packedAtEnd = false;          // the file has no more
    bool memberEnded = false;          // a member is complete; another may follow
};

// The file could not be read or inflated; why, in a few words.
struct GzipReadError {
    std::string why;
};

// Whether the first bytes of a file open a gzip member.
bool gzipMagic(const unsigned char* bytes, size_t count);
// Inflating from the start of a member whose first bytes were read already.
void startGzip(GzipReader& reader, const unsigned char* first, size_t count);
// Inflates what fd holds next into at most room bytes; 0 at the end.
size_t inflateSome(GzipReader& reader, int fd, char* into, size_t room);
