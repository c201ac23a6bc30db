// Arbitrary bytes as a model file, through the reader the model effect uses:
// the same IO system Assimp gets in the player, the same importers, the
// same checks. The first byte picks the format (the extension the file is
// given); the rest is the file. Files the model names are not there.
// Whatever the bytes, the reader refuses or gives a scene whose every index
// is inside its mesh; it never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const std::vector<std::string>& extensions = modelExtensions();
    std::string name = "fuzz" + extensions[bytes[0] % extensions.size()];
    tModelFileOpener opener = [&](const std::string& asked, std::string* error) -> std::unique_ptr<cStream> {
        if (asked != name) {
            *error = "was not found";
            return nullptr;
        }
        return std::make_unique<cDataFile>(bytes + 1, int(size - 1));
    };
    // Smaller limits keep each run cheap; every check is the same.
    cModelLimits limits;
    limits.fileBytes = 1u << 21;
    limits.triangles = 1u << 18;
    std::string error;
    std::unique_ptr<cModelScene> scene = cModelScene::load(name, limits, &error, opener);
    if (!scene)
        return 0;
    volatile float sink = 0;
    std::vector<cMatrix> world;
    for (int animation = -1; animation < int(scene->animations.size()) && animation < 2; ++animation)
        for (double time : {0.0, 0.37, 1e9}) {
            scene->pose(time, animation, true, world);
            sink = sink + scene->bounds(world)[0];
        }
    for (const cModelMesh& mesh : scene->meshes)
        for (uint32_t index : mesh.indices)
            if (size_t(index) * 3 + 2 >= mesh.positions.size())
                __builtin_trap();   // an index outside its mesh got through
    (void)sink;
    return 0;
}
