// reference.h - tessary --list-effects: what a script can say, as Markdown.
//
// scriptReference() is the settings and commands of the script with every
// param, its type and meaning, made from the vocabulary the dispatcher runs
// (demo/vocabulary.h). effectReference(library) loads an effect library,
// makes one effect of every type it lists (its fxEffectTypes export), reads
// the params each declares and the library's line on each (fxDescribe), and
// frees them again; no window is needed. It fails with a reason when the
// library does not load or lists no types.
//
// runListEffects: without a library, the whole reference, the script's words
// and the bundled libraries' effects (docs/reference.md is exactly that text);
// with one, that library's effects. 0, or 1 with the reason on stderr.
#pragma once
#include <string>

// The libraries the player ships with, found beside it.
constexpr const char* BUNDLED_EFFECT_LIBRARY = "libfx_basic.so";
constexpr const char* BUNDLED_EFFECT_LIBRARIES[] = {"libfx_basic.so", "libfx_shader.so", "libfx_media.so"};

std::string scriptReference();
bool effectReference(const char* library, std::string* out, std::string* error);
int runListEffects(const std::string& library);
