// model_scene.h - a 3D scene read from a model file, ready to draw.
//
// cModelScene::load reads a model file of data/scenes/ through Assimp and
// copies out what the model effect draws: meshes of triangles, lines or
// points (positions, normals, texture coordinates), materials (diffuse colour, the file name of
// a diffuse texture, or a picture stored in the file), the node tree, node
// animations and cameras. Stored pictures are kept as their file's bytes
// (PNG, JPEG, ...), to be decoded by the host; pictures stored as raw texels
// are left out. Assimp is
// given no path of its own: every file it asks for (the model, and files the
// model names such as an OBJ's .mtl or a glTF's .bin) comes through the
// player's data-file lookup under data/scenes/, within one byte budget for
// them all; names that are absolute or climb out with ".." are refused. Only
// the importers of the formats below are offered to Assimp, so a file is
// never read by another importer that guesses at its content.
//
// Formats, by extension: .3ds .obj .gltf .glb .fbx .dae .ply.
//
// Refused, with *error set to one reason for the log: a file that is
// missing, empty or over the byte budget, a format not offered, a file
// Assimp cannot read (its message), more triangles or more textures than the
// limits, nothing to draw. A scene that loads always holds at least one
// triangle, line or point, and every index of it is checked against its mesh.
//
// Times: pose(seconds, ...) evaluates the node animation at that time of the
// animation (keys interpolated: positions and scales linearly, rotations
// spherically), wrapping at its duration when looping, else holding its end;
// morphWeights() the morph weights at that time, deform() a skinned or
// morphing mesh in that pose. A mesh of more bones or morph targets than the
// limits refuses the model.
// Matrices are column-major, as GL takes them.
//
// One thread at a time; a loaded scene is plain data.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/stream.h"

using cMatrix = std::array<float, 16>;   // column-major

cMatrix identityMatrix();
cMatrix multiply(const cMatrix& a, const cMatrix& b);   // a * b
// Transforms a point (w = 1).
void transformPoint(const cMatrix& m, const float in[3], float out[3]);

struct cModelLimits {
    uint64_t fileBytes = 256ull << 20;   // all files of one model together
    uint64_t triangles = 2000000;
    uint32_t textures = 64;
    uint32_t bones = 256;         // a mesh
    uint32_t morphTargets = 64;   // a mesh
};

// Where a model's files come from: a data name in, the whole file out, or
// null with a reason. The default reads data files under the byte budget.
using tModelFileOpener = std::function<std::unique_ptr<cStream>(const std::string& name, std::string* error)>;

// A bone of a skinned mesh: the node that moves it, the matrix from the
// mesh's space to the bone's at rest, and the vertices it pulls, by weight.
struct cModelBone {
    int node = -1;
    cMatrix offset = identityMatrix();
    std::vector<uint32_t> vertices;
    std::vector<float> weights;
};

struct cModelMesh {
    std::vector<float> positions;   // x, y, z per vertex
    std::vector<float> normals;     // per vertex, unit length
    std::vector<float> uvs;         // u, v per vertex; empty without
    std::vector<uint32_t> indices;   // `corners` per primitive
    uint32_t material = 0;
    uint32_t corners = 3;   // 3 triangles, 2 lines, 1 points
    std::vector<cModelBone> bones;   // none: not skinned
    // Morph targets: each the whole mesh's positions (and normals, or
    // none) in that shape; the mesh is its base plus each target's
    // difference from it times the target's weight.
    std::vector<std::vector<float>> morphPositions;
    std::vector<std::vector<float>> morphNormals;
    std::vector<float> morphWeights;   // at rest, one a target
};

struct cModelMaterial {
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    std::string texture;   // the file name of its diffuse texture (no folders); empty: none
    int picture = -1;      // else the picture of the file it names; -1: none
};

// A picture stored inside the model file: an image file's bytes.
struct cModelPicture {
    std::vector<uint8_t> bytes;
};

struct cModelNode {
    std::string name;
    int parent = -1;                 // an index before this node's, -1 for the root
    cMatrix local = identityMatrix();
    std::vector<uint32_t> meshes;
};

struct cModelCamera {
    std::string name;
    int node = -1;                   // the node that places it
    float position[3] = {0, 0, 0};   // in the node's space
    float lookAt[3] = {0, 0, -1};    // a direction in the node's space
    float up[3] = {0, 1, 0};
    float fovX = 45;                 // the whole horizontal angle, degrees
    float aspect = 0;                // 0: the viewport's
    float znear = 0.1f, zfar = 1000;
};

struct cVectorKey {
    double time;
    float v[3];
    float unused = 0;   // fills what would be padding: the reader's bytes of a scene are all defined
};
struct cRotationKey {
    double time;
    float q[4];   // w, x, y, z
};

// The keys of one node in one animation.
struct cModelChannel {
    int node = -1;
    std::vector<cVectorKey> positions;
    std::vector<cRotationKey> rotations;
    std::vector<cVectorKey> scales;
};

// The morph weights of one mesh in one animation: a key a time, each with
// a weight for every target of the mesh.
struct cModelMorphChannel {
    uint32_t mesh = 0;
    std::vector<double> times;
    std::vector<float> weights;   // times.size() x the mesh's targets
};

struct cModelAnimation {
    std::string name;
    double duration = 0;   // seconds
    std::vector<cModelChannel> channels;
    std::vector<cModelMorphChannel> morphs;
};

class cModelScene {
public:
    std::vector<cModelMesh> meshes;
    std::vector<cModelMaterial> materials;
    std::vector<cModelNode> nodes;       // parents before children
    std::vector<cModelCamera> cameras;
    std::vector<cModelAnimation> animations;
    std::vector<cModelPicture> pictures;

    // Reads the model file of that data name; null and *error when refused.
    // A null opener reads data files under limits.fileBytes.
    static std::unique_ptr<cModelScene> load(const std::string& name, const cModelLimits& limits, std::string* error,
                                             const tModelFileOpener& opener = nullptr);

    uint64_t vertexCount() const;
    uint64_t triangleCount() const;
    // Lines and points, of meshes of their own.
    uint64_t lineCount() const;
    uint64_t pointCount() const;

    // The world matrix of every node at that time of the animation (index
    // into animations; out of range or none: the file's rest pose).
    void pose(double seconds, int animation, bool loop, std::vector<cMatrix>& world) const;

    // The morph weights of every mesh at that time of the animation, as
    // pose() takes it (interpolated linearly; the rest weights where the
    // animation has none).
    void morphWeights(double seconds, int animation, bool loop, std::vector<std::vector<float>>& weights) const;

    // Mesh `mesh`, drawn under node `node`, deformed by its morph targets
    // at those weights and by its bones in that pose: its positions and
    // normals in the node's space. False (and nothing written) for a mesh
    // that neither bones nor targets deform.
    bool deform(uint32_t mesh, size_t node, const std::vector<cMatrix>& world, const std::vector<float>& weights,
                std::vector<float>& positions, std::vector<float>& normals) const;

    // The bounding box of every vertex placed by its nodes in that pose
    // (min x, y, z, max x, y, z); all zeros for no vertex.
    std::array<float, 6> bounds(const std::vector<cMatrix>& world) const;

    // The camera of that name (any case), or -1.
    int findCamera(const char* name) const;
};

// The extensions (with the dot, lower case) that load() offers to Assimp.
const std::vector<std::string>& modelExtensions();
