// Arbitrary bytes as a shader site's project export, read as the shader
// effect's site= import reads it. Whatever the bytes, the reader returns
// passes or a refusal, within its size and depth limits. The reader has no
// GL or file dependencies; its source is compiled in here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/shader/site.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<cSitePass> passes;
    std::string error;
    if (!readSiteProject(std::string(reinterpret_cast<const char*>(data), size), passes, error) && error.empty())
        __builtin_trap();   // a refusal always says why
    return 0;
}
