#include "image/gif.h"

#include "image/byte_reader.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int GIF_MAX_CODES = 4096;
// Indices buffers carry this many spare bytes so that strings can be copied
// eight bytes at a time; the spare bytes are never part of the picture.
constexpr size_t GIF_SLACK = 8;


// Passes over data sub-blocks up to and including the terminator.
void skipSubBlocks(cByteReader& reader)
{
    for (;;) {
        int size = reader.next();
        if (size <= 0 || !reader.skip(size_t(size)))
            return;
    }
}

// Reads a colour table of 2^(bits+1) entries into a 256-entry table.
void readColourTable(cByteReader& reader, uint8_t* table, int bits)
{
    size_t bytes = size_t(3) << (bits + 1);
    size_t got = reader.read(table, bytes);
    std::memset(table + got, 0, bytes - got);
}

// The image data sub-blocks seen as one string of bits, least significant
// bit first. Whole sub-blocks are gathered into a buffer, so codes are taken
// from a 64-bit accumulator refilled several bytes at a time. Ends at the
// terminator or at the end of the stream.
class cCodeReader {
public:
    explicit cCodeReader(cByteReader& source) : reader(source) { std::memset(buffer, 0, sizeof buffer); }

    // The next code of `bits` bits (at most 12), or -1 when the data has ended.
    int next(int bits)
    {
        if (held < bits) {
            if (end - at < 8 && !ended)
                gather();
            // Eight bytes from `at`; past `end` the buffer holds zeros. Bits
            // above `held` are the start of the following byte and are put
            // back in the same place by the next refill.
            uint64_t word;
            std::memcpy(&word, buffer + at, 8);
            size_t take = size_t(63 - held) >> 3;
            if (take > end - at)
                take = end - at;
            accumulator |= word << held;
            at += take;
            held += int(take) * 8;
            if (held < bits)
                return -1;
        }
        int code = int(accumulator & ((1u << bits) - 1));
        accumulator >>= bits;
        held -= bits;
        return code;
    }

    // Passes over whatever is left of the image data, terminator included.
    void finish()
    {
        if (!ended)
            skipSubBlocks(reader);
    }

private:
    // Moves the unread bytes to the front and appends whole sub-blocks while
    // they fit.
    void gather()
    {
        size_t left = end - at;
        std::memmove(buffer, buffer + at, left);
        at = 0;
        end = left;
        while (!ended && end + 255 <= CAPACITY) {
            int size = reader.next();
            if (size <= 0) {
                ended = true;
                break;
            }
            size_t got = reader.read(buffer + end, size_t(size));
            end += got;
            if (got < size_t(size))
                ended = true;
        }
        std::memset(buffer + end, 0, 8);
    }

    static constexpr size_t CAPACITY = 4096;
    cByteReader& reader;
    uint64_t accumulator = 0;
    int held = 0;
    size_t at = 0;
    size_t end = 0;
    bool ended = false;   // terminator read, or the stream used up
    uint8_t buffer[CAPACITY + 8];
};

// Decodes one image's LZW data into `out` (count indices; the buffer has
// GIF_SLACK spare bytes). Every table entry is a string that has already been
// written to `out`, so an entry is kept as (offset, length) and a code is
// emitted by copying from earlier output; no prefix chains or stack.
// Returns the number of indices written.
size_t decodeLZW(cCodeReader& codes, int minCodeSize, uint8_t* out, size_t count)
{
    uint32_t offset[GIF_MAX_CODES];
    uint16_t length[GIF_MAX_CODES];
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    int codeSize = minCodeSize + 1;
    int nextFree = clear + 2;
    size_t prevAt = 0;
    size_t prevLength = 0;   // 0: no previous code (start, or after a clear)
    size_t at = 0;

    while (at < count) {
        int code = codes.next(codeSize);
        if (code < 0 || code == end)
            break;
        if (code == clear) {
            codeSize = minCodeSize + 1;
            nextFree = clear + 2;
            prevLength = 0;
            continue;
        }
        if (prevLength) {
            if (code > nextFree)
                break;   // not a code the encoder could have sent: damaged data
            if (nextFree < GIF_MAX_CODES) {
                // The new entry is the previous string plus the first index
                // of this one, which is exactly what output holds from
                // prevAt on. Adding it first makes the code == nextFree case
                // an ordinary lookup.
                offset[nextFree] = uint32_t(prevAt);
                length[nextFree] = uint16_t(prevLength + 1);
                ++nextFree;
                if (nextFree == (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            }
        } else if (code > clear) {
            break;   // after a clear only single indices can follow
        }

        size_t n;
        if (code < clear) {
            out[at] = uint8_t(code);
            n = 1;
        } else {
            n = length[code];
            if (n > count - at)
                n = count - at;   // a string longer than the picture is cut
            const uint8_t* src = out + offset[code];
            uint8_t* dst = out + at;
            if (at - offset[code] >= 8) {
                for (size_t i = 0; i < n; i += 8)
                    std::memcpy(dst + i, src + i, 8);
            } else {
                // Overlapping copy (the code == nextFree case): byte by byte,
                // so the string repeats its own first index.
                for (size_t i = 0; i < n; ++i)
                    dst[i] = src[i];
            }
        }
        prevAt = at;
        prevLength = n;
        at += n;
    }
    return at;
}

void readExtension(cFormatGIF& gif, cByteReader& reader)
{
    int label = reader.next();
    int size = label < 0 ? -1 : reader.next();
    if (size < 0)
        return;
    if (label == 0xF9) {
        uint8_t block[4] = {};
        size_t take = size < 4 ? size_t(size) : 4;
        reader.read(block, take);
        std::memcpy(gif.control, block, 4);
        gif.hasControl = true;
        if (size > 4)
            reader.skip(size_t(size - 4));
    } else {
        reader.skip(size_t(size));
    }
    if (size != 0)
        skipSubBlocks(reader);
}

// Reads one image into a new frame. False when the frame does not fit what
// is left of the pixel budget (or its indices cannot be had): the file is
// then refused.
bool readImage(cFormatGIF& gif, cByteReader& reader, uint64_t& budget)
{
    uint8_t descriptor[9] = {};
    reader.read(descriptor, sizeof descriptor);
    uint32_t width = le16(descriptor + 4);
    uint32_t height = le16(descriptor + 6);
    uint8_t packed = descriptor[8];

    cGIFFrame* frame = nullptr;
    if (gif.frameCount < GIF_MAX_FRAMES) {
        frame = new (std::nothrow) cGIFFrame;
        if (frame) {
            gif.frames[gif.frameCount++] = frame;
            gif.currentFrame = frame;
            frame->left = le16(descriptor);
            frame->top = le16(descriptor + 2);
            frame->width = width;
            frame->height = height;
        }
    }

    if (packed & 0x80) {
        if (frame) {
            readColourTable(reader, frame->palette, packed & 7);
            frame->hasPalette = true;
        } else {
            reader.skip(size_t(3) << ((packed & 7) + 1));
        }
    }

    uint64_t count = uint64_t(width) * height;
    if (frame && count) {
        if (width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE || count > budget)
            return false;
        frame->indices = static_cast<uint8_t*>(std::calloc(size_t(count) + GIF_SLACK, 1));
        if (!frame->indices)
            return false;
        budget -= count;
    }

    int minCodeSize = reader.next();
    if (minCodeSize < 0)
        return true;
    cCodeReader codes(reader);
    if (frame && frame->indices && minCodeSize >= 2 && minCodeSize <= 8) {
        size_t done = decodeLZW(codes, minCodeSize, frame->indices, size_t(count));
        // Indices never decoded read as 0; only the few bytes that the last
        // eight-byte copy may have written past the end need clearing.
        size_t rest = size_t(count) - done;
        std::memset(frame->indices + done, 0, rest < GIF_SLACK ? rest : GIF_SLACK);
    }
    codes.finish();
    return true;
}

} // namespace

cGIFFrame::~cGIFFrame()
{
    std::free(indices);
}

cFormatGIF::cFormatGIF()
    : control(new uint8_t[4]())
{
}

cFormatGIF::~cFormatGIF()
{
    for (int i = 0; i < frameCount; ++i)
        delete frames[i];
    delete[] control;
}

uint32_t cFormatGIF::getBpp()
{
    return 8;
}

int detectGIF(cStream* stream)
{
    char signature[6];
    if (!peekHeader(stream, signature, sizeof signature))
        return -1;
    bool known = std::memcmp(signature, "GIF87a", 6) == 0 || std::memcmp(signature, "GIF89a", 6) == 0;
    return known ? 1 : -1;
}

int cFormatGIF::load(cStream* source)
{
    for (int i = 0; i < frameCount; ++i) {
        delete frames[i];
        frames[i] = nullptr;
    }
    frameCount = 0;
    currentFrame = nullptr;
    hasControl = false;
    std::memset(palette, 0, sizeof palette);
    reset();
    if (detectGIF(source) != 1)
        return -1;

    stream = source;
    cByteReader reader(source);
    uint8_t signature[6];
    reader.read(signature, 6);
    uint8_t screen[7] = {};
    reader.read(screen, sizeof screen);
    width = le16(screen);
    height = le16(screen + 2);
    bpp = 8;
    if (screen[4] & 0x80)
        readColourTable(reader, palette, screen[4] & 7);

    uint64_t budget = getImagePixelBudget();
    bool fits = width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE;
    while (fits) {
        int block = reader.next();
        if (block < 0 || block == 0x3B)
            break;
        if (block == 0x21) {
            readExtension(*this, reader);
        } else if (block == 0x2C) {
            int before = frameCount;
            fits = readImage(*this, reader, budget);
            if (frameCount > before && hasControl && (control[0] & 0x01))
                currentFrame->transparent = control[3];
            hasControl = false;
        }
        // Any other byte is passed over.
    }
    stream = nullptr;
    if (!fits) {
        for (int i = 0; i < frameCount; ++i) {
            delete frames[i];
            frames[i] = nullptr;
        }
        frameCount = 0;
        currentFrame = nullptr;
        reset();
        return -1;
    }
    return 0;
}
