// Resampling of decoded pictures to the sides a texture takes.
#include "image/format.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace {

// The source pixels one picture pixel covers along one axis, with their
// shares (in 1/65536 of the pixel's span, so that a row sums exactly).
struct cSpan {
    uint32_t first = 0;
    std::vector<uint32_t> shares;
};

// Each of `to` pixels covers `from` / `to` source pixels: the shares are the
// overlaps of that interval with each source pixel (an area average; when
// enlarging, the one or two source pixels the interval touches).
std::vector<cSpan> spans(uint32_t from, uint32_t to)
{
    std::vector<cSpan> out(to);
    for (uint32_t i = 0; i < to; ++i) {
        // The interval [i * from, (i + 1) * from) in units of 1 / to source pixel.
        uint64_t begin = uint64_t(i) * from, end = uint64_t(i + 1) * from;
        cSpan& span = out[i];
        span.first = uint32_t(begin / to);
        uint32_t given = 0;
        for (uint64_t s = span.first; s * to < end; ++s) {
            uint64_t lo = std::max<uint64_t>(begin, s * to), hi = std::min<uint64_t>(end, (s + 1) * to);
            uint32_t share = uint32_t(((hi - lo) << 16) / from);
            span.shares.push_back(share);
            given += share;
        }
        // Rounding leaves a few units over: the largest share takes them.
        uint32_t* largest = &span.shares[0];
        for (uint32_t& share : span.shares)
            if (share > *largest)
                largest = &share;
        *largest += 65536 - given;
    }
    return out;
}

}   // namespace

uint32_t textureSideFor(uint32_t side)
{
    uint32_t fit = TEXTURE_SIDE_MIN;
    while (fit < TEXTURE_SIDE_MAX && fit * 2 <= side)
        fit *= 2;
    // Between fit and 2 * fit: the nearer one, the larger on a tie.
    if (fit < TEXTURE_SIDE_MAX && side - fit >= fit * 2 - side && side > fit)
        fit *= 2;
    return fit;
}

bool scalePicture(cFormat& picture, uint32_t width, uint32_t height)
{
    uint32_t bytes = picture.bpp / 8;
    if (!picture.data || (picture.bpp != 24 && picture.bpp != 32) || picture.width == 0 || picture.height == 0 ||
        width == 0 || height == 0)
        return false;
    if (width == picture.width && height == picture.height)
        return true;
    try {
        std::vector<cSpan> across = spans(picture.width, width), down = spans(picture.height, height);
        uint8_t* out = static_cast<uint8_t*>(std::malloc(size_t(width) * height * bytes));
        if (!out)
            return false;
        size_t inRow = size_t(picture.width) * bytes, outRow = size_t(width) * bytes;
        // One output row: the source rows it covers, each resampled across
        // and weighted by its share.
        std::vector<uint64_t> sum(outRow);
        for (uint32_t y = 0; y < height; ++y) {
            std::fill(sum.begin(), sum.end(), 0);
            const cSpan& rows = down[y];
            for (size_t r = 0; r < rows.shares.size(); ++r) {
                const uint8_t* row = picture.data + (rows.first + r) * inRow;
                uint64_t rowShare = rows.shares[r];
                for (uint32_t x = 0; x < width; ++x) {
                    const cSpan& columns = across[x];
                    const uint8_t* pixel = row + size_t(columns.first) * bytes;
                    for (size_t c = 0; c < columns.shares.size(); ++c, pixel += bytes)
                        for (uint32_t k = 0; k < bytes; ++k)
                            sum[x * bytes + k] += rowShare * columns.shares[c] * pixel[k];
                }
            }
            uint8_t* target = out + y * outRow;
            for (size_t i = 0; i < outRow; ++i)
                target[i] = uint8_t((sum[i] + (uint64_t(1) << 31)) >> 32);
        }
        std::free(picture.data);
        picture.data = out;
        picture.width = width;
        picture.height = height;
        if (picture.dataSize)
            picture.dataSize = int32_t(size_t(width) * height * bytes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
