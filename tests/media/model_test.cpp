// The model reader and the "model" effect: one cube in three formats, the
// budgets at their edges, hostile files, node animation on the clock, the
// file's own camera, textures through the host.
#include <chrono>
#include <cstring>
#include <set>

#include "fixture.h"
#include "image/format.h"
#include "media_file.h"
#include "model_reader.h"

namespace {

// Checks a model reader both inside the test's process, through loadModel(), and across a process
// boundary, through readModel(), which takes the files that may crash or hang. The scene tests
// create a temporary folder, lay the media files, load, then call pose() and pass its matrices on
// to bounds() or deform(). The effect tests set a camera and the clock, load an effect, clear the
// picture with fill(), render, and then measure pixels or count log lines. Expected screen
// positions come from projected(), which holds only for the camera distance and field those tests
// use.
std::unique_ptr<cModelScene> loadModel(const std::string& name, std::string* error, cModelLimits limits = {})
{
    return cModelScene::load(name, limits, error);
}

TEST(DataFolder, ModelsAndVideosHaveTheirFolders)
{
    struct cCase {
        const char* name;
        const char* path;
    };
    // The extension alone picks the folder, in either case of letters, and the name keeps its own
    // spelling: a.GLTF becomes data/scenes/a.GLTF. An extension with no folder of its own, such as
    // .bin, stays directly in data/.
    const cCase cases[] = {
        {"a.obj", "data/scenes/a.obj"},     {"a.GLTF", "data/scenes/a.GLTF"},  {"a.glb", "data/scenes/a.glb"},
        {"a.fbx", "data/scenes/a.fbx"},     {"a.dae", "data/scenes/a.dae"},    {"a.ply", "data/scenes/a.ply"},
        {"a.3ds", "data/scenes/a.3ds"},     {"a.mp4", "data/videos/a.mp4"},    {"a.mkv", "data/videos/a.mkv"},
        {"a.webm", "data/videos/a.webm"},   {"a.MOV", "data/videos/a.MOV"},    {"a.mpeg", "data/videos/a.mpeg"},
        {"a.ogv", "data/videos/a.ogv"},     {"a.avi", "data/videos/a.avi"},    {"a.bin", "data/a.bin"},
    };
    for (const cCase& c : cases) {
        char path[DATA_PATH_MAX + 1];
        ASSERT_TRUE(resolveDataPath(c.name, path));
        EXPECT_STREQ(path, c.path) << c.name;
    }
    // Files a model names: its folder put in front unless the extension picks it.
    std::string lookup;
    EXPECT_TRUE(dataNameIn("ship.bin", "scenes/", &lookup));
    EXPECT_EQ(lookup, "scenes/ship.bin");
    EXPECT_TRUE(dataNameIn("sub/ship.obj", "scenes/", &lookup));
    EXPECT_EQ(lookup, "sub/ship.obj");
    // A picture's name gives false even with a folder offered, so callers must look at the result
    // before they use lookup.
    EXPECT_FALSE(dataNameIn("skin.png", "scenes/", &lookup));
}

TEST(ModelScene, OneCubeInThreeFormats)
{
    cTempDir dir;
    layMediaFiles();
    for (const char* file : {"cube.obj", "cube.gltf", "cube.ply"}) {
        SCOPED_TRACE(file);
        std::string error;
        auto scene = loadModel(file, &error);
        ASSERT_TRUE(scene) << error;
        // A cube has 8 corners, but each face needs its own normals, so 6 faces x 4 corners give
        // 24 vertices, and 6 faces x 2 triangles give 12.
        EXPECT_EQ(scene->vertexCount(), 24u) << "a vertex per corner of each face";
        EXPECT_EQ(scene->triangleCount(), 12u);
        std::vector<cMatrix> world;
        // Index 0 is a scene's first animation, so -1 names none and the nodes stay as the file
        // places them. bounds() needs these matrices, so pose() has to run first.
        scene->pose(0, -1, false, world);
        std::array<float, 6> box = scene->bounds(world);
        for (int i = 0; i < 3; ++i) {
            // The box holds the three smallest coordinates first and the three largest after them,
            // hence i and i + 3 for the same axis.
            EXPECT_NEAR(box[size_t(i)], -1, 1e-5);
            EXPECT_NEAR(box[size_t(i + 3)], 1, 1e-5);
        }
        for (const cModelMesh& mesh : scene->meshes)
            for (size_t i = 0; i + 2 < mesh.normals.size(); i += 3)
                EXPECT_NEAR(std::hypot(mesh.normals[i], mesh.normals[i + 1], mesh.normals[i + 2]), 1, 1e-4);
    }
    for (const char* file : {"cube.obj", "cube.gltf"}) {
        std::string error;
        auto scene = loadModel(file, &error);
        EXPECT_EQ(scene->materials[scene->meshes[0].material].texture, "cubetex.png") << file;
    }
}

// Lines and points are kept in meshes of their own, across the reader's socket too.
TEST(ModelScene, LinesAndPointsAreKept)
{
    cTempDir dir;
    layMediaFiles();
    std::string error;
    // Read through readModel() rather than loadModel(), so that the meshes of lines and points
    // have already crossed from the reader's process when they are counted.
    auto scene = readModel("outline.obj", cModelLimits{}, &error);
    ASSERT_TRUE(scene) << error;
    EXPECT_EQ(scene->triangleCount(), 0u);
    EXPECT_EQ(scene->lineCount(), 4u);
    EXPECT_EQ(scene->pointCount(), 2u);
    for (const cModelMesh& mesh : scene->meshes) {
        // The corners field is the number of indices one primitive takes: 1 for a point, 2 for a
        // line. The index list must therefore divide by it without a remainder, or the last
        // primitive would be cut short.
        EXPECT_TRUE(mesh.corners == 1 || mesh.corners == 2);
        EXPECT_EQ(mesh.indices.size() % mesh.corners, 0u);
    }
    std::string bytes = sceneToBytes(*scene);
    ASSERT_TRUE(sceneFromBytes(bytes));
    // The same scene was accepted just above, so the changed corner count is the one thing that
    // can have it refused here.
    scene->meshes[0].corners = 4;
    EXPECT_FALSE(sceneFromBytes(sceneToBytes(*scene))) << "a primitive of four corners is not a scene";
}

// Hostile and broken files, read as the effect reads them (in the reader's
// own process): refused with a reason, or loaded whole. Those the reader
// survives are read here too, to see that no file outside data/scenes/ is
// ever asked for.
TEST(ModelScene, MalformedFiles)
{
    cTempDir dir;
    layMediaFiles();
    auto rows = expectedRows("models");
    // A table that is missing or cut short would let the loop pass with little or nothing checked,
    // so a least number of rows is asked for first.
    ASSERT_GE(rows.size(), 20u);
    for (const auto& [file, outcome] : rows) {
        SCOPED_TRACE(file);
        std::string error;
        // The last argument is the time limit in seconds. It bounds what a file that never
        // finishes can cost the whole run.
        auto scene = readModel(file, cModelLimits{}, &error, 3.0);
        if (outcome.compare(0, 5, "loads") == 0) {
            unsigned vertices = 0, triangles = 0;
            ASSERT_EQ(std::sscanf(outcome.c_str(), "loads %u %u", &vertices, &triangles), 2);
            ASSERT_TRUE(scene) << error;
            EXPECT_EQ(scene->vertexCount(), vertices);
            EXPECT_EQ(scene->triangleCount(), triangles);
        } else {
            // "refused A | B": either reason is sound (a file that loops
            // may meet the memory limit before the time limit).
            EXPECT_FALSE(scene);
            bool named = false;
            // Skips the eight characters of "refused " to leave the list of reasons.
            std::string reasons = outcome.substr(8);
            // Walks the reasons parted by " | ". For "A | B" the bar is at 1, so "A" is tried and
            // at becomes 4; then no bar is found, "B" is tried, and at becomes 6, one past the
            // size of 5, which ends the loop. One reason found in the error is enough.
            for (size_t at = 0; at <= reasons.size();) {
                size_t bar = reasons.find(" | ", at);
                std::string reason = reasons.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
                named = named || error.find(reason) != std::string::npos;
                at = bar == std::string::npos ? reasons.size() + 1 : bar + 3;
            }
            EXPECT_TRUE(named) << error;
        }
        // The rest of the pass reads the file in this process, where a file that stops the reader
        // or keeps it busy would do the same to the test itself.
        if (outcome.find("model reader stop") != std::string::npos || outcome.find("took longer") != std::string::npos)
            continue;
        std::vector<std::string> asked;
        // Notes each name the model asks for before opening it as usual, so names whose opening
        // fails are checked too.
        tModelFileOpener opener = [&asked](const std::string& name, std::string* why) {
            asked.push_back(name);
            return openMediaFile(name, cModelLimits{}.fileBytes, why, true);
        };
        // Whether the file loads was settled above; this second read is made only to fill the list
        // of names.
        cModelScene::load(file, cModelLimits{}, &error, opener);
        for (const std::string& name : asked) {
            char path[DATA_PATH_MAX + 1];
            ASSERT_TRUE(resolveDataPath(name.c_str(), path));
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the path begins with the folder. A path may begin so and still climb out
            // with "..", which is why the next check is needed.
            EXPECT_EQ(std::string(path).rfind("data/scenes/", 0), 0u) << name;
            EXPECT_EQ(name.find(".."), std::string::npos) << name;
        }
    }
}

// The reader's process: a file that ends it is refused and the next file
// reads in a new one; the scene comes over whole.
TEST(ModelScene, ReaderProcessSurvivesWhatEndsIt)
{
    cTempDir dir;
    layMediaFiles();
    std::string error;
    auto direct = cModelScene::load("anim.gltf", cModelLimits{}, &error);
    auto isolated = readModel("anim.gltf", cModelLimits{}, &error);
    ASSERT_TRUE(direct && isolated) << error;
    // Comparing the serialised bytes covers all that the format carries, with no need to compare
    // field by field.
    EXPECT_EQ(sceneToBytes(*direct), sceneToBytes(*isolated));
    EXPECT_EQ(isolated->cameras.size(), 1u);
    EXPECT_EQ(isolated->animations.size(), 1u);

    EXPECT_FALSE(readModel("fuzz_ply_aborts_reader.ply", cModelLimits{}, &error));
    EXPECT_NE(error.find("made the model reader stop"), std::string::npos) << error;
    // Read straight after the file that ended the reader: it can succeed only if a working process
    // has taken over.
    EXPECT_TRUE(readModel("cube.ply", cModelLimits{}, &error)) << error;

    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(readModel("fuzz_dae_endless_indices.dae", cModelLimits{}, &error, 1.0));
    // The limit given is 1 second; the other two leave room to stop the process on a slow machine
    // while still catching a reader that is never stopped.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 3.0);
    EXPECT_TRUE(error.find("took longer than 1 s") != std::string::npos ||
                error.find("std::bad_alloc") != std::string::npos)
        << error;
    EXPECT_TRUE(readModel("cube.obj", cModelLimits{}, &error)) << error;

    // Bytes that do not make a scene are refused, not trusted.
    std::string bytes = sceneToBytes(*direct);
    // The bytes must be used up exactly: three too few are refused, and so is one too many just
    // below.
    EXPECT_FALSE(sceneFromBytes(bytes.substr(0, bytes.size() - 3)));
    std::string extra = bytes + "x";
    EXPECT_FALSE(sceneFromBytes(extra));
    // An index past the mesh's vertices would read outside their array when drawn. The bytes above
    // were taken before this change, so direct may be spoilt here.
    direct->meshes[0].indices[0] = 100000;
    EXPECT_FALSE(sceneFromBytes(sceneToBytes(*direct)));
}

TEST(ModelScene, BudgetEdges)
{
    cTempDir dir;
    layMediaFiles();
    EXPECT_EQ(cModelLimits{}.triangles, 2000000u);
    EXPECT_EQ(cModelLimits{}.textures, 64u);

    struct cCase {
        const char* label;
        cModelLimits limits;
        const char* refusal;   // null: loads
    };
    // The model and the files it names share one byte budget, so the edge lies at the sum of the
    // two sizes and not at either one.
    uint64_t gltfBytes = std::filesystem::file_size(mediaFiles() / "models" / "cube.gltf") +
                         std::filesystem::file_size(mediaFiles() / "models" / "cube.bin");
    // Each row gives the limits for bytes, triangles and textures in that order, and the fields
    // after them keep their defaults. A limit is itself allowed: the cube's 12 triangles load with
    // a limit of 12 and are refused with 11. With one byte less than the sum, cube.gltf still fits
    // by itself and cube.bin is what goes over.
    const cCase cases[] = {
        {"triangles at the limit", {1 << 20, 12, 64}, nullptr},
        {"one triangle over", {1 << 20, 11, 64}, "12 triangles, over the limit of 11"},
        {"textures at the limit", {1 << 20, 100, 1}, nullptr},
        {"one texture over", {1 << 20, 100, 0}, "1 textures, over the limit of 0"},
        {"files at the budget", {gltfBytes, 100, 64}, nullptr},
        {"one byte over, in the file it names", {gltfBytes - 1, 100, 64}, "over the budget"},
        {"the model alone over", {100, 100, 64}, "over the budget of 100"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string error;
        auto scene = loadModel("cube.gltf", &error, c.limits);
        if (!c.refusal) {
            EXPECT_TRUE(scene) << error;
        } else {
            EXPECT_FALSE(scene);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
    std::string error;
    EXPECT_FALSE(loadModel("cube.stl", &error));
    EXPECT_NE(error.find("not a model format"), std::string::npos);
}

TEST(ModelScene, NodeAnimationAtItsTimes)
{
    cTempDir dir;
    layMediaFiles();
    std::string error;
    auto scene = loadModel("anim.gltf", &error);
    ASSERT_TRUE(scene) << error;
    ASSERT_EQ(scene->animations.size(), 1u);
    EXPECT_NEAR(scene->animations[0].duration, 2.0, 1e-6);
    // pose() fills one matrix for each node, in the order of the nodes, so the node's index is
    // needed to find its matrix. The -1 stays if no node has the name, and the assertion stops the
    // test before it is used as an index.
    int mover = -1;
    for (size_t i = 0; i < scene->nodes.size(); ++i)
        if (scene->nodes[i].name == "mover")
            mover = int(i);
    ASSERT_GE(mover, 0);
    struct cCase {
        double time;
        bool loop;
        float x, y;
    };
    // The points fit a node that goes from x = 0 to 2 in the first second and from y = 0 to 2 in
    // the next. With a loop, 2.5 in a clip of 2 seconds is 0.5 and gives (1, 0); without one it is
    // held at 2 and gives (2, 2), and -1 is held at 0. The repeated 0.5 shows that pose() depends
    // on the time it is given and not on the call before.
    const cCase cases[] = {
        {0.5, true, 1, 0}, {1.5, true, 2, 1}, {2.5, true, 1, 0},   // wrapped to 0.5
        {0.5, true, 1, 0},                                            // again after going back
        {2.5, false, 2, 2}, {-1, false, 0, 0},                        // held at the ends
    };
    std::vector<cMatrix> world;
    for (const cCase& c : cases) {
        scene->pose(c.time, 0, c.loop, world);
        // Elements 12 and 13 are the x and y of the translation, as in OpenGL's column by column
        // layout.
        const cMatrix& m = world[size_t(mover)];
        EXPECT_NEAR(m[12], c.x, 1e-5) << "t " << c.time << " loop " << c.loop;
        EXPECT_NEAR(m[13], c.y, 1e-5) << "t " << c.time << " loop " << c.loop;
    }
    EXPECT_EQ(scene->findCamera("EYE"), 0) << "cameras by name, any case";
}

// A skinned cube (its upper half pulled by a joint moving x = t) and a
// morphing cube (its upper half risen by t / 2), at three times, after
// going back, and held past the end without a loop.
TEST(ModelScene, SkinnedAndMorphingMeshesDeformOnTheClock)
{
    cTempDir dir;
    layMediaFiles();
    struct cCase {
        const char* file;
        int axis;   // of the upper half's move
        double perSecond;
    };
    for (const cCase& c : {cCase{"skinned.gltf", 0, 1.0}, cCase{"morphing.gltf", 1, 0.5}}) {
        SCOPED_TRACE(c.file);
        std::string error;
        auto scene = readModel(c.file, cModelLimits{}, &error);
        ASSERT_TRUE(scene) << error;
        ASSERT_EQ(scene->animations.size(), 1u);
        // The first node that holds a mesh. deform() takes both the mesh and its node, because the
        // same mesh can hang under more than one node.
        size_t body = 0;
        while (body < scene->nodes.size() && scene->nodes[body].meshes.empty())
            ++body;
        ASSERT_LT(body, scene->nodes.size());
        uint32_t mesh = scene->nodes[body].meshes[0];
        const std::vector<float>& rest = scene->meshes[mesh].positions;
        struct cMoment {
            double time;
            bool loop;
            double shift;   // animation seconds the upper half has moved for
        };
        // The shift is the animation time after wrapping or holding: 2.5 with a loop gives 0.5,
        // and 3.0 without one gives the clip's end, 2.0. Times perSecond it is the distance moved,
        // so at 1.5 the skinned half is off by 1.5 and the morphing half by 0.75.
        const cMoment moments[] = {
            {0.5, true, 0.5}, {1.5, true, 1.5}, {2.5, true, 0.5}, {0.25, true, 0.25}, {3.0, false, 2.0}};
        // Sets just the limit that the file at hand exceeds, one below what it holds: 1 bone
        // against 2, or 0 morph targets against 1. The other limits stay at their defaults, so the
        // refusal has a single cause.
        cModelLimits few;
        (c.axis == 0 ? few.bones : few.morphTargets) = c.axis == 0 ? 1 : 0;
        EXPECT_FALSE(readModel(c.file, few, &error));
        EXPECT_NE(error.find(c.axis == 0 ? "has a mesh of 2 bones, over the limit of 1"
                                         : "has a mesh of 1 morph targets, over the limit of 0"),
                  std::string::npos)
            << error;
        for (const cMoment& m : moments) {
            std::vector<cMatrix> world;
            std::vector<std::vector<float>> weights;
            // Both must be worked out for the same time and loop before deform(): skinning takes
            // the node matrices, morphing the weights of this mesh.
            scene->pose(m.time, 0, m.loop, world);
            scene->morphWeights(m.time, 0, m.loop, weights);
            std::vector<float> positions, normals;
            ASSERT_TRUE(scene->deform(mesh, body, world, weights[mesh], positions, normals));
            ASSERT_EQ(positions.size(), rest.size());
            // A vertex belongs to the upper half if its y at rest is above 0. Only the moving axis
            // may change, so the other two coordinates and the whole lower half are checked to
            // have stayed in place.
            for (size_t i = 0; i + 2 < rest.size(); i += 3)
                for (int a = 0; a < 3; ++a) {
                    double expected =
                        rest[i + size_t(a)] + (a == c.axis && rest[i + 1] > 0 ? m.shift * c.perSecond : 0);
                    ASSERT_NEAR(positions[i + size_t(a)], expected, 1e-4) << "t " << m.time << " vertex " << i / 3;
                }
        }
    }
}

// --- the effect -------------------------------------------------------------------

class ModelEffect : public MediaEffectTest {
protected:
    // A camera of the script at (0, 0, distance) looking at the origin.
    cCamera* frontCamera(float distance, float fov = 50)
    {
        cCamera* c = host.getCamera("front");
        c->pos = {0, 0, distance};
        c->lookat = {0, 0, 0};
        // The field is in degrees, which is why callers that think in radians convert it first.
        c->fov = fov;
        return c;
    }

    // The centre of the red pixels (x, y from the lower left), or -1, -1.
    std::pair<double, double> redCentre()
    {
        std::vector<uint8_t> rgb = pixels(0, 0, host.width, host.height);
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x) {
                const uint8_t* p = &rgb[(size_t(y) * size_t(host.width) + size_t(x)) * 3];
                // The bounds leave room for shading, which darkens red but adds no green or blue,
                // while the black background stays out.
                if (p[0] > 60 && p[1] < 30 && p[2] < 30) {
                    // Half a pixel is added to measure at pixel centres: a single red pixel at
                    // (10, 4) gives (10.5, 4.5), in the same coordinates that projected() returns.
                    sx += x + 0.5;
                    sy += y + 0.5;
                    n += 1;
                }
            }
        // With no red pixel there is nothing to divide by; -1, -1 lies outside the picture, so a
        // comparison with a projected point fails.
        return n > 0 ? std::make_pair(sx / n, sy / n) : std::make_pair(-1.0, -1.0);
    }

    // How many times the log holds that text.
    size_t logCount(const char* what)
    {
        std::string text = log();
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // How many shades of red the picture holds (apart by more than 4).
    size_t redShades()
    {
        std::vector<uint8_t> rgb = pixels(0, 0, host.width, host.height);
        std::set<int> reds;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            if (rgb[i] > 30 && rgb[i + 1] < 30 && rgb[i + 2] < 30)
                reds.insert(rgb[i]);
        size_t shades = 0;
        int last = -100;
        for (int r : reds) {
            // The gap is measured from the value just before, not from the start of the shade, so
            // 100, 103, 106 are one shade and 100, 110 are two. The starting value of -100 makes
            // the first red count.
            if (r - last > 4)
                ++shades;
            last = r;
        }
        return shades;
    }

    // Where a point of the z = 0 plane lands, seen from (0, 0, 10) with a
    // vertical field of 0.8 radians.
    std::pair<double, double> projected(double x, double y)
    {
        // Half the height seen at distance 10 is 10 x tan(0.4), about 4.23. In a picture of 160 x
        // 120 the point (1, 0) then lands at about (94.2, 60). The camera's distance and field are
        // fixed here, so the tests that use this must set up the same view.
        double half = 10 * std::tan(0.4), aspect = double(host.width) / host.height;
        return {(x / (half * aspect) + 1) / 2 * host.width, (y / half + 1) / 2 * host.height};
    }
};

TEST_F(ModelEffect, SamplesTheTextureItsMaterialNames)
{
    frontCamera(4);
    for (const char* file : {"cube.obj", "cube.gltf"}) {
        SCOPED_TRACE(file);
        host.textures.clear();
        host.solidTexture("cubetex.png", 30, 220, 90);
        // Full ambient and a black light take shading out, so the pixel must show the texture's
        // colour itself, give or take rounding.
        cEffect* e = addMedia("model", {{"file", file}, {"camera", "front"}, {"ambient", "1,1,1,1"},
                                        {"lightcolor", "0,0,0,1"}});
        ASSERT_EQ(e->load(), 0);
        fill(0, 0, 0);
        render(e);
        EXPECT_TRUE(near(pixel(80, 60), {30, 220, 90}, 4)) << pixel(80, 60);
        EXPECT_TRUE(near(pixel(2, 2), {0, 0, 0})) << "only the cube is drawn";
    }
}

TEST_F(ModelEffect, AnimatedNodeFollowsTheClockBackAndForth)
{
    // 0.8 radians in degrees; with the distance of 10 this is the view that projected() assumes.
    cCamera* c = frontCamera(10, float(0.8 * 180 / M_PI));
    (void)c;
    cEffect* e = addMedia("model", {{"file", "anim.gltf"}, {"camera", "front"}});
    ASSERT_EQ(e->load(), 0);
    struct cMoment {
        float time;
        double x, y;
    };
    // No loop is set, and 2.5 still lands where 0.5 does, so the effect loops unless told
    // otherwise.
    const cMoment moments[] = {{0.5f, 1, 0}, {1.5f, 2, 1}, {2.5f, 1, 0}, {0.25f, 0.5, 0}};   // the last after a rewind
    for (const cMoment& m : moments) {
        host.time = m.time;
        fill(0, 0, 0);
        render(e);
        auto [x, y] = redCentre();
        auto [px, py] = projected(m.x, m.y);
        EXPECT_NEAR(x, px, 1.5) << "t " << m.time;
        EXPECT_NEAR(y, py, 1.5) << "t " << m.time;
    }
    // Speed, offset and no loop: animation time 0.5 + 2 x 1.0 = 2.5, held at the end.
    configure(e, {{"speed", "2"}, {"offset", "0.5"}, {"loop", "0"}});
    host.time = 1;
    fill(0, 0, 0);
    render(e);
    auto [x, y] = redCentre();
    auto [px, py] = projected(2, 2);
    EXPECT_NEAR(x, px, 1.5);
    EXPECT_NEAR(y, py, 1.5);
}

TEST_F(ModelEffect, TheFilesOwnCameraSeesWhatAScriptCameraInItsPlaceSees)
{
    cEffect* own = addMedia("model", {{"file", "anim.gltf"}, {"camera", "eye"}});
    ASSERT_EQ(own->load(), 0);
    host.time = 1.5f;
    fill(0, 0, 0);
    render(own);
    auto [x, y] = redCentre();
    // No script camera is set up here. The match holds only if the file's camera gives the same
    // view as one at distance 10 with a field of 0.8 radians.
    auto [px, py] = projected(2, 1);
    EXPECT_NEAR(x, px, 1.5);
    EXPECT_NEAR(y, py, 1.5);
    // Moved with the model: the view does not change.
    configure(own, {{"pos", "3,1,0"}});
    fill(0, 0, 0);
    render(own);
    auto [x2, y2] = redCentre();
    EXPECT_NEAR(x2, px, 1.5);
    EXPECT_NEAR(y2, py, 1.5);
}

TEST_F(ModelEffect, RefusedFileIsOneLogLineAndNothingDrawn)
{
    frontCamera(4);
    struct cCase {
        const char* file;
        const char* line;
    };
    const cCase cases[] = {
        {"gltf_missing_bin.gltf", "effect model1: model gltf_missing_bin.gltf cannot be read: "},
        {"nothing.obj", "effect model1: model nothing.obj was not found or is empty; nothing is drawn"},
        {"cube.stl", "effect model1: model cube.stl is not a model format"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.file);
        cEffect* e = addMedia("model", {{"file", c.file}, {"camera", "front"}});
        e->load();
        fill(0, 0, 0);
        // Drawn twice, so that a message written on each frame would show up twice in the count
        // after the loop.
        render(e);
        render(e);
        EXPECT_TRUE(logHas(c.line)) << log();
        std::vector<uint8_t> rgb = pixels(0, 0, host.width, host.height);
        // The set of all colour bytes is just 0, which means that no pixel of the picture was
        // touched.
        EXPECT_EQ(std::set<uint8_t>(rgb.begin(), rgb.end()), std::set<uint8_t>{0});
    }
    EXPECT_EQ(logCount("model1: model gltf_missing_bin"), 1u) << "one line, not one a frame";
}

TEST_F(ModelEffect, WithoutACameraTheModelIsFramed)
{
    host.solidTexture("cubetex.png", 200, 40, 40);
    cEffect* e = addMedia("model", {{"file", "cube.ply"}, {"ambient", "1,1,1,1"}});
    e->load();
    fill(0, 0, 0);
    render(e);
    EXPECT_GT(pixel(80, 60).r + pixel(80, 60).g + pixel(80, 60).b, 100) << "the centre shows the cube";
    EXPECT_TRUE(near(pixel(1, 1), {0, 0, 0})) << "and it fits in the view";
}

TEST_F(ModelEffect, OneLineTellsWhatAModelHolds)
{
    struct cCase {
        const char* file;
        const char* line;
    };
    // Lines and points are named only for a model that has them; the other two lines go straight
    // from triangles to textures.
    const cCase cases[] = {
        {"cube.obj", "model cube.obj loaded: 1 meshes, 12 triangles, 1 textures, 0 animations"},
        {"anim.gltf", "model anim.gltf loaded: 1 meshes, 12 triangles, 0 textures, 1 animations"},
        {"outline.obj", "model outline.obj loaded: 2 meshes, 0 triangles, 4 lines, 2 points, 0 textures, 0 animations"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.file);
        cEffect* e = addMedia("model", {{"file", c.file}});
        ASSERT_EQ(e->load(), 0);
        render(e);
        ASSERT_EQ(e->load(), 0);   // unchanged: not read, not logged again
        EXPECT_EQ(logCount(c.line), 1u) << log();
    }
}

// Without a camera a flat model lying in the xz plane, edge-on from the
// front, is seen from above at an angle; a model with cameras of its own
// is still framed from its front.
TEST_F(ModelEffect, TheDefaultViewIsRaisedAndTurned)
{
    cEffect* flat = addMedia("model", {{"file", "flat.obj"}, {"ambient", "1,1,1,1"}});
    ASSERT_EQ(flat->load(), 0);
    fill(0, 0, 0);
    render(flat);
    EXPECT_GT(pixel(80, 60).r, 100) << "the square shows at the centre";
    EXPECT_TRUE(near(pixel(80, 6), {0, 0, 0})) << "and fits in the view";

    cEffect* own = addMedia("model", {{"file", "anim.gltf"}});
    ASSERT_EQ(own->load(), 0);
    host.time = 0;
    fill(0, 0, 0);
    render(own);
    EXPECT_EQ(redShades(), 1u) << "only the cube's front face, in one shade";
    // Pure red keeps green and blue under the bounds of redShades(), and the low ambient leaves
    // most of the brightness to the light, so that faces turned differently get reds far enough
    // apart to count.
    configure(flat, {{"file", "cube.ply"}, {"color", "1,0,0,1"}, {"ambient", "0.2,0.2,0.2,1"}});
    fill(0, 0, 0);
    render(flat);
    EXPECT_EQ(redShades(), 3u) << "three faces of a cube without cameras, each in its own light";
}

// A picture stored in the file is decoded by the host and drawn; one that
// does not decode, or is over the picture budget, gives a line and the
// material's own colour.
TEST_F(ModelEffect, PicturesStoredInTheFileAreDrawn)
{
    // Hands the host the program's own decodeImage(), which is what makes the pixel budget set
    // below take effect.
    host.pictureDecoder = [](const void* bytes, uint32_t size) {
        cDataFile stream(bytes, int(size));
        return decodeImage(&stream);
    };
    frontCamera(4);
    struct cCase {
        const char* file;
        uint64_t pixelBudget;   // 0: the decoders' own
        bool drawn;
    };
    const cCase cases[] = {
        {"picture.glb", 0, true},
        {"picture_broken.glb", 0, false},
        {"picture.glb", 16, false},   // 8 x 8 pixels over a budget of 16
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " budget " + std::to_string(c.pixelBudget));
        setImagePixelBudget(c.pixelBudget);
        cEffect* e = addMedia(
            "model", {{"file", c.file}, {"camera", "front"}, {"ambient", "1,1,1,1"}, {"lightcolor", "0,0,0,1"}});
        ASSERT_EQ(e->load(), 0);
        fill(0, 0, 0);
        render(e);
        // The budget is a global setting, so it is put back to the decoders' own value before the
        // results are checked.
        setImagePixelBudget(0);
        std::string line =
            std::string("model ") + c.file + ": its stored picture 0 cannot be decoded; drawn without it";
        if (c.drawn) {
            EXPECT_TRUE(near(pixel(80, 60), {30, 200, 90}, 4)) << pixel(80, 60);
            EXPECT_TRUE(logHas(std::string("model ") + c.file + " loaded: 1 meshes, 2 triangles, 1 textures")) << log();
        } else {
            // White is the material's own colour, unchanged under full ambient, so the quad is
            // still drawn when its picture is not.
            EXPECT_TRUE(near(pixel(80, 60), {255, 255, 255}, 4)) << pixel(80, 60);
            EXPECT_EQ(logCount(line.c_str()), 1u) << log();
        }
    }
}

// Skinned and morphing cubes drawn on the demo clock: where the moved half
// shows at three times and after a rewind, and each frame the same as the
// first frame of a range render that starts there.
TEST_F(ModelEffect, SkinningAndMorphsFollowTheClock)
{
    frontCamera(10, float(0.8 * 180 / M_PI));
    struct cCase {
        const char* file;
        float time;
        double x, y;   // a point the moved half covers then, and not at rest
    };
    // The points fit a cube reaching 0.5 each way: at y = 0.45 a side has made (0.45 + 0.5) / 1 =
    // 0.95 of the move. At 0.5 s that is 0.475, and 0.3 more gives 0.775, inside the moved side at
    // 0.975 but outside the resting one at 0.5. The morphing top stands at 0.5 + t / 2, so 0.75
    // covers 0.6.
    const cCase cases[] = {
        // The cube's sides lean: at y = 0.45 its upper corners' move x 0.95.
        {"skinned.gltf", 0.5f, 0.775, 0.45},   {"skinned.gltf", 1.5f, 1.725, 0.45}, {"skinned.gltf", 2.5f, 0.775, 0.45},
        {"skinned.gltf", 0.25f, 0.5375, 0.45}, {"morphing.gltf", 0.5f, 0, 0.6},     {"morphing.gltf", 1.5f, 0, 1.1},
        {"morphing.gltf", 2.5f, 0, 0.6},       {"morphing.gltf", 0.25f, 0, 0.55},
    };
    std::string played;
    cEffect* e = nullptr;
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.time));
        // One effect plays all rows of a file, so that the step from 2.5 to 0.25 is a real rewind.
        // A new file gets a new effect, first drawn at time 0 to show that its first point is
        // empty at rest.
        if (played != c.file) {
            e = addMedia("model", {{"file", c.file}, {"camera", "front"}, {"ambient", "1,1,1,1"}});
            ASSERT_EQ(e->load(), 0);
            played = c.file;
            host.time = 0;
            fill(0, 0, 0);
            render(e);
            auto [px, py] = projected(c.x, c.y);
            EXPECT_TRUE(near(pixel(int(px), int(py)), {0, 0, 0})) << "not covered at rest";
        }
        host.time = c.time;
        fill(0, 0, 0);
        render(e);
        auto [px, py] = projected(c.x, c.y);
        EXPECT_GT(pixel(int(px), int(py)).r, 100) << pixel(int(px), int(py));
        // From here to the end of the pass this name means the picture; the string outside it
        // still holds the file being played.
        std::vector<uint8_t> played = pixels(0, 0, host.width, host.height);
        // Made and loaded with the clock already at this time, so it has drawn no earlier frame.
        // Equal pixels show that the pose comes from the clock alone and not from the frames
        // played before.
        cEffect* fresh = addMedia("model", {{"file", c.file}, {"camera", "front"}, {"ambient", "1,1,1,1"}});
        ASSERT_EQ(fresh->load(), 0);
        fill(0, 0, 0);
        render(fresh);
        EXPECT_TRUE(pixels(0, 0, host.width, host.height) == played) << "a range render's first frame";
    }
}

TEST_F(ModelEffect, LinesAndPointsAreDrawn)
{
    frontCamera(10, float(0.8 * 180 / M_PI));
    cEffect* e = addMedia("model", {{"file", "outline.obj"}, {"camera", "front"}});
    ASSERT_EQ(e->load(), 0);
    fill(0, 0, 0);
    render(e);
    auto [left, low] = projected(-1, -1);
    auto [right, high] = projected(1, 1);
    // Looks at the 3 x 3 pixels around the point, since a line one pixel wide may be drawn a pixel
    // beside the computed place.
    auto lit = [this](double x, double y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pixel(int(x) + dx, int(y) + dy).r > 100)
                    return true;
        return false;
    };
    EXPECT_TRUE(lit(left, (low + high) / 2)) << "the left edge";
    EXPECT_TRUE(lit((left + right) / 2, high)) << "the top edge";
    EXPECT_TRUE(lit(right, low)) << "a corner";
    // The centre is one unit from each edge, far outside the reach of lit(), so only a filled
    // square could colour it.
    EXPECT_TRUE(near(pixel(80, 60), {0, 0, 0})) << "an outline, not a square";
}

} // namespace
