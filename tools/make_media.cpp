// The bundled model and clip, and the media tests' files (make_media.h).
#include "make_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Written out because M_PI is not part of standard C++.
constexpr double PI = 3.14159265358979323846;
using cData = std::vector<uint8_t>;

bool save(const std::filesystem::path& path, const cData& bytes)
{
    // Folders that already exist are left alone; a failure here leaves as a
    // std::filesystem::filesystem_error, not as a false return.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One test covers both steps: if the file could not be opened, the write above does nothing
    // and the stream stays in its failed state.
    if (!out) {
        std::fprintf(stderr, "make_data: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    return true;
}

// Copies by iterator range, so zero bytes inside the text reach the file. The PLY case with its
// run of zeros depends on that.
bool save(const std::filesystem::path& path, const std::string& text)
{
    return save(path, cData(text.begin(), text.end()));
}

// The declaration carries the attribute so that the compiler checks the arguments of calls with a
// literal pattern. size_t needs %zu, and floats are passed as double.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    // The result holds at most 1023 characters and vsnprintf cuts what is beyond that. Lists that
    // can grow are therefore joined with + or += outside this function, and one call makes just
    // one element.
    char text[1024];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// --- meshes ---------------------------------------------------------------------

struct cMeshData {
    // Three floats per vertex in positions and normals, two in uvs. The arrays run in parallel, so
    // whatever adds a vertex must extend all three.
    std::vector<float> positions, normals, uvs;
    std::vector<uint32_t> indices;

    uint32_t vertex(const float p[3], const float n[3], float u, float v)
    {
        positions.insert(positions.end(), p, p + 3);
        normals.insert(normals.end(), n, n + 3);
        uvs.insert(uvs.end(), {u, v});
        // The new vertex's index: after the first call positions holds 3 floats, so 3 / 3 - 1 = 0.
        return uint32_t(positions.size() / 3 - 1);
    }
    // Corners counter-clockwise as seen from the side the normal points to.
    void quad(const float a[3], const float b[3], const float c[3], const float d[3], const float n[3])
    {
        // The other three corners are added directly after this one, which is why i + 1 to i + 3
        // can stand for them. For i = 4 the triangles are 4 5 6 and 4 6 7, both wound as the
        // corners are.
        uint32_t i = vertex(a, n, 0, 0);
        vertex(b, n, 1, 0);
        vertex(c, n, 1, 1);
        vertex(d, n, 0, 1);
        indices.insert(indices.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
    }
};

// A box centred on (cx, cy, cz): 24 vertices, 12 triangles.
cMeshData box(float sx, float sy, float sz, float cx = 0, float cy = 0, float cz = 0)
{
    cMeshData m;
    float x0 = cx - sx / 2, x1 = cx + sx / 2, y0 = cy - sy / 2, y1 = cy + sy / 2, z0 = cz - sz / 2, z1 = cz + sz / 2;
    struct cFace {
        float a[3], b[3], c[3], d[3], n[3];
    };
    // Corners are not shared between faces, since a vertex has one normal and one uv: 6 faces of 4
    // corners make the 24 vertices. In each row the order a, b, c turns counter-clockwise around
    // n; swapping two corners would make that face point inwards.
    const cFace faces[] = {
        {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1}},
        {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {0, 0, -1}},
        {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {1, 0, 0}},
        {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {-1, 0, 0}},
        {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, {0, 1, 0}},
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0}},
    };
    for (const cFace& f : faces)
        m.quad(f.a, f.b, f.c, f.d, f.n);
    return m;
}

// An upright prism of `sides` faces between heights y0 and y1, with caps.
cMeshData prism(int sides, float radius, float y0, float y1)
{
    cMeshData m;
    for (int i = 0; i < sides; ++i) {
        // am is the middle of the side's angle. With 6 sides the first runs from 0 to 60 degrees
        // and its normal points to 30, so the side is shaded flat.
        double a0 = 2 * PI * i / sides, a1 = 2 * PI * (i + 1) / sides, am = (a0 + a1) / 2;
        // z is minus the sine, so growing angles run counter-clockwise seen from above. With that,
        // p0, p1, p2, p3 wind counter-clockwise seen from outside, as quad() needs.
        float p0[3] = {float(radius * std::cos(a0)), y0, float(-radius * std::sin(a0))};
        float p1[3] = {float(radius * std::cos(a1)), y0, float(-radius * std::sin(a1))};
        float p2[3] = {p1[0], y1, p1[2]};
        float p3[3] = {p0[0], y1, p0[2]};
        float n[3] = {float(std::cos(am)), 0, float(-std::sin(am))};
        m.quad(p0, p1, p2, p3, n);
    }
    for (int cap = 0; cap < 2; ++cap) {
        float y = cap ? y1 : y0;
        float n[3] = {0, cap ? 1.0f : -1.0f, 0};
        float centre[3] = {0, y, 0};
        uint32_t c = m.vertex(centre, n, 0.5f, 0.5f);
        // The rim has sides + 1 vertices: the last one repeats the first place, so the fan below
        // can use a + 1 without wrapping round. A six-sided prism gets 1 + 7 vertices per cap and
        // 24 + 16 = 40 in all.
        for (int i = 0; i <= sides; ++i) {
            double a = 2 * PI * i / sides;
            float p[3] = {float(radius * std::cos(a)), y, float(-radius * std::sin(a))};
            m.vertex(p, n, float(0.5 + 0.5 * std::cos(a)), float(0.5 + 0.5 * std::sin(a)));
        }
        for (int i = 0; i < sides; ++i) {
            uint32_t a = c + 1 + uint32_t(i), b = a + 1;
            // The top cap is seen from above and the bottom one from below, so the same rim needs
            // opposite windings to face outwards at both ends.
            if (cap)
                m.indices.insert(m.indices.end(), {c, a, b});
            else
                m.indices.insert(m.indices.end(), {c, b, a});
        }
    }
    return m;
}

// --- glTF 2.0 --------------------------------------------------------------------

struct cGltfNode {
    std::string name;
    // Indices into the lists of cGltf. With -1 the writer leaves the key out of the node.
    int mesh = -1, camera = -1, skin = -1;
    float translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};   // x, y, z, w
    // Indices into cGltf::nodes. Just node 0 is listed in the scene, so a node is shown when a
    // chain of children leads to it from there.
    std::vector<int> children;
};
struct cGltfMaterial {
    // Names are put into the JSON without escaping, here and in nodes and images, so they must not
    // hold quotes or backslashes.
    std::string name;
    float colour[4] = {1, 1, 1, 1};
    // An index into cGltf::images, or -1 for plain colour. It works as a texture index too,
    // because the writer makes texture i from image i.
    int texture = -1;
};
struct cGltfChannel {
    // The animated node's index. For "weights" it is the node that holds the morphed mesh.
    int node;
    const char* path;   // "translation", "rotation" or "weights"
    // times are seconds, rising. values holds one group per time: 3 floats for a translation, 4
    // for a rotation and 1 for a weight, the last because the meshes here have one morph target at
    // most.
    std::vector<float> times, values;
};
// A skinned mesh's joints (node indices), and per vertex four joints (their
// places in `joints`) with their weights.
struct cGltfSkin {
    std::vector<int> joints;
    // Four entries per vertex in both lists, so each must have 4 times the mesh's vertex count.
    // Unused places take joint 0 with weight 0.
    std::vector<uint16_t> vertexJoints;
    std::vector<float> vertexWeights;
};
struct cGltfCamera {
    // yfov is the vertical angle in radians, aspect is width over height, and znear and zfar are
    // distances along the view.
    float yfov, aspect, znear, zfar;
};
struct cGltf {
    std::vector<cMeshData> meshes;
    // One material index per mesh. The writer reads it for each mesh without a size check, so it
    // must be as long as meshes.
    std::vector<int> meshMaterial;
    std::vector<cGltfMaterial> materials;
    std::vector<std::string> images;
    std::vector<cGltfNode> nodes;   // node 0 is the scene's root
    std::vector<cGltfChannel> channels;
    std::vector<cGltfCamera> cameras;
    std::vector<cGltfSkin> skins;                          // of mesh i when meshSkin[i] >= 0
    std::vector<int> meshSkin;                             // empty: none
    // May be shorter than meshes, or empty. A target has 3 floats for each vertex of its mesh,
    // which the writer takes on trust from the vertex count.
    std::vector<std::vector<std::vector<float>>> morphs;   // per mesh: its targets' position differences
};

std::string numbers(const float* v, size_t n)
{
    std::string s = "[";
    // Nine significant digits are enough to give back the same 32-bit float. The min and max
    // printed in the JSON therefore agree exactly with the values in the buffer.
    for (size_t i = 0; i < n; ++i)
        s += format("%s%.9g", i ? "," : "", double(v[i]));
    return s + "]";
}

// The JSON text, and the buffer it names as `binName`.
std::pair<std::string, cData> writeGltf(const cGltf& g, const std::string& binName)
{
    cData bin;
    std::string views, accessors;
    int count = 0;
    // Appends one block of data together with a bufferView and an accessor for it. Both lists grow
    // by one entry per call, so the returned number is the index in either, and the accessor text
    // can use count as its bufferView. A target of 0 leaves the key out, as for animation data and
    // matrices.
    auto add = [&](const void* data, size_t bytes, int componentType, size_t elements, const char* type, int target,
                   const std::string& bounds) {
        // glTF wants an accessor's data aligned to its component size. Padding to 4 suits the
        // floats and the 32-bit and 16-bit integers written here: a block that ended at byte 50 is
        // followed by one at 52.
        while (bin.size() % 4)
            bin.push_back(0);
        size_t offset = bin.size();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bin.insert(bin.end(), p, p + bytes);
        views += format("%s{\"buffer\":0,\"byteOffset\":%zu,\"byteLength\":%zu%s}", count ? "," : "", offset, bytes,
                        target ? format(",\"target\":%d", target).c_str() : "");
        accessors += format("%s{\"bufferView\":%d,\"componentType\":%d,\"count\":%zu,\"type\":\"%s\"", count ? "," : "",
                            count, componentType, elements, type) + bounds + "}";
        return count++;
    };
    // glTF requires min and max on POSITION accessors and on animation times, so the calls for
    // those pass this text and the others pass an empty string. Values are taken as interleaved
    // groups of `width`: v[4] with width 3 counts towards component 1.
    auto minMax = [](const std::vector<float>& v, size_t width) {
        std::vector<float> lo(width, 1e30f), hi(width, -1e30f);
        for (size_t i = 0; i < v.size(); ++i) {
            lo[i % width] = std::fmin(lo[i % width], v[i]);
            hi[i % width] = std::fmax(hi[i % width], v[i]);
        }
        return ",\"min\":" + numbers(lo.data(), width) + ",\"max\":" + numbers(hi.data(), width);
    };

    std::string meshes;
    for (size_t i = 0; i < g.meshes.size(); ++i) {
        const cMeshData& m = g.meshes[i];
        size_t n = m.positions.size() / 3;
        // 5126 is float, 5125 unsigned int and 5123 unsigned short; 34962 marks vertex data and
        // 34963 indices. Sizes are in bytes, hence the factors of 4 and 2.
        int p = add(m.positions.data(), m.positions.size() * 4, 5126, n, "VEC3", 34962, minMax(m.positions, 3));
        int nr = add(m.normals.data(), m.normals.size() * 4, 5126, n, "VEC3", 34962, "");
        int uv = add(m.uvs.data(), m.uvs.size() * 4, 5126, n, "VEC2", 34962, "");
        int ix = add(m.indices.data(), m.indices.size() * 4, 5125, m.indices.size(), "SCALAR", 34963, "");
        std::string more, targets, weights;
        // The size test comes first, so a model without skins can leave meshSkin empty.
        if (i < g.meshSkin.size() && g.meshSkin[i] >= 0) {
            const cGltfSkin& s = g.skins[size_t(g.meshSkin[i])];
            int j = add(s.vertexJoints.data(), s.vertexJoints.size() * 2, 5123, n, "VEC4", 34962, "");
            int w = add(s.vertexWeights.data(), s.vertexWeights.size() * 4, 5126, n, "VEC4", 34962, "");
            more = format(",\"JOINTS_0\":%d,\"WEIGHTS_0\":%d", j, w);
        }
        // The test on morphs.size() stands in the loop condition because morphs may have no entry
        // for this mesh; it must come before morphs[i] is read.
        for (size_t t = 0; i < g.morphs.size() && t < g.morphs[i].size(); ++t) {
            int d = add(g.morphs[i][t].data(), g.morphs[i][t].size() * 4, 5126, n, "VEC3", 34962,
                        minMax(g.morphs[i][t], 3));
            targets += format("%s{\"POSITION\":%d}", t ? "," : "", d);
            // Starting weights of 0 leave the mesh in its plain shape until an animation changes
            // them.
            weights += t ? ",0" : "0";
        }
        if (!targets.empty()) {
            targets = ",\"targets\":[" + targets + "]";
            weights = ",\"weights\":[" + weights + "]";
        }
        meshes +=
            format("%s{\"primitives\":[{\"attributes\":{\"POSITION\":%d,\"NORMAL\":%d,\"TEXCOORD_0\":%d%s},"
                   "\"indices\":%d,\"material\":%d%s}]%s}",
                   i ? "," : "", p, nr, uv, more.c_str(), ix, g.meshMaterial[i], targets.c_str(), weights.c_str());
    }
    std::string animations;
    if (!g.channels.empty()) {
        std::string samplers, channels;
        for (size_t i = 0; i < g.channels.size(); ++i) {
            const cGltfChannel& c = g.channels[i];
            // The accessor counts groups, not floats: 9 rotation keys are 36 floats, and 36 / 4
            // gives a count of 9. A path other than these two is taken as three floats wide.
            size_t width = std::strcmp(c.path, "rotation") == 0 ? 4 : std::strcmp(c.path, "weights") == 0 ? 1 : 3;
            int in = add(c.times.data(), c.times.size() * 4, 5126, c.times.size(), "SCALAR", 0, minMax(c.times, 1));
            int out = add(c.values.data(), c.values.size() * 4, 5126, c.values.size() / width,
                          width == 4   ? "VEC4"
                          : width == 1 ? "SCALAR"
                                       : "VEC3",
                          0, "");
            samplers += format("%s{\"input\":%d,\"output\":%d,\"interpolation\":\"LINEAR\"}", i ? "," : "", in, out);
            // Channel i uses sampler i, as both lists get one entry per turn of this loop.
            channels += format("%s{\"sampler\":%zu,\"target\":{\"node\":%d,\"path\":\"%s\"}}", i ? "," : "", i, c.node,
                               c.path);
        }
        animations = ",\"animations\":[{\"name\":\"motion\",\"samplers\":[" + samplers + "],\"channels\":[" +
                     channels + "]}]";
    }
    std::string nodes;
    for (size_t i = 0; i < g.nodes.size(); ++i) {
        const cGltfNode& n = g.nodes[i];
        nodes += format("%s{\"name\":\"%s\"", i ? "," : "", n.name.c_str());
        if (n.mesh >= 0)
            nodes += format(",\"mesh\":%d", n.mesh);
        if (n.camera >= 0)
            nodes += format(",\"camera\":%d", n.camera);
        if (n.skin >= 0)
            nodes += format(",\"skin\":%d", n.skin);
        // Written for all nodes; the defaults are glTF's own, no shift and no turn.
        nodes += ",\"translation\":" + numbers(n.translation, 3) + ",\"rotation\":" + numbers(n.rotation, 4);
        if (!n.children.empty()) {
            nodes += ",\"children\":[";
            for (size_t c = 0; c < n.children.size(); ++c)
                nodes += format("%s%d", c ? "," : "", n.children[c]);
            nodes += "]";
        }
        nodes += "}";
    }
    std::string materials;
    for (size_t i = 0; i < g.materials.size(); ++i) {
        const cGltfMaterial& m = g.materials[i];
        // The metallic factor has to be written: glTF takes a missing one as 1, which would make
        // these plain colours look like metal.
        materials += format("%s{\"name\":\"%s\",\"pbrMetallicRoughness\":{\"baseColorFactor\":%s,"
                            "\"metallicFactor\":0,\"roughnessFactor\":1%s}}",
                            i ? "," : "", m.name.c_str(), numbers(m.colour, 4).c_str(),
                            m.texture >= 0 ? format(",\"baseColorTexture\":{\"index\":%d}", m.texture).c_str() : "");
    }
    std::string images, textures;
    for (size_t i = 0; i < g.images.size(); ++i) {
        images += format("%s{\"uri\":\"%s\"}", i ? "," : "", g.images[i].c_str());
        // One texture per image at the same index, which is what lets a material name an image
        // directly.
        textures += format("%s{\"source\":%zu}", i ? "," : "", i);
    }
    std::string cameras;
    for (size_t i = 0; i < g.cameras.size(); ++i) {
        const cGltfCamera& c = g.cameras[i];
        cameras += format("%s{\"type\":\"perspective\",\"perspective\":{\"yfov\":%.9g,\"aspectRatio\":%.9g,"
                          "\"znear\":%.9g,\"zfar\":%.9g}}",
                          i ? "," : "", double(c.yfov), double(c.aspect), double(c.znear), double(c.zfar));
    }
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"tessary make_data\"},\"scene\":0,"
                       "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshes + "]";
    // glTF does not allow empty arrays at the top level, so a list without entries is left out
    // along with its key.
    if (!materials.empty())
        json += ",\"materials\":[" + materials + "]";
    if (!images.empty())
        json += ",\"images\":[" + images + "],\"textures\":[" + textures + "]";
    if (!cameras.empty())
        json += ",\"cameras\":[" + cameras + "]";
    json += animations;
    std::string skins;
    // The skins' matrices go through add() too, so this must run before the buffer length, the
    // views and the accessors are put into the JSON below.
    for (size_t i = 0; i < g.skins.size(); ++i) {
        const cGltfSkin& s = g.skins[i];
        std::vector<float> identities;
        // Inverse bind matrices are identities (places 0, 5, 10 and 15 are 1). That fits joints
        // whose rest pose is at the origin without a turn; a joint placed elsewhere would need its
        // own matrix here, or the mesh would be deformed at rest.
        for (size_t j = 0; j < s.joints.size(); ++j)
            for (int k = 0; k < 16; ++k)
                identities.push_back(k % 5 == 0 ? 1.0f : 0.0f);
        int binds = add(identities.data(), identities.size() * 4, 5126, s.joints.size(), "MAT4", 0, "");
        std::string joints;
        for (size_t j = 0; j < s.joints.size(); ++j)
            joints += format("%s%d", j ? "," : "", s.joints[j]);
        skins += format("%s{\"joints\":[%s],\"inverseBindMatrices\":%d}", i ? "," : "", joints.c_str(), binds);
    }
    if (!skins.empty())
        json += ",\"skins\":[" + skins + "]";
    // Comes last because bin, views and accessors are complete only now. An add() after this line
    // would grow the buffer beyond the byteLength written here.
    json += format(",\"buffers\":[{\"uri\":\"%s\",\"byteLength\":%zu}]", binName.c_str(), bin.size());
    json += ",\"bufferViews\":[" + views + "],\"accessors\":[" + accessors + "]}\n";
    return {json, bin};
}

// A quaternion (x, y, z, w) for a turn of `degrees` around the y axis.
void turnY(double degrees, float* q)
{
    // A quaternion holds half the angle, and the division by 360 does the halving and the change
    // to radians at once. For 90 degrees half is PI / 4 and q is about (0, 0.707, 0, 0.707).
    double half = degrees * PI / 360;
    q[0] = 0;
    q[1] = float(std::sin(half));
    q[2] = 0;
    q[3] = float(std::cos(half));
}

// The beacon: a textured plinth, a six-sided tower with a screen on it, a
// rotor that turns once every four seconds and a lamp that rises and falls
// with it. The screen's texture is radar.png: a still picture of the
// radar, or the texture a `video` effect makes under that name.
cGltf beacon()
{
    cGltf g;
    g.images = {"panel.png", "radar.png"};
    g.materials = {{"panel", {1, 1, 1, 1}, 0},
                   {"tower", {0.85f, 0.45f, 0.2f, 1}, -1},
                   {"rotor", {0.3f, 0.55f, 0.9f, 1}, -1},
                   {"lamp", {1, 0.92f, 0.6f, 1}, -1},
                   {"screen", {1, 1, 1, 1}, 1}};
    // The plinth fills heights 0 to 0.5 and the tower stands on it from 0.5 to 2.6, both placed by
    // their vertices. The rotor, lamp and screen are built around their own origins and placed by
    // their nodes, so that the rotor turns about its centre and the lamp's animation can set its
    // height.
    g.meshes = {box(2.4f, 0.5f, 2.4f, 0, 0.25f, 0), prism(6, 0.45f, 0.5f, 2.6f), box(2.6f, 0.08f, 0.3f),
                prism(8, 0.22f, -0.2f, 0.2f), box(1.6f, 1.2f, 0.06f)};
    // The rotor's blades: a second box across the first.
    cMeshData cross = box(0.3f, 0.08f, 2.6f);
    // A reference into g.meshes, so nothing may be added to that vector while it is in use.
    cMeshData& rotor = g.meshes[2];
    // The number of vertices before the append, 24 for one box. The second box's index 0 must
    // become 24, so base has to be taken before positions grows.
    uint32_t base = uint32_t(rotor.positions.size() / 3);
    rotor.positions.insert(rotor.positions.end(), cross.positions.begin(), cross.positions.end());
    rotor.normals.insert(rotor.normals.end(), cross.normals.begin(), cross.normals.end());
    rotor.uvs.insert(rotor.uvs.end(), cross.uvs.begin(), cross.uvs.end());
    for (uint32_t i : cross.indices)
        rotor.indices.push_back(base + i);
    // Mesh i has material i here, so the order of the materials and of the meshes above must stay
    // in step.
    g.meshMaterial = {0, 1, 2, 3, 4};
    g.nodes.resize(6);
    g.nodes[0].name = "beacon";
    // Children are given by index: 1 is the plinth and 2 the tower, which carries the rotor, lamp
    // and screen as 3, 4 and 5. The animation channels below use the same numbers.
    g.nodes[0].children = {1, 2};
    g.nodes[5].name = "screen";
    g.nodes[5].mesh = 4;
    // The screen is 1.2 high and so spans 0.95 to 2.15 on the tower. Its back is at z = 0.62 -
    // 0.03 = 0.59, in front of the tower's radius of 0.45.
    g.nodes[5].translation[1] = 1.55f;
    g.nodes[5].translation[2] = 0.62f;
    g.nodes[1].name = "plinth";
    g.nodes[1].mesh = 0;
    g.nodes[2].name = "tower";
    g.nodes[2].mesh = 1;
    g.nodes[2].children = {3, 4, 5};
    g.nodes[3].name = "rotor";
    g.nodes[3].mesh = 2;
    g.nodes[3].translation[1] = 2.7f;
    g.nodes[4].name = "lamp";
    g.nodes[4].mesh = 3;
    g.nodes[4].translation[1] = 3.1f;
    cGltfChannel turn{3, "rotation", {}, {}};
    // Nine keys, 45 degrees and half a second apart. Viewers blend between neighbours by the
    // shorter way, so a single key at 360 degrees would show no turn at all. The last key is (0,
    // 0, 0, -1), the same attitude as the first, so the motion loops without a jump.
    for (int k = 0; k <= 8; ++k) {
        turn.times.push_back(0.5f * float(k));
        float q[4];
        turnY(45.0 * k, q);
        turn.values.insert(turn.values.end(), q, q + 4);
    }
    // An animated translation replaces the node's own instead of adding to it, so the keys repeat
    // the rest height of 3.1. The lamp rises to 3.5 twice in one turn of the rotor and ends where
    // it began.
    cGltfChannel rise{4, "translation", {0, 1, 2, 3, 4}, {0, 3.1f, 0, 0, 3.5f, 0, 0, 3.1f, 0, 0, 3.5f, 0, 0, 3.1f, 0}};
    g.channels = {turn, rise};
    return g;
}

// A cube of side 2 around the origin with one material and texture.
cGltf cubeGltf()
{
    cGltf g;
    g.images = {"cubetex.png"};
    g.materials = {{"skin", {1, 1, 1, 1}, 0}};
    g.meshes = {box(2, 2, 2)};
    g.meshMaterial = {0};
    g.nodes.resize(1);
    g.nodes[0].name = "cube";
    g.nodes[0].mesh = 0;
    return g;
}

// A small cube that moves (0,0,0) -> (2,0,0) -> (2,2,0) over two seconds,
// and a camera "Eye" ten units back on +z looking at the origin.
cGltf animatedGltf()
{
    cGltf g;
    g.materials = {{"red", {1, 0, 0, 1}, -1}};
    g.meshes = {box(0.5f, 0.5f, 0.5f)};
    g.meshMaterial = {0};
    g.cameras = {{0.8f, 1.0f, 0.1f, 100}};
    g.nodes.resize(3);
    g.nodes[0].name = "root";
    g.nodes[0].children = {1, 2};
    g.nodes[1].name = "mover";
    g.nodes[1].mesh = 0;
    g.nodes[2].name = "Eye";
    g.nodes[2].camera = 0;
    // A glTF camera looks along its own -z, so moving it to +10 is enough to face the origin; no
    // rotation is needed.
    g.nodes[2].translation[2] = 10;
    // Linear between keys: at 0.5 s the cube is at (1, 0, 0) and at 1.5 s at (2, 1, 0).
    g.channels = {{1, "translation", {0, 1, 2}, {0, 0, 0, 2, 0, 0, 2, 2, 0}}};
    return g;
}

// A red cube whose upper half is pulled by a joint that moves from x = 0 to
// x = 2 in 2 s, the lower half held by a joint that stays (skinned); or
// whose upper half rises by 1 as its one morph target's weight goes from 0
// to 1 in 2 s (morphing).
cGltf deformedCube(bool skinned)
{
    cGltf g;
    g.materials = {{"red", {1, 0, 0, 1}, -1}};
    g.meshes = {box(1, 1, 1)};
    g.meshMaterial = {0};
    // A reference into g.meshes; both branches below read the vertices through it, so g.meshes
    // must stay as it is until the end.
    const cMeshData& m = g.meshes[0];
    size_t n = m.positions.size() / 3;
    g.nodes.resize(skinned ? 4 : 2);
    g.nodes[0].name = "root";
    g.nodes[1].name = "body";
    g.nodes[1].mesh = 0;
    if (skinned) {
        g.nodes[0].children = {1, 2, 3};
        g.nodes[1].skin = 0;
        g.nodes[2].name = "lower";
        g.nodes[3].name = "upper";
        cGltfSkin s;
        // Node indices. The vertices refer to places in this list, so 0 means node 2 ("lower") and
        // 1 means node 3 ("upper").
        s.joints = {2, 3};
        for (size_t i = 0; i < n; ++i) {
            // The box is centred on the origin, so its corners are at y = -0.5 or 0.5 and none
            // falls on the boundary.
            bool up = m.positions[i * 3 + 1] > 0;
            // One joint with full weight per vertex. The weights sum to 1 as glTF asks, and the
            // side faces shear between the two joints.
            s.vertexJoints.insert(s.vertexJoints.end(), {uint16_t(up ? 1 : 0), 0, 0, 0});
            s.vertexWeights.insert(s.vertexWeights.end(), {1, 0, 0, 0});
        }
        g.skins = {s};
        g.meshSkin = {0};
        // At 1 s the upper joint is at x = 1, so the top corners have moved by 1 while the bottom
        // ones have not.
        g.channels = {{3, "translation", {0, 2}, {0, 0, 0, 2, 0, 0}}};
    } else {
        g.nodes[0].children = {1};
        // Differences from the base positions, not new positions: y + 1 for the top corners and 0
        // elsewhere. At a weight of 0.5 the top is at 0.5 + 0.5 = 1.
        std::vector<float> rise(n * 3, 0.0f);
        for (size_t i = 0; i < n; ++i)
            rise[i * 3 + 1] = m.positions[i * 3 + 1] > 0 ? 1.0f : 0.0f;
        g.morphs = {{rise}};
        // Node 1 is the one with the morphed mesh. The weight rises linearly, so at 1 s it is 0.5.
        g.channels = {{1, "weights", {0, 2}, {0, 1}}};
    }
    return g;
}

// The same cube as an OBJ with its .mtl, and as an ASCII PLY.
std::string cubeObj()
{
    cMeshData m = box(2, 2, 2);
    std::string s = "# a cube of side 2\nmtllib cube.mtl\no cube\nusemtl skin\n";
    for (size_t i = 0; i < m.positions.size(); i += 3)
        s += format("v %g %g %g\n", double(m.positions[i]), double(m.positions[i + 1]), double(m.positions[i + 2]));
    for (size_t i = 0; i < m.uvs.size(); i += 2)
        s += format("vt %g %g\n", double(m.uvs[i]), double(m.uvs[i + 1]));
    for (size_t i = 0; i < m.normals.size(); i += 3)
        s += format("vn %g %g %g\n", double(m.normals[i]), double(m.normals[i + 1]), double(m.normals[i + 2]));
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        s += "f";
        // OBJ counts from 1, hence the + 1. The position, uv and normal of a vertex share one
        // number because box() keeps the three lists in parallel.
        for (int k = 0; k < 3; ++k)
            s += format(" %u/%u/%u", m.indices[i + k] + 1, m.indices[i + k] + 1, m.indices[i + k] + 1);
        s += "\n";
    }
    return s;
}

std::string cubePly()
{
    cMeshData m = box(2, 2, 2);
    size_t n = m.positions.size() / 3;
    // The order of the properties is the order of the columns in the vertex rows below; a change
    // to one needs the same change in the other. For this box the header announces 24 vertices and
    // 12 faces.
    std::string s = format("ply\nformat ascii 1.0\nelement vertex %zu\nproperty float x\nproperty float y\n"
                           "property float z\nproperty float nx\nproperty float ny\nproperty float nz\n"
                           "property float s\nproperty float t\nelement face %zu\n"
                           "property list uchar int vertex_indices\nend_header\n",
                           n, m.indices.size() / 3);
    for (size_t i = 0; i < n; ++i)
        s += format("%g %g %g %g %g %g %g %g\n", double(m.positions[i * 3]), double(m.positions[i * 3 + 1]),
                    double(m.positions[i * 3 + 2]), double(m.normals[i * 3]), double(m.normals[i * 3 + 1]),
                    double(m.normals[i * 3 + 2]), double(m.uvs[i * 2]), double(m.uvs[i * 2 + 1]));
    // The leading 3 is the length of the face's index list. Unlike OBJ, PLY counts vertices from
    // 0.
    for (size_t i = 0; i < m.indices.size(); i += 3)
        s += format("3 %u %u %u\n", m.indices[i], m.indices[i + 1], m.indices[i + 2]);
    return s;
}

// --- clips -----------------------------------------------------------------------

// An in-memory output that the muxer may seek in (for its index and length).
struct cOutput {
    cData bytes;
    // The place of the next write. It can be behind the end of bytes after a seek back, and the
    // write then replaces what is there.
    size_t at = 0;

    static int write(void* opaque, uint8_t* data, int size)
    {
        auto* o = static_cast<cOutput*>(opaque);
        // Grows just when the write passes the end. A muxer going back to fill in a length at byte
        // 40 must not shorten or lengthen the file.
        if (o->at + size_t(size) > o->bytes.size())
            o->bytes.resize(o->at + size_t(size));
        std::memcpy(o->bytes.data() + o->at, data, size_t(size));
        o->at += size_t(size);
        return size;
    }
    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* o = static_cast<cOutput*>(opaque);
        // FFmpeg may combine this flag with the other values, so it is taken off before whence is
        // compared.
        whence &= ~AVSEEK_FORCE;
        // A question about the size, not a move: `at` stays as it is.
        if (whence == AVSEEK_SIZE)
            return int64_t(o->bytes.size());
        int64_t base = whence == SEEK_CUR ? int64_t(o->at) : whence == SEEK_END ? int64_t(o->bytes.size()) : 0;
        // A place before the start is refused and `at` is left unchanged. One past the end is
        // accepted; the next write fills the gap with zeros through resize().
        if (base + offset < 0)
            return -1;
        o->at = size_t(base + offset);
        return int64_t(o->at);
    }
};

// The settings of one clip for encodeClip(). The defaults describe a lossless FFV1 clip of one
// second in Matroska in which each frame is a key frame; the callers copy a clip and change what
// differs.
struct cClip {
    const char* container = "matroska";
    AVCodecID codec = AV_CODEC_ID_FFV1;
    const char* encoder = nullptr;      // by name, when not the codec's default
    AVPixelFormat pixels = AV_PIX_FMT_YUV420P;
    int width = 64, height = 64, fps = 25, frames = 25;
    int quality = 0;                    // fixed quantiser for lossy codecs (0: none)
    int gop = 1;                        // frames from one key frame to the next
    int64_t bitRate = 0;                // for encoders without a fixed quantiser
    int turn = 0;                       // degrees clockwise a player turns it (display matrix)
};

// Draws frame i into RGB rows, top row first.
using tDrawFrame = std::function<void(int frame, int width, int height, uint8_t* rgb)>;

// Draws, converts, encodes and muxes a clip in memory and returns the file's bytes, or an empty
// vector when a step fails. `ok` carries the state: each stage runs if the earlier ones succeeded,
// and the clean-up at the end runs in either case.
cData encodeClip(const cClip& clip, const tDrawFrame& draw)
{
    av_log_set_level(AV_LOG_ERROR);
    cOutput output;
    AVFormatContext* mux = nullptr;
    if (avformat_alloc_output_context2(&mux, nullptr, clip.container, nullptr) < 0 || !mux)
        return {};
    // A name picks a particular encoder, such as "libvpx", and fails if this FFmpeg was built
    // without it. In that case codec is null, enc stays null and ok becomes false below.
    const AVCodec* codec = clip.encoder ? avcodec_find_encoder_by_name(clip.encoder) : avcodec_find_encoder(clip.codec);
    AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVStream* stream = avformat_new_stream(mux, nullptr);
    uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(65536));
    // The 1 makes the context writable. It keeps a pointer to output, which must live until the
    // context is freed.
    AVIOContext* io = avio_alloc_context(ioBuffer, 65536, 1, &output, nullptr, cOutput::write, cOutput::seek);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    cData result;
    bool ok = enc && stream && io && frame && packet;
    if (ok) {
        mux->pb = io;
        // Leaves out things such as the library's version that would change the bytes from one
        // FFmpeg to another.
        mux->flags |= AVFMT_FLAG_BITEXACT | AVFMT_FLAG_FLUSH_PACKETS;
        enc->width = clip.width;
        enc->height = clip.height;
        enc->pix_fmt = clip.pixels;
        // One tick is one frame, so the frame number can serve as the pts further down.
        enc->time_base = {1, clip.fps};
        enc->framerate = {clip.fps, 1};
        enc->gop_size = clip.gop;
        // Without B-frames, packets come out in the order in which the frames went in.
        enc->max_b_frames = 0;
        enc->thread_count = 1;
        enc->flags |= AV_CODEC_FLAG_BITEXACT;
        if (clip.quality > 0) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            // FFmpeg wants the quality in lambda units, hence the factor. Setting qmin and qmax to
            // the same value as well keeps the quantiser from moving with the content.
            enc->global_quality = FF_QP2LAMBDA * clip.quality;
            enc->qmin = enc->qmax = clip.quality;
        }
        if (clip.bitRate > 0)
            enc->bit_rate = clip.bitRate;
        // Containers such as MP4 and Matroska keep the codec's setup data in their own header. The
        // encoder must know this before it is opened, as that is when it decides where to put the
        // data.
        if (mux->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The order matters: the parameters copied to the stream include the setup data, which
        // exists once the encoder is open.
        ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
    }
    if (ok && clip.turn != 0) {
        // The matrix must be attached before the header is written, since that is where it is
        // stored. It has 9 values of 32 bits, and the stream owns the memory.
        uint8_t* matrix = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
        ok = matrix != nullptr;
        if (ok)
            av_display_rotation_set(reinterpret_cast<int32_t*>(matrix),
                                    clip.turn);   // reads back as -turn, counter-clockwise
    }
    if (ok) {
        // Just a proposal: avformat_write_header() may choose another time base for the stream,
        // which is why drain() converts the times.
        stream->time_base = enc->time_base;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "fflags", "bitexact", 0);
        // Takes out the options it has used and leaves the rest in the dictionary, which is
        // therefore freed whether the call succeeds or not.
        ok = avformat_write_header(mux, &options) >= 0;
        av_dict_free(&options);
    }
    if (ok) {
        frame->format = clip.pixels;
        frame->width = clip.width;
        frame->height = clip.height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        // Source and target have the same size, so this changes the pixel format alone and
        // SWS_POINT has nothing to scale. The other two flags make the conversion give the same
        // values on different processors.
        sws = sws_getContext(clip.width, clip.height, AV_PIX_FMT_RGB24, clip.width, clip.height, clip.pixels,
                             SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        ok = ok && sws;
    }
    // Packed RGB, 3 bytes per pixel and no padding between rows; the stride given to sws_scale()
    // below must match.
    std::vector<uint8_t> rgb(size_t(clip.width) * size_t(clip.height) * 3);
    // Sends one frame, or null to say that no more will come, then writes out the packets that are
    // ready. A frame may give none and a flush several, so it loops until the encoder has nothing
    // more to hand over.
    auto drain = [&](bool flush) {
        avcodec_send_frame(enc, flush ? nullptr : frame);
        while (avcodec_receive_packet(enc, packet) == 0) {
            // From frame numbers to the container's ticks. Matroska counts milliseconds, so frame
            // 3 at 25 a second goes from 3 to 120.
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // can be filled again.
            if (av_interleaved_write_frame(mux, packet) < 0)
                ok = false;
        }
    };
    for (int i = 0; ok && i < clip.frames; ++i) {
        draw(i, clip.width, clip.height, rgb.data());
        // The encoder may still hold a reference to the last picture. This gives the frame a
        // buffer of its own in that case; drawing into the shared one would change a picture that
        // is being encoded.
        ok = av_frame_make_writable(frame) >= 0;
        const uint8_t* rows[1] = {rgb.data()};
        int strides[1] = {clip.width * 3};
        sws_scale(sws, rows, strides, 0, clip.height, frame->data, frame->linesize);
        frame->pts = i;
        drain(false);
    }
    // The flush has to come before the trailer, as it can still write packets. A trailer is valid
    // only after a header has been written, which ok guarantees.
    if (ok) {
        drain(true);
        ok = av_write_trailer(mux) >= 0;
        // The context buffers up to 64 KB, so the last bytes must be pushed into output before
        // they are copied.
        avio_flush(io);
    }
    if (ok)
        result = output.bytes;
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    if (io) {
        // Frees io->buffer and not ioBuffer, as FFmpeg may have replaced the block it was given.
        // It must go first: freeing the context does not free its buffer.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    avcodec_free_context(&enc);
    avformat_free_context(mux);
    if (!ok)
        std::fprintf(stderr, "make_data: encoding a %s clip failed\n", clip.container);
    return result;
}

// A Matroska file with one stream of silent 16-bit audio and no video.
cData audioOnly()
{
    cOutput output;
    AVFormatContext* mux = nullptr;
    if (avformat_alloc_output_context2(&mux, nullptr, "matroska", nullptr) < 0 || !mux)
        return {};
    uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(65536));
    AVIOContext* io = avio_alloc_context(ioBuffer, 65536, 1, &output, nullptr, cOutput::write, cOutput::seek);
    AVStream* stream = avformat_new_stream(mux, nullptr);
    AVPacket* packet = av_packet_alloc();
    bool ok = io && stream && packet;
    if (ok) {
        mux->pb = io;
        mux->flags |= AVFMT_FLAG_BITEXACT;
        // Raw PCM needs no encoder, so the stream's parameters are filled in by hand. One channel
        // of 16 bits makes a block of 2 bytes.
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        stream->codecpar->sample_rate = 8000;
        av_channel_layout_default(&stream->codecpar->ch_layout, 1);
        stream->codecpar->bits_per_coded_sample = 16;
        stream->codecpar->block_align = 2;
        stream->time_base = {1, 8000};
        ok = avformat_write_header(mux, nullptr) >= 0;
    }
    for (int i = 0; ok && i < 10; ++i) {
        // 1600 bytes are 800 samples, a tenth of a second at 8000 a second; ten packets make one
        // second.
        ok = av_new_packet(packet, 1600) >= 0;
        if (!ok)
            break;
        std::memset(packet->data, 0, 1600);
        packet->pts = packet->dts = int64_t(i) * 800;
        packet->duration = 800;
        packet->stream_index = 0;
        packet->time_base = {1, 8000};
        // Needed because writing the header may have changed the stream's time base. In
        // milliseconds the second packet goes from 800 to 100.
        av_packet_rescale_ts(packet, {1, 8000}, stream->time_base);
        ok = av_interleaved_write_frame(mux, packet) >= 0;
    }
    if (ok) {
        ok = av_write_trailer(mux) >= 0;
        avio_flush(io);
    }
    cData result = ok ? output.bytes : cData{};
    av_packet_free(&packet);
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    avformat_free_context(mux);
    return result;
}

// The frames of the test clips: frame i is one colour that tells i,
// red (i % 16) * 16 + 8, green (i / 16) * 16 + 8, blue 200.
void indexFrame(int i, int width, int height, uint8_t* rgb)
{
    for (int p = 0; p < width * height; ++p) {
        // Frame 37 gives red 5 * 16 + 8 = 88 and green 2 * 16 + 8 = 40. The + 8 puts each value in
        // the middle of its step, so after a lossy codec any red from 80 to 95 still divides to 5.
        // The colours repeat after 256 frames.
        rgb[p * 3] = uint8_t((i % 16) * 16 + 8);
        rgb[p * 3 + 1] = uint8_t(((i / 16) % 16) * 16 + 8);
        rgb[p * 3 + 2] = 200;
    }
}

// The bundled clip: a radar screen. A green sweep turns once every two
// seconds over range rings, leaving a fading trail, with blips that light up
// as it passes; 160 x 120, 25 frames a second, 50 frames (it loops).
} // namespace

// Red on the left half, blue on the right.
void halvesFrame(int, int width, int height, uint8_t* rgb)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            // With an odd width the middle column is blue: for 5, columns 0 and 1 are red.
            bool left = x < width / 2;
            p[0] = left ? 220 : 20;
            p[1] = 20;
            p[2] = left ? 20 : 220;
        }
}

// Slanted bars of the eight corners of the colour cube, a few pixels wide.
void barsFrame(int, int width, int height, uint8_t* rgb)
{
    static const uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                       {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    // The colour index goes up by one every 5 pixels to the right and every 7 rows down, which
    // gives the slant. At x = 12, y = 15 it is 2 + 2 = 4, the fifth colour.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(rgb + (size_t(y) * size_t(width) + size_t(x)) * 3, bars[(x / 5 + y / 7) % 8], 3);
}

// Computes each pixel from the frame number alone and keeps nothing between calls, so frames can
// be drawn in any order.
void signalFrame(int i, int width, int height, uint8_t* rgb)
{
    // 50 frames make one turn, so frame 50 would equal frame 0. This must stay equal to the clip's
    // frame count, or the loop shows a jump.
    double sweep = 2 * PI * i / 50.0;
    // Each blip is an angle in radians and a distance from the centre, where 1 is half the
    // picture's height.
    const double blips[][2] = {{0.55, 0.6}, {2.2, 0.35}, {3.6, 0.8}, {4.9, 0.5}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Taken at pixel centres, with y pointing up. Both are divided by half the height, so
            // circles stay round in a picture that is wider than high.
            double dx = (x + 0.5 - width / 2.0) / (height / 2.0), dy = (height / 2.0 - y - 0.5) / (height / 2.0);
            double r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
            // atan2 gives -PI to PI, so sweep - a can be negative; adding 4 PI first keeps fmod's
            // result between 0 and 2 PI. Just passed is near 0 and just ahead is near 2 PI, so the
            // trail lies on one side of the sweep.
            double behind = std::fmod(sweep - a + 4 * PI, 2 * PI);   // how far the sweep has gone past
            // Fades quickly: a quarter turn behind the sweep, about 3 % of the brightness is left.
            double trail = r < 0.95 ? std::exp(-behind * 2.2) : 0;
            // The narrow bell peaks where fmod(r, 0.3) is 0.15, so there are rings at r = 0.15,
            // 0.45 and 0.75.
            double ring = r < 0.97 ? std::exp(-std::pow(std::fmod(r, 0.3) - 0.15, 2) * 4000) * 0.25 : 0;
            double cross = r < 0.95 && (std::fabs(dx) < 0.008 || std::fabs(dy) < 0.008) ? 0.2 : 0;
            double blip = 0;
            for (const auto& b : blips) {
                double bx = b[1] * std::cos(b[0]), by = b[1] * std::sin(b[0]);
                double d = std::hypot(dx - bx, dy - by);
                double age = std::fmod(sweep - b[0] + 4 * PI, 2 * PI);
                // The product of a small round spot and its fading since the sweep passed. The
                // spot falls to 1/e at d = 1/30, which is 2 pixels at a height of 120.
                blip += std::exp(-d * d * 900) * std::exp(-age * 1.5);
            }
            double edge = std::fabs(r - 0.97) < 0.015 ? 0.6 : 0;
            // The parts can add up to more than 1, for instance on a blip under the sweep. Without
            // the limit the conversion to 8 bits would not hold the value.
            double g = std::fmin(1.0, trail * 0.8 + ring + cross + blip + edge + 0.04);
            uint8_t* px = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            // Red comes from blips and the outer edge alone, so those look lighter and yellower
            // than the green trail and rings.
            px[0] = uint8_t(std::lround(std::fmin(1.0, blip * 0.9 + edge * 0.3) * 255));
            px[1] = uint8_t(std::lround(g * 255));
            px[2] = uint8_t(std::lround(std::fmin(1.0, g * 0.45 + 0.05) * 255));
        }
}

namespace {

// --- malformed files -------------------------------------------------------------

cData bytesOf(const std::string& s)
{
    return cData(s.begin(), s.end());
}

// The first n bytes, or all of them when d is shorter.
cData head(const cData& d, size_t n)
{
    return cData(d.begin(), d.begin() + long(std::min(n, d.size())));
}

// Replaces the first occurrence of `from` with `to` (same length).
cData patched(cData d, const std::string& from, const std::string& to)
{
    // The condition adds on the left instead of subtracting on the right, as d.size() -
    // from.size() would wrap to a huge number for data shorter than the pattern. When the pattern
    // does not occur, the data comes back unchanged.
    for (size_t i = 0; i + from.size() <= d.size(); ++i)
        if (std::memcmp(d.data() + i, from.data(), from.size()) == 0) {
            std::memcpy(d.data() + i, to.data(), to.size());
            break;
        }
    return d;
}

// Builds a binary glTF file: a 12-byte header, a JSON chunk and a binary chunk. The JSON's length
// lies at byte 12 and its text starts at byte 20. The binary data is not padded here, so its size
// must already be a multiple of 4.
cData glb(const std::string& json, const cData& bin, uint32_t claimedLength)
{
    cData d;
    // Low byte first, as the format asks, whatever the machine's own order is.
    auto put32 = [&d](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d.push_back(uint8_t(v >> (8 * i)));
    };
    std::string j = json;
    // Chunks must end on a multiple of 4, and JSON is filled up with spaces, which a parser skips.
    // The length written below includes them.
    while (j.size() % 4)
        j += ' ';
    put32(0x46546C67);   // "glTF"
    put32(2);
    // The whole file's length, known to callers once the result exists. They pass 0 and then
    // overwrite the four bytes at offset 8.
    put32(claimedLength);
    put32(uint32_t(j.size()));
    put32(0x4E4F534A);   // "JSON"
    d.insert(d.end(), j.begin(), j.end());
    put32(uint32_t(bin.size()));
    put32(0x004E4942);   // "BIN"
    d.insert(d.end(), bin.begin(), bin.end());
    return d;
}

} // namespace

// The file name given to writeGltf() goes into the JSON as the buffer's address, so the .bin must
// be saved under that name beside the .gltf. The && chain stops at the first file that cannot be
// written.
bool writeMediaData(const std::filesystem::path& root)
{
    auto [json, bin] = writeGltf(beacon(), "beacon.bin");
    // MPEG-4 part 2 with a key frame every second keeps the clip small;
    // FFmpeg's own encoder, one thread and the bit-exact flags keep it the same.
    cClip signal;
    signal.codec = AV_CODEC_ID_MPEG4;
    signal.quality = 4;
    signal.gop = 25;
    signal.width = 160;
    signal.height = 120;
    // One full turn of the sweep in signalFrame(), 2 seconds at the default 25 frames a second.
    // With a gop of 25 there are key frames at 0 and 25.
    signal.frames = 50;
    return save(root / "scenes" / "beacon.gltf", json) && save(root / "scenes" / "beacon.bin", bin) &&
           save(root / "videos" / "signal.mkv", encodeClip(signal, signalFrame));
}

// Writes the model cases, then the clips. `ok = ok && save(...)` means that nothing more is saved
// after the first failure.
bool writeMediaCases(const std::filesystem::path& folder)
{
    const std::filesystem::path models = folder / "models", videos = folder / "videos";
    bool ok = true;

    // Valid models: one cube in three formats, and a moving one with a camera.
    auto [cubeJson, cubeBin] = writeGltf(cubeGltf(), "cube.bin");
    auto [animJson, animBin] = writeGltf(animatedGltf(), "anim.bin");
    ok = ok && save(models / "cube.gltf", cubeJson) && save(models / "cube.bin", cubeBin);
    ok = ok && save(models / "cube.obj", cubeObj());
    // The material's name must match the usemtl line in cubeObj(), and the file name its mtllib
    // line.
    ok = ok && save(models / "cube.mtl", std::string("newmtl skin\nKd 1 1 1\nmap_Kd cubetex.png\n"));
    ok = ok && save(models / "cube.ply", cubePly());
    ok = ok && save(models / "anim.gltf", animJson) && save(models / "anim.bin", animBin);
    for (bool skinned : {true, false}) {
        const char* stem = skinned ? "skinned" : "morphing";
        auto [json, bin] = writeGltf(deformedCube(skinned), std::string(stem) + ".bin");
        ok = ok && save(models / (std::string(stem) + ".gltf"), json) &&
             save(models / (std::string(stem) + ".bin"), bin);
    }
    // A flat square lying in the xz plane (edge-on from the front), and an
    // outline of lines with points at two corners.
    ok = ok && save(models / "flat.obj", std::string("v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nf 1 4 3 2\n"));
    ok = ok && save(models / "outline.obj", std::string("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                                        "l 1 2\nl 2 3\nl 3 4\nl 4 1\np 1\np 3\n"));

    // Malformed models; tests/media/files/models/expected.txt tells what each gives.
    const std::string triangle = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                                 "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":"
                                 "{\"POSITION\":0},\"indices\":1}]}],\"buffers\":[{\"uri\":\"%s\",\"byteLength\":48}],"
                                 "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36},"
                                 "{\"buffer\":0,\"byteOffset\":36,\"byteLength\":12}],\"accessors\":["
                                 "{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
                                 "\"min\":[0,0,0],\"max\":[1,1,0]},"
                                 "{\"bufferView\":1,\"componentType\":5125,\"count\":3,\"type\":\"SCALAR\"}]}";
    // Matches the JSON above: three positions of 12 bytes in bytes 0 to 35, then three 32-bit
    // indices in bytes 36 to 47.
    cData triangleBin(48, 0);
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(triangleBin.data(), corners, sizeof corners);
    // With three vertices the valid indices are 0 to 2, so 99 points outside.
    const uint32_t good[3] = {0, 1, 2}, bad[3] = {0, 1, 99};
    std::memcpy(triangleBin.data() + 36, good, sizeof good);
    cData badIndexBin = triangleBin;
    std::memcpy(badIndexBin.data() + 36, bad, sizeof bad);
    // The JSON serves as a format pattern with one %s for the buffer's address. Any other percent
    // sign added to it would have to be doubled.
    auto triangleWith = [&triangle](const char* uri) { return format(triangle.c_str(), uri); };
    ok = ok && save(models / "empty.obj", cData{});
    ok = ok && save(models / "gltf_bad_json.gltf", std::string("{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{\"mesh\""));
    ok = ok && save(models / "gltf_missing_bin.gltf", triangleWith("missing.bin"));
    ok = ok && save(models / "gltf_bin_outside.gltf", triangleWith("../../outside.bin"));
    ok = ok && save(models / "gltf_bin_absolute.gltf", triangleWith("/etc/hostname"));
    // The JSON claims 48 bytes and the file has 20, so the data ends inside the second corner.
    ok = ok && save(models / "gltf_bin_short.gltf", triangleWith("short.bin")) &&
         save(models / "short.bin", head(triangleBin, 20));
    ok = ok && save(models / "gltf_index_out_of_range.gltf", triangleWith("badindex.bin")) &&
         save(models / "badindex.bin", badIndexBin);
    std::string inBinary = triangleWith("");
    // The nine characters are the key, the empty string and the comma. In a .glb the first buffer
    // without a uri stands for the binary chunk.
    inBinary.erase(inBinary.find("\"uri\":\"\","), 9);   // the buffer is the file's own chunk
    cData binary = glb(inBinary, triangleBin, 0);
    uint32_t total = uint32_t(binary.size());
    std::memcpy(binary.data() + 8, &total, 4);
    ok = ok && save(models / "triangle.glb", binary);
    // The binary chunk is short compared with the JSON, so half the file ends inside the JSON
    // chunk, while the header still gives the full length.
    ok = ok && save(models / "glb_truncated.glb", head(binary, binary.size() / 2));
    cData lying = binary;
    uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(lying.data() + 12, &huge, 4);   // the JSON chunk claims 2 GB
    ok = ok && save(models / "glb_chunk_too_long.glb", lying);
    std::string manyJson = triangleWith("triangle.bin");
    // The longer pattern finds the position accessor, not the index one, which also has a count of
    // 3; just its first 9 characters are replaced. 300 million positions would need 3.6 GB, from a
    // view of 36 bytes.
    manyJson.replace(manyJson.find("\"count\":3,\"type\":\"VEC3\""), 9, "\"count\":300000000");
    ok = ok && save(models / "gltf_accessor_count_huge.gltf", manyJson) && save(models / "triangle.bin", triangleBin);
    ok = ok && save(models / "obj_bad_index.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99\n"));
    // Negative OBJ indices count back from the latest vertex: -1 is the third and -2 the second,
    // while -9 lies before the first.
    ok = ok && save(models / "obj_negative_index.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -9\n"));
    ok = ok && save(models / "obj_only_points.obj", std::string("v 0 0 0\nv 1 0 0\np 1 2\n"));
    ok = ok && save(models / "obj_mtl_outside.obj", std::string("mtllib ../../../etc/passwd\nv 0 0 0\nv 1 0 0\n"
                                                                "v 0 1 0\nf 1 2 3\n"));
    // The header takes 244 bytes, so 400 ends among the vertex rows, before any face.
    ok = ok && save(models / "ply_truncated.ply", head(bytesOf(cubePly()), 400));
    // 4000000000 fits an unsigned 32-bit number but not a signed one, and three bytes of data
    // follow.
    ok = ok && save(models / "ply_huge_count.ply",
                    std::string("ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty float x\n"
                                "property float y\nproperty float z\nelement face 4000000000\n"
                                "property list uchar int vertex_indices\nend_header\n\x01\x02\x03"));
    // The 100 vertices take 1200 of the 1400 bytes and are complete. The 200 zeros left can each
    // be read as a face with an empty index list, far fewer than the 50 million announced.
    ok = ok && save(models / "ply_many_vertices.ply",
                    std::string("ply\nformat binary_little_endian 1.0\nelement vertex 100\nproperty float x\n"
                                "property float y\nproperty float z\nelement face 50000000\n"
                                "property list uchar int vertex_indices\nend_header\n") + std::string(1400, '\0'));
    cData chunk3ds = {0x4D, 0x4D, 0xFF, 0xFF, 0xFF, 0x7F, 0x3D, 0x3D, 0x10, 0, 0, 0, 0x00, 0x40, 0x20};
    ok = ok && save(models / "3ds_chunk_too_long.3ds", chunk3ds);
    ok = ok && save(models / "3ds_garbage.3ds", cData{0x4D, 0x4D, 0x06, 0, 0, 0});
    std::string fbx = std::string("Kaydara FBX Binary  ", 20) + std::string("\0\x1a\0", 3) + "\xe8\x1c\0\0";
    fbx += std::string("\xff\xff\xff\x7f\x10\0\0\0\x01\0\0\0\x05", 13) + "Objec";
    ok = ok && save(models / "fbx_truncated.fbx", fbx);
    ok = ok && save(models / "dae_bad_xml.dae", std::string("<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"><library_geometries><geometry"));
    ok = ok && save(models / "dae_no_geometry.dae",
                    std::string("<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
                                "version=\"1.4.1\"><asset><up_axis>Y_UP</up_axis></asset><library_visual_scenes>"
                                "<visual_scene id=\"s\"><node id=\"n\"/></visual_scene></library_visual_scenes>"
                                "<scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n"));
    cData pngBytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The extension says OBJ while the content begins like a PNG, so the two disagree.
    ok = ok && save(models / "png_named_obj.obj", pngBytes);

    // A square facing +z whose texture is a picture stored in the file: a
    // PNG, one that does not decode.
    const std::string square =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1},\"indices\":2,"
        "\"material\":0}]}],\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}],"
        "\"textures\":[{\"source\":0}],\"images\":[{\"bufferView\":3,\"mimeType\":\"image/png\"}],"
        "\"buffers\":[{\"byteLength\":%zu}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":48},"
        "{\"buffer\":0,\"byteOffset\":48,\"byteLength\":32},{\"buffer\":0,\"byteOffset\":80,\"byteLength\":24},"
        "{\"buffer\":0,\"byteOffset\":104,\"byteLength\":%zu}],\"accessors\":["
        "{\"bufferView\":0,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\",\"min\":[-1,-1,0],\"max\":[1,1,0]},"
        "{\"bufferView\":1,\"componentType\":5126,\"count\":4,\"type\":\"VEC2\"},"
        "{\"bufferView\":2,\"componentType\":5125,\"count\":6,\"type\":\"SCALAR\"}]}";
    std::vector<uint8_t> solid(8 * 8 * 3);
    for (size_t i = 0; i < solid.size(); i += 3) {
        solid[i] = 30;
        solid[i + 1] = 200;
        solid[i + 2] = 90;
    }
    // std::make_pair turns the literals of different lengths into const char*, so both pairs have
    // the same type, as a braced list in a loop requires.
    for (const auto& [file, picture] : {std::make_pair("picture.glb", pngOf(8, 8, solid.data())),
                                        std::make_pair("picture_broken.glb", bytesOf("not a picture at all"))}) {
        // 48 bytes of positions, 32 of uvs and 24 of indices. The picture is added behind them and
        // so starts at 104, the offset in the fourth bufferView.
        cData bin(104, 0);
        // Four corners of 3 floats, then four uvs. v is 1 at the bottom corners because glTF
        // counts it from the picture's top edge, so the picture stands upright.
        const float places[20] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0};
        const uint32_t corners[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(bin.data(), places, sizeof places);
        std::memcpy(bin.data() + 80, corners, sizeof corners);
        bin.insert(bin.end(), picture.begin(), picture.end());
        // The buffer's length includes this padding, but the picture's view is given
        // picture.size(), so the decoder gets the picture's bytes alone.
        while (bin.size() % 4)
            bin.push_back(0);
        cData made = glb(format(square.c_str(), bin.size(), picture.size()), bin, 0);
        uint32_t length = uint32_t(made.size());
        std::memcpy(made.data() + 8, &length, 4);
        ok = ok && save(models / file, made);
    }

    // Valid clips of frames that tell their index, in several containers.
    cClip index;
    // With lossless FFV1 on RGB pixels the colours of indexFrame() come back exactly. The clips
    // derived from this one below use lossy codecs and keep its 60 frames.
    index.pixels = AV_PIX_FMT_BGR0;
    index.frames = 60;
    cData indexClip = encodeClip(index, indexFrame);
    ok = ok && save(videos / "index.mkv", indexClip);
    cClip avi = index;
    avi.container = "avi";
    avi.codec = AV_CODEC_ID_MJPEG;
    // Colour at full resolution and full range.
    avi.pixels = AV_PIX_FMT_YUVJ444P;
    avi.quality = 2;
    ok = ok && save(videos / "index.avi", encodeClip(avi, indexFrame));
    cClip mp4 = avi;
    mp4.container = "mp4";
    // The quantiser of 2 and the key frame at each frame carry over from the clips copied above.
    mp4.codec = AV_CODEC_ID_MPEG4;
    mp4.pixels = AV_PIX_FMT_YUV420P;
    ok = ok && save(videos / "index.mp4", encodeClip(mp4, indexFrame));
    cClip mpg = mp4;
    mpg.container = "mpeg";
    // MPEG-1 knows a short list of frame rates; the inherited 25 is one of them.
    mpg.codec = AV_CODEC_ID_MPEG1VIDEO;
    ok = ok && save(videos / "index.mpg", encodeClip(mpg, indexFrame));
    cClip webm = mp4;
    webm.container = "webm";
    webm.codec = AV_CODEC_ID_VP8;
    webm.encoder = "libvpx";
    // The inherited quantiser must be cleared, or encodeClip() would ask for a fixed one; a bit
    // rate sets the quality here.
    webm.quality = 0;
    webm.bitRate = 2000000;
    ok = ok && save(videos / "index.webm", encodeClip(webm, indexFrame));

    // Clips to be shown turned: red on the left of the stored picture, blue on the right.
    cClip turned = mp4;
    // Twice as wide as high, so a quarter turn shows in the shape, 16 x 32, and a half turn in the
    // colours changing sides.
    turned.width = 32;
    turned.height = 16;
    turned.frames = 2;
    for (int degrees : {90, 180, 270}) {
        turned.turn = degrees;
        ok = ok && save(videos / format("turned_%d.mp4", degrees), encodeClip(turned, halvesFrame));
    }

    // A 10-bit 4:2:0 clip of sharp colour edges.
    cClip deep = index;
    // Copied from the FFV1 clip, so the encoding itself loses nothing; what changes the bars is
    // the conversion to quarter-resolution colour.
    deep.pixels = AV_PIX_FMT_YUV420P10LE;
    deep.frames = 2;
    ok = ok && save(videos / "bars_10bit.mkv", encodeClip(deep, barsFrame));

    // Malformed clips; tests/media/files/videos/expected.txt tells what each gives.
    ok = ok && save(videos / "empty.mkv", cData{});
    ok = ok && save(videos / "truncated_header.mkv", head(indexClip, 60));
    // The header is whole and the frames stop part of the way, without what the muxer writes at
    // the end.
    ok = ok && save(videos / "truncated_half.mkv", head(indexClip, indexClip.size() / 2));
    ok = ok && save(videos / "no_video.mkv", audioOnly());
    // Both names have four characters, so the sizes and offsets stored in the file still hold and
    // just the codec's name is unknown.
    ok = ok && save(videos / "unknown_codec.mkv", patched(indexClip, "FFV1", "ZQ9X"));
    cClip wide = index;
    // Large in width alone: with 8 rows and 2 frames the file stays small.
    wide.width = 4100;
    wide.height = 8;
    wide.frames = 2;
    ok = ok && save(videos / "too_wide.mkv", encodeClip(wide, indexFrame));
    // Text that points to another local file, under a video's name. FFmpeg also looks at the
    // content when it picks a demuxer, so the extension does not settle how this is read.
    ok = ok && save(videos / "playlist.mkv", std::string("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n"
                                                         "file:///etc/hostname\n#EXT-X-ENDLIST\n"));
    ok = ok && save(videos / "concat.mkv", std::string("ffconcat version 1.0\nfile /etc/hostname\n"));
    cData noise(4096);
    // A fixed start gives the same noise on each run. It must not be 0, as the shifts and xors
    // below would then give 0 for ever.
    uint32_t state = 0x2545F491u;
    for (uint8_t& b : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state);
    }
    ok = ok && save(videos / "noise.mp4", noise);
    return ok;
}
