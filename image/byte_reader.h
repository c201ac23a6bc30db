// byte_reader.h - bounded reading helpers shared by the image loaders.
//
// Internal to image/. The loaders never trust a stream to hold what a header
// promises: readOrZero() copies what the stream still holds and zeroes the
// rest of the destination, and cByteReader serves bytes from a stream through
// a fixed buffer, answering -1 once the stream is used up, so that per-byte
// decoding (run-length packets, GIF blocks) costs no virtual call per byte.
#pragma once
#include "platform/stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Little-endian fields of file headers.
inline uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes the stream still holds from its current position.
inline uint32_t bytesLeft(cStream* stream)
{
    uint32_t size = uint32_t(stream->getSize());
    uint32_t at = uint32_t(stream->tell());
    return at < size ? size - at : 0;
}

// Reads the n bytes at the current position and seeks back, as every
// detector does; false (nothing read) when the stream holds fewer.
inline bool peekHeader(cStream* stream, void* dst, size_t n)
{
    if (!stream || bytesLeft(stream) < n)
        return false;
    int mark = stream->tell();
    stream->read(dst, int(n));
    stream->seek(mark, SEEK_FROM_START);
    return true;
}

// Reads n bytes; what the stream does not hold reads as zeros.
inline void readOrZero(cStream* stream, void* dst, size_t n)
{
    size_t have = bytesLeft(stream);
    size_t take = have < n ? have : n;
    if (take)
        stream->read(dst, int(take));
    if (take < n)
        std::memset(static_cast<uint8_t*>(dst) + take, 0, n - take);
}

// A pixel buffer of n bytes for a picture of which the stream holds `have`
// bytes: when the stream falls short the buffer comes zeroed (fresh pages
// cost nothing until written), otherwise it is left for the reads to fill.
inline uint8_t* allocatePixels(size_t n, size_t have)
{
    return static_cast<uint8_t*>(have < n ? std::calloc(n, 1) : std::malloc(n));
}

// Reads n bytes into a buffer from allocatePixels; what the stream does not
// hold stays as the buffer has it.
inline void readInto(cStream* stream, void* dst, size_t n)
{
    size_t have = bytesLeft(stream);
    if (have > n)
        have = n;
    if (have)
        stream->read(dst, int(have));
}

class cByteReader {
public:
    explicit cByteReader(cStream* source) : stream(source), left(bytesLeft(source)) {}

    // The next byte, or -1 when the stream is used up.
    int next()
    {
        if (at == have && !refill())
            return -1;
        return buffer[at++];
    }

    // Copies up to n bytes; returns how many the stream held.
    size_t read(uint8_t* dst, size_t n)
    {
        size_t done = 0;
        while (done < n) {
            if (at == have && !refill())
                break;
            size_t chunk = have - at;
            if (chunk > n - done)
                chunk = n - done;
            std::memcpy(dst + done, buffer + at, chunk);
            at += chunk;
            done += chunk;
        }
        return done;
    }

    // Passes over n bytes; returns false when the stream ends first.
    bool skip(size_t n)
    {
        while (n) {
            if (at == have && !refill())
                return false;
            size_t chunk = have - at;
            if (chunk > n)
                chunk = n;
            at += chunk;
            n -= chunk;
        }
        return true;
    }

private:
    bool refill()
    {
        if (!left)
            return false;
        uint32_t chunk = left < sizeof buffer ? left : uint32_t(sizeof buffer);
        stream->read(buffer, int(chunk));
        left -= chunk;
        at = 0;
        have = chunk;
        return true;
    }

    cStream* stream;
    uint32_t left;      // bytes not yet pulled into the buffer
    size_t at = 0;
    size_t have = 0;
    uint8_t buffer[16384];
};
