// Arbitrary bytes as a model file, read as the model effect reads it: the
// file lies in data/scenes/ of a scratch folder, and readModel() has the
// reader's own process load it through the same data-file reader, importers
// and checks, and send the scene back. The first byte picks the format (the
// extension the file is given); the rest is the file. Whatever the bytes,
// this process gets a refusal or a well-formed scene; a file that crashes
// or hangs Assimp ends only the reader's process. The same bytes also go
// straight to sceneFromBytes, the parser of the reader's answers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model_reader.h"

namespace {

std::filesystem::path scratch;

void removeScratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/tessary-fuzz-model-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    scratch = pattern;
    std::filesystem::create_directories(scratch / "data" / "scenes");
    std::filesystem::current_path(scratch);
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const std::vector<std::string>& extensions = modelExtensions();
    std::string name = "fuzz" + extensions[bytes[0] % extensions.size()];
    std::ofstream(scratch / "data" / "scenes" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes + 1), std::streamsize(size - 1));
    // Smaller limits keep each run cheap; every check is the same.
    cModelLimits limits;
    limits.fileBytes = 1u << 21;
    limits.triangles = 1u << 18;
    std::string error;
    volatile float sink = 0;
    std::vector<cMatrix> world;
    std::unique_ptr<cModelScene> scenes[] = {readModel(name, limits, &error, 5.0),
                                             sceneFromBytes(std::string(bytes, bytes + size))};
    for (const std::unique_ptr<cModelScene>& scene : scenes) {
        if (!scene)
            continue;
        for (int animation = -1; animation < int(scene->animations.size()) && animation < 2; ++animation)
            for (double time : {0.0, 0.37, 1e9}) {
                scene->pose(time, animation, true, world);
                sink = sink + scene->bounds(world)[0];
            }
        for (const cModelMesh& mesh : scene->meshes)
            for (uint32_t index : mesh.indices)
                if (size_t(index) * 3 + 2 >= mesh.positions.size())
                    __builtin_trap();   // an index outside its mesh got through
    }
    std::filesystem::remove(scratch / "data" / "scenes" / name);
    (void)sink;
    return 0;
}
