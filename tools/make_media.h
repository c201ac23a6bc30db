// make_media.h - the media part of the generator: the bundled model and
// clip, and the files the media tests read. Everything is computed from
// numbers; models are written as text (glTF JSON, OBJ, PLY, COLLADA) with
// binary buffers by hand, clips are encoded with libavcodec in an
// intra-only, single-threaded, bit-exact setting and muxed with the
// bit-exact flag, so every run writes the same bytes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

// Writes scenes/beacon.gltf, scenes/beacon.bin and videos/signal.mkv under
// root (the beacon's texture, textures/panel.png, is a picture of the main
// generator).
bool writeMediaData(const std::filesystem::path& root);

// Writes the media tests' files under folder: models/ and videos/, valid
// ones and malformed ones.
bool writeMediaCases(const std::filesystem::path& folder);

// A PNG file of RGB rows, top row first (made by the main generator).
std::vector<uint8_t> pngOf(int width, int height, const uint8_t* rgb);

// Frame i of the bundled clip (a radar screen), RGB rows top row first; any
// size (the still picture textures/radar.png is frame 0 at 128 x 128).
void signalFrame(int i, int width, int height, uint8_t* rgb);
