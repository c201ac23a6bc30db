// site.h - a shader site's JSON export of a project (its API format), read
// into the passes the shader effect runs. Pure text in, passes out: no GL,
// no files, so that the tests and the fuzz target drive it directly.
//
// The export: {"Shader": {"renderpass": [pass...]}} (or a list holding
// that first, or the "Shader" object alone). A pass: "type" (image, buffer,
// common, cubemap, sound), "name", "code", "inputs" ([{"channel" 0-3,
// "ctype" texture/buffer/keyboard/music/musicstream/video/cubemap, "id",
// "src", "sampler": {"filter", "wrap", "vflip"}}]) and "outputs"
// ([{"id", "channel"}]). Ids are strings or numbers; both read as text.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The largest export read; larger files are refused before reading.
constexpr size_t SITE_PROJECT_MAX = size_t(4) << 20;
// Nesting deeper than this is refused (a hostile file cannot exhaust the stack).
constexpr int SITE_DEPTH_MAX = 64;

struct cSiteInput {
    int channel = -1;
    std::string ctype, id, src;
    std::string filter, wrap;
    bool vflip = false;
};

struct cSitePass {
    std::string type, name, code;
    std::vector<cSiteInput> inputs;
    std::string output;   // the id of its first output; empty: none
};

// False, with `error` saying what and where (a byte offset), when the text
// is not JSON or not a project: no renderpass list, a pass without code or
// of no known type, a channel outside 0-3.
bool readSiteProject(const std::string& text, std::vector<cSitePass>& passes, std::string& error);
