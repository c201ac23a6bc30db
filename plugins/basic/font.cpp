/*
 * Turns text into a block of 8-bit coverage. splitLines cuts the text into lines, and
 * rasterizeText walks them twice with nextCodepoint, first to add up the advances that size the
 * block, then to draw the glyphs into it. Both passes must decode and skip characters alike, or
 * the alignment computed from the widths no longer fits what is drawn.
 */
#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

std::vector<std::string> splitLines(const std::string& text)
{
    // Starting with one line makes empty text yield one empty line; rasterizeText needs at least
    // one to take the largest width.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n' || c == '|')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    return lines;
}

// *at must be below text.size(). The lead byte's high bits give the number of continuation bytes:
// C3 A9 has one, so 3 << 6 | 0x29 gives 0xE9.
uint32_t nextCodepoint(const std::string& text, size_t* at)
{
    uint8_t first = uint8_t(text[*at]);
    *at += 1;
    if (first < 0x80)
        return first;
    int extra = (first >> 5) == 6 ? 1 : (first >> 4) == 14 ? 2 : (first >> 3) == 30 ? 3 : -1;
    if (extra < 0)
        return '?';
    uint32_t code = first & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        // The offending byte is not consumed, so it is read again as the start of the next
        // character.
        if (*at >= text.size() || (uint8_t(text[*at]) & 0xC0) != 0x80)
            return '?';
        code = code << 6 | (uint8_t(text[*at]) & 0x3F);
        *at += 1;
    }
    return code > 0x10FFFF ? '?' : code;
}

namespace {

// One FreeType library and face for the life of a call.
struct cFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~cFace()
    {
        // The face belongs to the library, so it has to go first.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

} // namespace

bool rasterizeText(const std::vector<std::string>& lines, const std::string& fontPath, int pixelHeight,
                   int align, float spacing, cTextBitmap* out, std::string* error)
{
    *out = cTextBitmap();
    cFace f;
    if (FT_Init_FreeType(&f.library) != 0) {
        *error = "FreeType could not start";
        return false;
    }
    if (FT_New_Face(f.library, fontPath.c_str(), 0, &f.face) != 0) {
        *error = "cannot open font " + fontPath;
        return false;
    }
    pixelHeight = std::clamp(pixelHeight, 4, 512);
    if (FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(pixelHeight)) != 0) {
        *error = "font " + fontPath + " has no size " + std::to_string(pixelHeight);
        return false;
    }
    // FreeType gives these in 1/64 pixel, with the descender negative below the baseline.
    int ascender = int(f.face->size->metrics.ascender >> 6);
    int descender = int(-(f.face->size->metrics.descender >> 6));
    int lineStep = std::max(1, int(std::lround(pixelHeight * spacing)));

    // First pass: line widths; second: render into the block.
    std::vector<int> widths;
    for (const std::string& line : lines) {
        int pen = 0;
        for (size_t at = 0; at < line.size();) {
            uint32_t code = nextCodepoint(line, &at);
            if (FT_Load_Char(f.face, code, FT_LOAD_DEFAULT) == 0)
                pen += int(f.face->glyph->advance.x >> 6);
        }
        widths.push_back(pen);
    }
    // The 2 extra pixels leave a margin of one on each side.
    int width = std::min(TEXT_BITMAP_MAX, std::max(1, *std::max_element(widths.begin(), widths.end()) + 2));
    int height = std::min(TEXT_BITMAP_MAX, lineStep * int(lines.size() - 1) + ascender + descender + 2);
    out->width = width;
    out->height = std::max(1, height);
    out->coverage.assign(size_t(out->width) * size_t(out->height), 0);

    for (size_t l = 0; l < lines.size(); ++l) {
        // With widths 100 and 40 the block is 102 wide, and the shorter line starts at 1, 31 or 61
        // for left, centre or right. A line wider than the cut block can start below 0.
        int pen = align == 0 ? 1 : align == 2 ? width - 1 - widths[l] : (width - widths[l]) / 2;
        int baseline = 1 + ascender + int(l) * lineStep;
        const std::string& line = lines[l];
        for (size_t at = 0; at < line.size();) {
            uint32_t code = nextCodepoint(line, &at);
            if (FT_Load_Char(f.face, code, FT_LOAD_RENDER) != 0)
                continue;
            FT_GlyphSlot g = f.face->glyph;
            const FT_Bitmap& b = g->bitmap;
            // A glyph without grey pixels, such as a space, still moves the pen.
            if (b.pixel_mode != FT_PIXEL_MODE_GRAY || b.pitch <= 0) {
                pen += int(g->advance.x >> 6);
                continue;
            }
            int left = pen + g->bitmap_left, top = baseline - g->bitmap_top;
            for (unsigned row = 0; row < b.rows; ++row) {
                int y = top + int(row);
                // Drops rows outside the block, from overhanging glyphs or a cut bitmap.
                if (y < 0 || y >= out->height)
                    continue;
                for (unsigned col = 0; col < b.width; ++col) {
                    int x = left + int(col);
                    if (x < 0 || x >= out->width)
                        continue;
                    uint8_t v = b.buffer[int(row) * b.pitch + int(col)];
                    uint8_t& dst = out->coverage[size_t(y) * size_t(out->width) + size_t(x)];
                    // Where glyph boxes overlap, the stronger coverage stays, so a blank corner
                    // cannot erase a neighbour.
                    dst = std::max(dst, v);
                }
            }
            pen += int(g->advance.x >> 6);
        }
    }
    return true;
}
