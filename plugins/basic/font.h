// font.h - lines of text rasterised with FreeType into a coverage bitmap.
//
// No GL here: the text effect uploads the bitmap. Text is UTF-8; a broken
// sequence shows as "?", a character the font lacks as the font's own
// missing-glyph box. Lines are aligned within the block (0 left, 1 centre,
// 2 right) and stand `spacing` line heights apart. The bitmap is cut at
// TEXT_BITMAP_MAX pixels a side.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int TEXT_BITMAP_MAX = 2048;

struct cTextBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;   // width * height, top row first
};

// Splits text at line breaks and at "|".
std::vector<std::string> splitLines(const std::string& text);

// Reads the next character of UTF-8 text at *at, advancing it.
uint32_t nextCodepoint(const std::string& text, size_t* at);

// False, with the reason in *error, when the font cannot be used.
bool rasterizeText(const std::vector<std::string>& lines, const std::string& fontPath, int pixelHeight,
                   int align, float spacing, cTextBitmap* out, std::string* error);
