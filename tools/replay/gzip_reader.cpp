/*
 * Inflates a gzip file piece by piece from a file descriptor. startGzip comes first and takes over
 * the bytes the caller has already read; inflateSome is then called until it returns 0, refilling
 * through readPacked when input runs out. The GzipReader holds the zlib state and the unused
 * compressed bytes between calls, and failures are thrown as GzipReadError.
 */
#include "tools/replay/gzip_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t packedBytes = size_t{1} << 16;

// More compressed bytes after those not yet inflated; false at the file's end.
bool readPacked(GzipReader& reader, int fd) {
    z_stream& z = *reader.stream;
    if (reader.packedAtEnd) {
        return false;
    }
    // Bytes not yet inflated move to the front, making room for the read; the regions can overlap,
    // hence memmove.
    std::memmove(reader.packed.data(), z.next_in, z.avail_in);
    long got = 0;
    do {
        got = ::read(fd, reader.packed.data() + z.avail_in, reader.packed.size() - z.avail_in);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        throw GzipReadError{std::strerror(errno)};
    }
    z.next_in = reader.packed.data();
    z.avail_in += static_cast<uInt>(got);
    reader.packedAtEnd = got == 0;
    return got > 0;
}

} // namespace

void InflaterEnd::operator()(z_stream* stream) const {
    inflateEnd(stream);
    delete stream;
}

bool gzipMagic(const unsigned char* bytes, size_t count) {
    return count >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

void startGzip(GzipReader& reader, const unsigned char* first, size_t count) {
    if (reader.stream == nullptr) {
        reader.stream.reset(new z_stream{});
        // Adding 16 makes zlib expect a gzip header and check the trailer.
        if (inflateInit2(reader.stream.get(), 16 + MAX_WBITS) != Z_OK) {
            reader.stream.reset();
            throw GzipReadError{"out of memory"};
        }
    } else {
        inflateReset(reader.stream.get());
    }
    reader.packed.resize(packedBytes);
    // The count must not exceed packedBytes.
    std::memcpy(reader.packed.data(), first, count);
    reader.stream->next_in = reader.packed.data();
    reader.stream->avail_in = static_cast<uInt>(count);
    reader.packedAtEnd = false;
    reader.memberEnded = false;
}

// Needs a room of at least 1, as the loop runs until some output has appeared.
size_t inflateSome(GzipReader& reader, int fd, char* into, size_t room) {
    z_stream& z = *reader.stream;
    z.next_out = reinterpret_cast<Bytef*>(into);
    z.avail_out = static_cast<uInt>(room);
    while (z.avail_out == room) {
        if (reader.memberEnded) {
            // The two magic bytes may be split between reads, so one byte alone is not judged
            // until the file's end.
            while (z.avail_in < 2 && readPacked(reader, fd)) {
            }
            if (z.avail_in == 0) {
                return 0;
            }
            if (!gzipMagic(z.next_in, z.avail_in)) {
                throw GzipReadError{"it holds more than gzip data after its compressed end"};
            }
            inflateReset(&z);
            reader.memberEnded = false;
        }
        // The file ends inside a member: no error, just what was inflated.
        if (z.avail_in == 0 && !readPacked(reader, fd)) {
            break;
        }
        int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            reader.memberEnded = true;
        } else if (result == Z_MEM_ERROR) {
            throw GzipReadError{"out of memory"};
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            throw GzipReadError{z.msg != nullptr ? z.msg : "not gzip data"};
        }
    }
    return room - z.avail_out;
}
