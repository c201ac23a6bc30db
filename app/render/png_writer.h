// png_writer.h - one rendered frame to a PNG file, made for speed: frames
// are many and each is written once. zlib at level 1 with the "up" filter
// (rendered pictures repeat along columns at least as much as along rows).
//
// writeFramePNG takes a frame as GL reads it (RGBA, bottom row first), writes
// an RGB PNG (the alpha channel is dropped, as the capture effect drops it)
// to a temporary name beside `path` and renames it into place, so a file
// under the final name is always whole. False with the reason in *error
// (the temporary file removed). Safe to call from several threads at once.
#pragma once
#include <cstdint>
#include <string>

bool writeFramePNG(const std::string& path, int width, int height, const uint8_t* rgba, std::string* error);
