/*
 * Reads a model file through Assimp into plain cModelScene data, and works out poses, morph
 * weights, deformed vertices and bounds from that data. load first refuses unknown extensions and
 * impossible header counts, then lets Assimp read through a file system that keeps to data/scenes/
 * and to one byte budget. It copies materials, meshes, nodes, bones, animations and cameras in
 * that order, because later steps look up indices made by earlier ones. When drawing, pose gives
 * the world matrices that deform and bounds take, and morphWeights gives the weights deform takes.
 * Matrices are sixteen floats, column by column, with the translation at 12 to 14.
 */
#include "model_scene.h"

#include <assimp/BaseImporter.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <strings.h>

#include "media_file.h"

namespace {

// --- the files Assimp reads -----------------------------------------------------

// One file's bytes, read by Assimp from its own position. It keeps itself
// in its file system's list of open streams while it lives.
class cBytesStream : public Assimp::IOStream {
public:
    // Both arguments are borrowed, not copied: the bytes stay in the file system's map and the set
    // is its list of open streams, so the file system has to outlive the stream.
    cBytesStream(const std::vector<uint8_t>& bytes, std::set<cBytesStream*>& open) : bytes(bytes), open(open)
    {
        open.insert(this);
    }
    ~cBytesStream() override { open.erase(this); }

    // Works like fread: it gives whole items only and leaves a part item unread. With 10 bytes
    // left, a size of 4 and a count of 5, two items are copied, the position moves on by 8 and 2
    // bytes remain.
    size_t Read(void* buffer, size_t size, size_t count) override
    {
        // An item size of 0 would divide by zero below.
        if (size == 0 || count == 0)
            return 0;
        size_t left = bytes.size() - at;
        // Dividing what is left, instead of multiplying count by size, keeps a huge request from
        // overflowing; whole * size can then not exceed what is left.
        size_t whole = std::min(count, left / size);
        if (whole == 0)
            return 0;
        std::memcpy(buffer, bytes.data() + at, whole * size);
        at += whole * size;
        return whole;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override
    {
        // The position stays between 0 and the file's size after a seek of any kind, which Read
        // relies on when it subtracts it from the size. A refused seek leaves the position where
        // it was.
        size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? at : bytes.size();
        // From the end, the offset counts backwards: 10 in a file of 100 bytes gives position 90.
        if (origin == aiOrigin_END) {
            if (offset > bytes.size())
                return aiReturn_FAILURE;
            at = bytes.size() - offset;
            return aiReturn_SUCCESS;
        }
        // Compared by subtraction, as base + offset could wrap round. A negative step cast to
        // size_t arrives as a huge offset and is refused here too.
        if (offset > bytes.size() - base)
            return aiReturn_FAILURE;
        at = base + offset;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return at; }
    size_t FileSize() const override { return bytes.size(); }
    void Flush() override {}

private:
    // Refers to a value in cDataIOSystem::files. Adding entries to a std::map does not move the
    // others, so the reference holds while further files are loaded.
    const std::vector<uint8_t>& bytes;
    std::set<cBytesStream*>& open;
    size_t at = 0;
};

// A name Assimp asks for, made plain: forward slashes, no "." or empty
// parts. False for a name that is absolute, names a drive or a scheme, or
// climbs with "..".
bool plainName(const char* name, std::string* out)
{
    if (!name || !*name)
        return false;
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text[0] == '/' || text.find(':') != std::string::npos)
        return false;
    std::string result;
    size_t start = 0;
    // The test is <= so that the empty part after a closing slash is still visited, and dropped,
    // before the loop ends. As an example, ".\a//b.png" comes out as "a/b.png".
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        // Refused wherever it stands, even in "a/../b", which would stay inside; nothing is
        // resolved here.
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            result += (result.empty() ? "" : "/") + part;
        start = end + 1;
    }
    // A name made only of dots and slashes, such as "./", has no part left to look up.
    if (result.empty())
        return false;
    *out = result;
    return true;
}

// Every file Assimp opens, served from data/scenes/ through the opener and
// kept for the whole import, within one budget for all of them.
class cDataIOSystem : public Assimp::IOSystem {
public:
    // The budget is in bytes and covers the model file together with the files it names.
    cDataIOSystem(const tModelFileOpener& opener, uint64_t budget) : opener(opener), budget(budget) {}
    // Some of Assimp's readers leave a stream open when they give up on a
    // file; the importer deletes its file system after the import.
    ~cDataIOSystem() override
    {
        // A stream's destructor takes it out of the set, so the set shrinks on each turn and the
        // loop ends. The first element is fetched afresh each time because an iterator to the
        // deleted one would no longer be valid.
        while (!open.empty())
            delete *open.begin();
    }

    // The model file itself, under the name Assimp is given.
    void addMain(const std::string& name, std::vector<uint8_t> bytes)
    {
        // The main file uses up budget first, so the files it names share what remains. It is
        // stored under the exact name given to Assimp, and find meets it on its first lookup
        // without testing the name or calling the opener.
        used += bytes.size();
        files[name] = std::move(bytes);
    }

    // Asking whether a file exists also loads and keeps it, so a later Open takes it from memory.
    // It can likewise set the refusal text or mark the name as missing.
    bool Exists(const char* name) const override { return find(name) != nullptr; }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* name, const char* mode) override
    {
        // Modes that write, append or update are refused; the data is served for reading alone.
        if (!mode || std::strpbrk(mode, "wa+"))
            return nullptr;
        const std::vector<uint8_t>* bytes = find(name);
        // A new stream for each opening: two streams on one file share its bytes but have their
        // own positions.
        return bytes ? new cBytesStream(*bytes, open) : nullptr;
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

    mutable std::string refusal;   // why a file the model names was not given, for the log

private:
    // Gives a file's bytes, or null. It tries the name as asked, then its looked-up form, then the
    // names that failed before, and calls the opener last. The pointer stays good for the import,
    // as entries are not removed from the map or replaced once found.
    const std::vector<uint8_t>* find(const char* name) const
    {
        if (!name)
            return nullptr;
        auto known = files.find(name);
        if (known != files.end())
            return &known->second;
        std::string plain, lookup;
        if (!plainName(name, &plain) || !dataNameIn(plain, "scenes/", &lookup)) {
            // A later refusal replaces an earlier one, so load reports the last. A file the opener
            // simply does not find leaves no text here.
            refusal = std::string("names a file outside data/scenes/ (") + name + ")";
            return nullptr;
        }
        known = files.find(lookup);
        if (known != files.end())
            return &known->second;
        // A name that failed is not tried again during this import. That also fits a file refused
        // for its size, because the bytes used only grow.
        if (missing.count(lookup))
            return nullptr;
        std::string error;
        std::unique_ptr<cStream> stream = opener(lookup, &error);
        // Taking the smaller of budget and used keeps the subtraction from wrapping below zero.
        // With a budget of 100 and 70 used, a file of 30 bytes is taken and one of 31 is refused.
        if (!stream || uint64_t(stream->getSize()) > budget - std::min(budget, used)) {
            if (stream)
                refusal = "with " + lookup + " is over the budget of " + std::to_string(budget) + " bytes";
            missing.insert(lookup);
            return nullptr;
        }
        std::vector<uint8_t> bytes(size_t(stream->getSize()));
        stream->seek(0, SEEK_FROM_START);
        stream->read(bytes.data(), int(bytes.size()));
        used += bytes.size();
        return &(files[lookup] = std::move(bytes));
    }

    tModelFileOpener opener;
    uint64_t budget;
    std::set<cBytesStream*> open;
    // Filled while Assimp asks (its queries are const).
    mutable uint64_t used = 0;
    // Keyed by the looked-up name, except for the main file, which has the name given to addMain.
    mutable std::map<std::string, std::vector<uint8_t>> files;
    mutable std::set<std::string> missing;
};

// --- small maths ----------------------------------------------------------------

cMatrix fromAssimp(const aiMatrix4x4& a)
{
    // Assimp's fields are lettered by row and numbered by column. Listing them column by column
    // puts a4, b4 and c4, the translation, at 12, 13 and 14.
    return {a.a1, a.b1, a.c1, a.d1, a.a2, a.b2, a.c2, a.d2, a.a3, a.b3, a.c3, a.d3, a.a4, a.b4, a.c4, a.d4};
}

// Translation * rotation (w, x, y, z, made unit) * scale.
cMatrix compose(const float t[3], const float q[4], const float s[3])
{
    float w = q[0], x = q[1], y = q[2], z = q[3];
    float n = std::sqrt(w * w + x * x + y * y + z * z);
    // A rotation of zero or non-finite length has no direction to normalise and becomes no
    // rotation at all; dividing would spread NaN through the matrix. Normalising here also lets
    // sampleRotation hand over results that are not quite unit length.
    if (n > 0 && std::isfinite(n)) {
        w /= n;
        x /= n;
        y /= n;
        z /= n;
    } else {
        w = 1;
        x = y = z = 0;
    }
    // Each row of this list is one column of the matrix. A quarter turn about z has w and z near
    // 0.7071, so the first column is (0, 1, 0): the x axis turns onto y.
    cMatrix m = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),     0,
                 2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),     0,
                 2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y), 0,
                 t[0],                    t[1],                    t[2],                    1};
    // Scaling whole columns puts the scale to the right of the rotation, so a point is scaled
    // along the node's own axes before it is turned and moved.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[size_t(c * 4 + r)] *= s[c];
    return m;
}

// The index of the first key later than `time`, found by binary search, so the keys must be in
// ascending order. For keys at 0, 1 and 2, time -1 gives 0, time 1 gives 2, and time 2 gives 3,
// the size.
template <class cKey>
size_t keyAfter(const std::vector<cKey>& keys, double time)
{
    return size_t(std::upper_bound(keys.begin(), keys.end(), time,
                                   [](double t, const cKey& k) { return t < k.time; }) -
                  keys.begin());
}

// Linear interpolation between the two keys around `time`, holding the end values outside them. At
// least one key is needed; pose checks that first. With 10 at second 1 and 20 at second 3, time
// 1.5 gives f = 0.25 and 12.5.
void sampleVector(const std::vector<cVectorKey>& keys, double time, float out[3])
{
    size_t i = keyAfter(keys, time);
    if (i == 0 || i == keys.size()) {
        const cVectorKey& k = keys[i == 0 ? 0 : keys.size() - 1];
        std::copy(k.v, k.v + 3, out);
        return;
    }
    // Where several keys share a time, keyAfter steps past them all, so the last of them is the
    // one blended from. Two keys at one time thus make a jump.
    const cVectorKey& a = keys[i - 1];
    const cVectorKey& b = keys[i];
    double span = b.time - a.time;
    float f = span > 0 ? float((time - a.time) / span) : 0.0f;
    for (int c = 0; c < 3; ++c)
        out[c] = a.v[c] + (b.v[c] - a.v[c]) * f;
}

// Spherical interpolation of quaternions stored w first, with the same end handling and the same
// need for a key as sampleVector. For keys whose dot product is 0, half way gives both a weight of
// sin 45 / sin 90, about 0.707.
void sampleRotation(const std::vector<cRotationKey>& keys, double time, float out[4])
{
    size_t i = keyAfter(keys, time);
    if (i == 0 || i == keys.size()) {
        const cRotationKey& k = keys[i == 0 ? 0 : keys.size() - 1];
        std::copy(k.q, k.q + 4, out);
        return;
    }
    const cRotationKey& a = keys[i - 1];
    const cRotationKey& b = keys[i];
    double span = b.time - a.time;
    double f = span > 0 ? (time - a.time) / span : 0.0;
    double dot = 0;
    for (int c = 0; c < 4; ++c)
        dot += double(a.q[c]) * double(b.q[c]);
    // A quaternion and its negative are the same rotation. When the dot product is negative,
    // turning the second one's sign avoids going the long way between them.
    double sign = dot < 0 ? -1 : 1;   // the shorter way round
    dot = std::fabs(dot);
    double wa = 1 - f, wb = f;
    // For nearly equal rotations the sine approaches zero and the division would lose its
    // precision, so the plain linear weights stay. The result is then slightly short of unit
    // length, which compose puts right.
    if (dot < 0.9995) {
        double angle = std::acos(std::min(1.0, dot));
        double s = std::sin(angle);
        wa = std::sin((1 - f) * angle) / s;
        wb = std::sin(f * angle) / s;
    }
    for (int c = 0; c < 4; ++c)
        out[c] = float(wa * double(a.q[c]) + wb * sign * double(b.q[c]));
}

bool finite3(const aiVector3D& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// --- copying the scene out of Assimp ----------------------------------------------

std::string baseName(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes the diffuse colour, or the base colour when there is none, and finds the texture in the
// same order. What the material does not give keeps the default of cModelMaterial. Names of
// outside textures gather in `textures`, a set, so that one shared by ten materials counts once
// against the limit.
void copyMaterial(const aiScene* scene, const aiMaterial* from, cModelMaterial& to, std::set<std::string>& textures)
{
    aiColor4D colour;
    if (from->Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS || from->Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS) {
        float c[4] = {colour.r, colour.g, colour.b, colour.a};
        for (int i = 0; i < 4; ++i)
            to.diffuse[i] = std::isfinite(c[i]) ? std::clamp(c[i], 0.0f, 1.0f) : 1.0f;
    }
    // Opacity multiplies the alpha of the colour and does not replace it: alpha 0.5 with opacity
    // 0.5 gives 0.25.
    float opacity = 1;
    if (from->Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && std::isfinite(opacity))
        to.diffuse[3] *= std::clamp(opacity, 0.0f, 1.0f);
    aiString path;
    if (from->GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS ||
        from->GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS) {
        // A picture inside the file ("*N", or the name an FBX stores it
        // under) counts against the budget with the file's own textures.
        const aiTexture* stored = path.length > 0 ? scene->GetEmbeddedTexture(path.C_Str()) : nullptr;
        // Turns Assimp's pointer into its place in the scene's texture list. load builds
        // out->pictures with the same numbering, so the index serves for both.
        for (uint32_t i = 0; stored && i < scene->mNumTextures; ++i)
            if (scene->mTextures && scene->mTextures[i] == stored)
                to.picture = int(i);
        // A "*N" name that leads to no stored picture is not a file name, so it gives the material
        // neither a picture nor a texture. Of a real path only the last part is kept, since the
        // folders are often those of the machine that made the file.
        if (path.length > 0 && path.data[0] != '*' && !stored) {
            to.texture = baseName(path.C_Str());
            if (!to.texture.empty())
                textures.insert(to.texture);
        }
    }
}

// Copies one mesh and replaces values that are not finite. False means there is nothing to draw,
// and load then leaves the mesh unmapped. Bones are not copied here: copyBones needs the nodes,
// which come later.
bool copyMesh(const aiMesh* from, cModelMesh& to, uint32_t materialCount)
{
    if (!from->mVertices || from->mNumVertices == 0)
        return false;
    // Meshes come sorted by primitive type: one kind each.
    uint32_t corners = from->mPrimitiveTypes & aiPrimitiveType_TRIANGLE ? 3
                       : from->mPrimitiveTypes & aiPrimitiveType_LINE   ? 2
                       : from->mPrimitiveTypes & aiPrimitiveType_POINT  ? 1
                                                                        : 0;
    if (corners == 0)
        return false;
    to.corners = corners;
    uint32_t n = from->mNumVertices;
    to.positions.resize(size_t(n) * 3);
    to.normals.resize(size_t(n) * 3);
    // A bad vertex is moved to the origin, not removed, because faces, bone weights and morph
    // targets refer to vertices by number.
    for (uint32_t i = 0; i < n; ++i) {
        const aiVector3D& p = from->mVertices[i];
        bool good = finite3(p);
        to.positions[i * 3] = good ? p.x : 0;
        to.positions[i * 3 + 1] = good ? p.y : 0;
        to.positions[i * 3 + 2] = good ? p.z : 0;
        aiVector3D normal(0, 0, 1);
        // The length test keeps a zero normal from being divided by its own length; such a vertex,
        // or one without a normal, faces along +z.
        if (from->mNormals && finite3(from->mNormals[i]) && from->mNormals[i].SquareLength() > 1e-12f)
            normal = from->mNormals[i].Normalize();
        to.normals[i * 3] = normal.x;
        to.normals[i * 3 + 1] = normal.y;
        to.normals[i * 3 + 2] = normal.z;
    }
    // Only the first set of texture coordinates is copied, two floats per vertex. A mesh without
    // one keeps an empty list.
    if (from->mTextureCoords[0]) {
        to.uvs.resize(size_t(n) * 2);
        for (uint32_t i = 0; i < n; ++i) {
            const aiVector3D& uv = from->mTextureCoords[0][i];
            to.uvs[i * 2] = std::isfinite(uv.x) ? uv.x : 0;
            to.uvs[i * 2 + 1] = std::isfinite(uv.y) ? uv.y : 0;
        }
    }
    to.indices.reserve(size_t(from->mNumFaces) * 3);
    for (uint32_t f = 0; f < from->mNumFaces; ++f) {
        const aiFace& face = from->mFaces[f];
        // Faces of another corner count are skipped, so the index list is made of whole groups of
        // `corners`. primitives divides by that number.
        if (face.mNumIndices != corners || !face.mIndices)
            continue;
        // One index out of range drops the whole face. The indices that are kept are therefore all
        // below the vertex count.
        if (std::any_of(face.mIndices, face.mIndices + corners, [n](uint32_t i) { return i >= n; }))
            continue;
        to.indices.insert(to.indices.end(), face.mIndices, face.mIndices + corners);
    }
    // Material 0 exists even for a file without materials, as load makes room for at least one.
    to.material = from->mMaterialIndex < materialCount ? from->mMaterialIndex : 0;
    // Morph targets of the whole mesh (a target of another size is left out).
    for (uint32_t t = 0; from->mAnimMeshes && t < from->mNumAnimMeshes; ++t) {
        const aiAnimMesh* target = from->mAnimMeshes[t];
        if (!target || !target->mVertices || target->mNumVertices != n)
            continue;
        // `turns` stays empty for a target without normals, and deform then leaves the normals
        // alone for that target.
        std::vector<float> places(size_t(n) * 3), turns;
        for (uint32_t i = 0; i < n; ++i) {
            const aiVector3D& p = target->mVertices[i];
            bool good = finite3(p);
            // Falling back to the mesh's own position makes the target's offset zero for this
            // vertex, so the morph does not move it.
            for (int c = 0; c < 3; ++c)
                places[i * 3 + uint32_t(c)] = good ? p[c] : to.positions[i * 3 + uint32_t(c)];
        }
        if (target->mNormals) {
            turns.resize(size_t(n) * 3);
            for (uint32_t i = 0; i < n; ++i) {
                const aiVector3D& v = target->mNormals[i];
                bool good = finite3(v);
                for (int c = 0; c < 3; ++c)
                    turns[i * 3 + uint32_t(c)] = good ? v[c] : to.normals[i * 3 + uint32_t(c)];
            }
        }
        // The three lists grow together: entry k of each belongs to the same target, and deform
        // uses k for the weight as well.
        to.morphPositions.push_back(std::move(places));
        to.morphNormals.push_back(std::move(turns));
        to.morphWeights.push_back(std::isfinite(target->mWeight) ? target->mWeight : 0.0f);
    }
    return !to.indices.empty();
}

// Depth first, so that parents come before children; `meshMap` maps the
// file's mesh indices to the copied ones (-1: not copied).
void copyNodes(const aiNode* node, int parent, const std::vector<int>& meshMap, std::vector<cModelNode>& out,
               int depth)
{
    // The depth limit bounds the recursion. A node deeper than that is left out with everything
    // beneath it.
    if (!node || depth > 1000)
        return;
    // Kept as a number because the recursion adds to `out`, which may move its elements. The
    // reference `to` must not be used once the children are being copied.
    int index = int(out.size());
    out.emplace_back();
    cModelNode& to = out.back();
    to.name = node->mName.C_Str();
    to.parent = parent;
    to.local = fromAssimp(node->mTransformation);
    for (float& v : to.local)
        if (!std::isfinite(v))
            v = 0;
    // With a meshMap of {0, -1, 1}, a node that lists the file's meshes 1 and 2 ends with the
    // copied mesh 1 alone.
    for (uint32_t i = 0; i < node->mNumMeshes; ++i)
        if (node->mMeshes && node->mMeshes[i] < meshMap.size() && meshMap[node->mMeshes[i]] >= 0)
            to.meshes.push_back(uint32_t(meshMap[node->mMeshes[i]]));
    for (uint32_t i = 0; i < node->mNumChildren; ++i)
        if (node->mChildren)
            copyNodes(node->mChildren[i], index, meshMap, out, depth + 1);
}

// The first node of that name in depth-first order wins when names repeat; -1 when there is none.
// Bones, animation channels and cameras are tied to nodes through this.
int findNode(const std::vector<cModelNode>& nodes, const char* name)
{
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name)
            return int(i);
    return -1;
}

// The bones of a mesh, by the nodes of their names (a bone without one is
// left out, as are weights of vertices outside the mesh).
void copyBones(const aiMesh* from, const std::vector<cModelNode>& nodes, cModelMesh& to)
{
    uint32_t n = uint32_t(to.positions.size() / 3);
    for (uint32_t b = 0; from->mBones && b < from->mNumBones; ++b) {
        const aiBone* bone = from->mBones[b];
        if (!bone)
            continue;
        cModelBone out;
        out.node = findNode(nodes, bone->mName.C_Str());
        if (out.node < 0)
            continue;
        // The offset takes a vertex from the mesh's space into the bone's own space at rest;
        // deform puts the bone's world matrix in front of it.
        out.offset = fromAssimp(bone->mOffsetMatrix);
        for (float& v : out.offset)
            if (!std::isfinite(v))
                v = 0;
        for (uint32_t w = 0; bone->mWeights && w < bone->mNumWeights; ++w) {
            const aiVertexWeight& weight = bone->mWeights[w];
            // Zero and negative weights are dropped, so the sum deform divides by is made of
            // positive parts. `vertices` and `weights` stay the same length, entry for entry.
            if (weight.mVertexId < n && std::isfinite(weight.mWeight) && weight.mWeight > 0) {
                out.vertices.push_back(weight.mVertexId);
                out.weights.push_back(weight.mWeight);
            }
        }
        to.bones.push_back(std::move(out));
    }
}

// The morph weights of a channel, for the meshes of the node of its name
// (else the mesh of that name), dense: a weight for every target at every key.
void copyMorphs(const aiAnimation* from, double perSecond, const std::vector<cModelNode>& nodes,
                const std::vector<std::string>& meshNames, const std::vector<cModelMesh>& meshes, cModelAnimation& to)
{
    for (uint32_t c = 0; from->mMorphMeshChannels && c < from->mNumMorphMeshChannels; ++c) {
        const aiMeshMorphAnim* channel = from->mMorphMeshChannels[c];
        if (!channel || !channel->mKeys)
            continue;
        std::vector<uint32_t> targets;
        int node = findNode(nodes, channel->mName.C_Str());
        if (node >= 0)
            targets = nodes[size_t(node)].meshes;
        // Mesh names are tried only when no node has the channel's name. A node that is found but
        // carries no meshes gives no targets.
        for (uint32_t m = 0; node < 0 && m < meshNames.size(); ++m)
            if (meshNames[m] == channel->mName.C_Str())
                targets.push_back(m);
        for (uint32_t mesh : targets) {
            // A mesh without morph targets has nothing to drive, and a row of length zero could
            // not be addressed below.
            size_t count = meshes[mesh].morphWeights.size();
            if (count == 0)
                continue;
            cModelMorphChannel out;
            out.mesh = mesh;
            for (uint32_t k = 0; k < channel->mNumKeys; ++k) {
                const aiMeshMorphKey& key = channel->mKeys[k];
                double time = std::isfinite(key.mTime) ? key.mTime / perSecond : 0.0;
                // morphWeights searches the times by halves, so they must not go backwards. Keys
                // at 0, 2, 1, 3 are kept as 0, 2, 3; equal times are kept.
                if (!out.times.empty() && time < out.times.back())
                    continue;   // keys out of order are dropped
                out.times.push_back(time);
                // The new row starts at zero, so targets that a key does not mention have weight 0
                // there. With three targets, the row of the second key starts at index 3.
                out.weights.resize(out.times.size() * count, 0.0f);
                // Taken after the resize, which may move the whole list.
                float* row = &out.weights[(out.times.size() - 1) * count];
                for (uint32_t v = 0; key.mValues && key.mWeights && v < key.mNumValuesAndWeights; ++v)
                    if (key.mValues[v] < count && std::isfinite(key.mWeights[v]))
                        row[key.mValues[v]] = float(key.mWeights[v]);
            }
            if (out.times.empty())
                continue;
            to.duration = std::max(to.duration, out.times.back());
            to.morphs.push_back(std::move(out));
        }
    }
}

void copyAnimation(const aiAnimation* from, const std::vector<cModelNode>& nodes,
                   const std::vector<std::string>& meshNames, const std::vector<cModelMesh>& meshes,
                   cModelAnimation& to)
{
    // Files count time in ticks. Without a usable rate, 25 ticks make a second, so a key at tick
    // 50 falls at 2 seconds.
    double perSecond = from->mTicksPerSecond > 0 && std::isfinite(from->mTicksPerSecond) ? from->mTicksPerSecond : 25.0;
    to.name = from->mName.C_Str();
    to.duration = std::isfinite(from->mDuration) && from->mDuration > 0 ? from->mDuration / perSecond : 0;
    auto seconds = [perSecond](double ticks) { return std::isfinite(ticks) ? ticks / perSecond : 0.0; };
    auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
    for (uint32_t c = 0; c < from->mNumChannels; ++c) {
        const aiNodeAnim* channel = from->mChannels ? from->mChannels[c] : nullptr;
        if (!channel)
            continue;
        cModelChannel out;
        // A channel whose node is not found is dropped, so pose can use the node index without a
        // test.
        out.node = findNode(nodes, channel->mNodeName.C_Str());
        if (out.node < 0)
            continue;
        for (uint32_t k = 0; channel->mPositionKeys && k < channel->mNumPositionKeys; ++k) {
            const aiVectorKey& key = channel->mPositionKeys[k];
            if (finite3(key.mValue))
                out.positions.push_back({seconds(key.mTime), {key.mValue.x, key.mValue.y, key.mValue.z}});
        }
        for (uint32_t k = 0; channel->mRotationKeys && k < channel->mNumRotationKeys; ++k) {
            const aiQuatKey& key = channel->mRotationKeys[k];
            const aiQuaternion& q = key.mValue;
            if (std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z))
                out.rotations.push_back({seconds(key.mTime), {q.w, q.x, q.y, q.z}});
        }
        for (uint32_t k = 0; channel->mScalingKeys && k < channel->mNumScalingKeys; ++k) {
            const aiVectorKey& key = channel->mScalingKeys[k];
            if (finite3(key.mValue))
                out.scales.push_back({seconds(key.mTime), {key.mValue.x, key.mValue.y, key.mValue.z}});
        }
        // keyAfter needs ascending times. The sort is stable, so keys of equal time keep the
        // file's order and the later one still decides the value after the jump.
        std::stable_sort(out.positions.begin(), out.positions.end(), byTime);
        std::stable_sort(out.rotations.begin(), out.rotations.end(), byTime);
        std::stable_sort(out.scales.begin(), out.scales.end(), byTime);
        // The duration grows to the last key when the file states less; otherwise looping would
        // cut the end off. A stated 1 second with a last key at 1.5 becomes 1.5.
        for (const auto* keys : {&out.positions, &out.scales})
            if (!keys->empty())
                to.duration = std::max(to.duration, keys->back().time);
        if (!out.rotations.empty())
            to.duration = std::max(to.duration, out.rotations.back().time);
        to.channels.push_back(std::move(out));
    }
    copyMorphs(from, perSecond, nodes, meshNames, meshes, to);
}

// Copies a camera with a usable value in each field. Its node is looked up by the camera's name
// and is -1 when no node has it.
void copyCamera(const aiCamera* from, const std::vector<cModelNode>& nodes, bool gltf, cModelCamera& to)
{
    to.name = from->mName.C_Str();
    to.node = findNode(nodes, from->mName.C_Str());
    auto copy3 = [](const aiVector3D& v, float* out, const float* fallback) {
        bool good = finite3(v);
        out[0] = good ? v.x : fallback[0];
        out[1] = good ? v.y : fallback[1];
        out[2] = good ? v.z : fallback[2];
    };
    const float zero[3] = {0, 0, 0}, ahead[3] = {0, 0, -1}, up[3] = {0, 1, 0};
    copy3(from->mPosition, to.position, zero);
    // A glTF camera has no place of its own, only its node's; Assimp's glTF
    // reader copies the node's translation here as well, which would count it twice.
    if (gltf)
        std::fill(to.position, to.position + 3, 0.0f);
    copy3(from->mLookAt, to.lookAt, ahead);
    copy3(from->mUp, to.up, up);
    // Assimp's importers give the whole horizontal angle here (its notes
    // speak of half of it; the glTF, COLLADA, FBX and 3DS readers all store
    // the whole).
    float angle = from->mHorizontalFOV;
    // From radians to degrees: about 0.785 becomes 45. An angle near zero or near a half turn
    // gives no workable projection and is replaced by 45.
    to.fovX = std::isfinite(angle) && angle > 0.001f && angle < 3.1f ? angle * float(180 / M_PI) : 45.0f;
    // 0 marks an aspect that is missing or out of range.
    to.aspect = std::isfinite(from->mAspect) && from->mAspect > 0.01f && from->mAspect < 100 ? from->mAspect : 0;
    to.znear = std::isfinite(from->mClipPlaneNear) && from->mClipPlaneNear > 0 ? from->mClipPlaneNear : 0.1f;
    // Compared with the near distance as already corrected, so the order of these two lines
    // matters: far ends up beyond near. A near of 0.1 without a usable far gives 1000.
    to.zfar = std::isfinite(from->mClipPlaneFar) && from->mClipPlaneFar > to.znear ? from->mClipPlaneFar : to.znear * 10000;
}

// The extension with its dot, in lower case: "a/B.GLB" gives ".glb". A dot in a folder's name does
// not count, so "v1.2/model" gives an empty string.
std::string lowerExtension(const std::string& name)
{
    size_t dot = name.find_last_of('.');
    size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = name.substr(dot);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Counts in a file's header that its bytes cannot hold: Assimp would size
// its buffers by them (and fill gigabytes) before finding the file short.
// Checked for binary glTF (chunk lengths) and PLY (element counts, each
// element taking at least one byte in every encoding).
bool claimsMoreThanItHolds(const std::vector<uint8_t>& bytes, std::string* why)
{
    // Puts a little-endian number together byte by byte, which does not depend on alignment or on
    // the machine's byte order. The caller makes sure that four bytes are there.
    auto u32 = [&bytes](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    size_t size = bytes.size();
    // The binary glTF header is 12 bytes long, with the length of the whole file in the last four.
    // The size test comes first, so reading at 8 stays inside.
    if (size >= 12 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
        if (u32(8) > size) {
            *why = "claims " + std::to_string(u32(8)) + " bytes but holds " + std::to_string(size);
            return true;
        }
        // Each chunk has a header of 8 bytes that starts with its length. In a file of 100 bytes
        // the chunk at 12 can hold 80 at most. Every turn moves on by at least 8, so chunks of
        // length zero do not hold the loop up.
        for (size_t at = 12; at + 8 <= size;) {
            uint64_t length = u32(at);
            if (length > size - at - 8) {
                *why = "has a chunk of " + std::to_string(length) + " bytes past its end";
                return true;
            }
            at += 8 + size_t(length);
        }
        return false;
    }
    if (size >= 4 && std::memcmp(bytes.data(), "ply", 3) == 0 && (bytes[3] == '\n' || bytes[3] == '\r')) {
        // Only the first 64 KiB are looked through, enough for the text header without copying a
        // large file.
        size_t end = std::min<size_t>(size, 1 << 16);
        std::string header(reinterpret_cast<const char*>(bytes.data()), end);
        size_t stop = header.find("end_header");
        uint64_t elements = 0;
        // `at` is 0 or the place of a line break, so "element " counts only at the start of a
        // line. The words inside a comment line are passed over. Without "end_header", `stop` is
        // npos and the search runs to the end of the copied part.
        for (size_t at = 0; at < stop && at != std::string::npos; at = header.find('\n', at + 1)) {
            size_t line = header.find("element ", at);
            if (line != at + (at ? 1 : 0))
                continue;
            unsigned long long count = 0;
            char name[64];
            if (std::sscanf(header.c_str() + line, "element %63s %llu", name, &count) == 2)
                elements += std::min<unsigned long long>(count, 1ull << 62);
        }
        // A file of 500 bytes that declares "element vertex 1000000" is refused here, before
        // Assimp sees it.
        if (elements > size) {
            *why = "claims " + std::to_string(elements) + " elements in " + std::to_string(size) + " bytes";
            return true;
        }
    }
    return false;
}

// Which of an importer's readers (by their place in its list, the same in
// every importer of this Assimp) read one of our formats; found once.
const std::vector<bool>& readersOfOurFormats(const Assimp::Importer& importer)
{
    // Worked out on the first call, when the importer still has its full list of readers;
    // offerOnlyOurFormats asks for it before it takes any out. Later calls return the same list,
    // and the captured importer is not used again.
    static const std::vector<bool> wanted = [&importer] {
        const std::vector<std::string>& ours = modelExtensions();
        std::vector<bool> keep(importer.GetImporterCount(), false);
        for (size_t i = 0; i < keep.size(); ++i) {
            std::set<std::string> extensions;
            if (Assimp::BaseImporter* reader = importer.GetImporter(i))
                reader->GetExtensionList(extensions);
            // Assimp lists extensions without the dot, while modelExtensions has it.
            for (const std::string& e : extensions)
                keep[i] = keep[i] || std::find(ours.begin(), ours.end(), "." + e) != ours.end();
        }
        return keep;
    }();
    return wanted;
}

// Takes every reader but those of our formats out of the importer.
void offerOnlyOurFormats(Assimp::Importer& importer)
{
    const std::vector<bool>& wanted = readersOfOurFormats(importer);
    // Goes from the back because taking a reader out shifts those after it. The places still to be
    // visited keep the numbers that `wanted` uses.
    for (size_t i = importer.GetImporterCount(); i-- > 0;) {
        Assimp::BaseImporter* reader = importer.GetImporter(i);
        // Taken out, a reader is ours to delete.
        if (reader && !(i < wanted.size() && wanted[i]) && importer.UnregisterLoader(reader) == AI_SUCCESS)
            delete reader;
    }
}

// copyMesh relies on these steps: triangulation turns polygons into faces of three corners, and
// sorting by type leaves one kind of primitive in a mesh. Normals are generated for meshes that
// have none.
constexpr unsigned POST_PROCESSING = aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                     aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                                     aiProcess_FindInvalidData;

} // namespace

// --- public ---------------------------------------------------------------------

cMatrix identityMatrix()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The product a * b, which applies b to a point first and then a. pose multiplies parent by local
// in that order.
cMatrix multiply(const cMatrix& a, const cMatrix& b)
{
    cMatrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[size_t(k * 4 + r)] * b[size_t(c * 4 + k)];
            m[size_t(c * 4 + r)] = sum;
        }
    return m;
}

// Treats `in` as a place, so the translation is added; for a direction the caller clears elements
// 12 to 14 first, as deform does for normals. `in` and `out` must be different arrays, since each
// output is written before the next row reads the input.
void transformPoint(const cMatrix& m, const float in[3], float out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[size_t(r)] * in[0] + m[size_t(4 + r)] * in[1] + m[size_t(8 + r)] * in[2] + m[size_t(12 + r)];
}

// In lower case and with the dot, the form lowerExtension returns. The list decides both which
// names load accepts and which of Assimp's readers stay.
const std::vector<std::string>& modelExtensions()
{
    static const std::vector<std::string> extensions = {".3ds", ".obj", ".gltf", ".glb", ".fbx", ".dae", ".ply"};
    return extensions;
}

// Returns the copied scene, or null when the file is refused. `error` is written without a test,
// so it must point to a string.
std::unique_ptr<cModelScene> cModelScene::load(const std::string& name, const cModelLimits& limits, std::string* error,
                                               const tModelFileOpener& opener)
{
    const std::vector<std::string>& ours = modelExtensions();
    if (std::find(ours.begin(), ours.end(), lowerExtension(name)) == ours.end()) {
        *error = "is not a model format this effect reads (.3ds .obj .gltf .glb .fbx .dae .ply)";
        return nullptr;
    }
    // Files the model names are looked for quietly: a reader may look for
    // some that need not be there.
    tModelFileOpener open = opener;
    // The budget is captured by value, so the default opener does not depend on `limits`. The file
    // system asks it for the files the model names.
    if (!open) {
        uint64_t budget = limits.fileBytes;
        open = [budget](const std::string& file, std::string* why) { return openMediaFile(file, budget, why, true); };
    }
    std::unique_ptr<cStream> main = opener ? opener(name, error) : openMediaFile(name, limits.fileBytes, error);
    if (!main)
        return nullptr;
    // Repeated for openers passed in by the caller, which need not apply the budget themselves.
    if (uint64_t(main->getSize()) > limits.fileBytes) {
        *error = "is over the budget of " + std::to_string(limits.fileBytes) + " bytes";
        return nullptr;
    }
    std::vector<uint8_t> bytes(size_t(main->getSize()));
    main->seek(0, SEEK_FROM_START);
    main->read(bytes.data(), int(bytes.size()));
    main.reset();
    std::string claim;
    // Has to come before ReadFile, because the point is to stop Assimp from reserving memory for
    // counts that are not real.
    if (claimsMoreThanItHolds(bytes, &claim)) {
        *error = "cannot be read: it " + claim;
        return nullptr;
    }

    // Owns the scene ReadFile returns, along with the file system. Both last until this function
    // ends, so whatever the result needs must be copied before then.
    Assimp::Importer importer;
    offerOnlyOurFormats(importer);
    auto* io = new cDataIOSystem(open, limits.fileBytes);   // the importer owns it
    io->addMain(name, std::move(bytes));
    importer.SetIOHandler(io);

    const aiScene* scene = nullptr;
    try {
        // Read with validation alone at first. The steps that multiply data wait until the
        // triangles have been counted.
        scene = importer.ReadFile(name, aiProcess_ValidateDataStructure);
        if (scene) {
            // The triangles the polygons will make, counted before anything grows.
            uint64_t triangles = 0;
            for (uint32_t m = 0; m < scene->mNumMeshes; ++m) {
                const aiMesh* mesh = scene->mMeshes[m];
                // A polygon of n corners makes n - 2 triangles: a quad 2, a hexagon 4. Points and
                // lines add none.
                for (uint32_t f = 0; mesh && f < mesh->mNumFaces; ++f)
                    triangles += mesh->mFaces[f].mNumIndices >= 3 ? mesh->mFaces[f].mNumIndices - 2 : 0;
            }
            if (triangles > limits.triangles) {
                *error = "has " + std::to_string(triangles) + " triangles, over the limit of " +
                         std::to_string(limits.triangles);
                return nullptr;
            }
            // Returns null when a step fails, so the test after the try block covers both reading
            // and post-processing.
            scene = importer.ApplyPostProcessing(POST_PROCESSING);
        }
    } catch (const std::exception& e) {
        *error = std::string("cannot be read: ") + e.what();
        return nullptr;
    }
    if (!scene) {
        std::string why = importer.GetErrorString();
        // Assimp can only report that a file did not open; the refusal adds why. The two are
        // joined as "...; it names a file outside data/scenes/ (...)".
        if (!io->refusal.empty())
            why += (why.empty() ? "" : "; it ") + io->refusal;
        *error = "cannot be read: " + (why.empty() ? std::string("unknown error") : why);
        return nullptr;
    }

    auto out = std::make_unique<cModelScene>();
    std::set<std::string> textures;
    // At least one material, so that the fallback index 0 in copyMesh is valid for files without
    // materials.
    out->materials.resize(std::max(1u, scene->mNumMaterials));
    for (uint32_t i = 0; i < scene->mNumMaterials; ++i)
        if (scene->mMaterials && scene->mMaterials[i])
            copyMaterial(scene, scene->mMaterials[i], out->materials[i], textures);
    // Distinct outside names plus stored pictures: three files and two stored pictures make 5.
    uint64_t textureCount = textures.size() + scene->mNumTextures;
    if (textureCount > limits.textures) {
        *error = "has " + std::to_string(textureCount) + " textures, over the limit of " + std::to_string(limits.textures);
        return nullptr;
    }
    // Stored pictures as their files' bytes (compressed: mHeight 0, mWidth
    // bytes); raw texels are not kept, and materials naming them draw
    // without a texture.
    out->pictures.resize(scene->mNumTextures);
    // A texture whose bytes are not kept still has its empty entry, so the indices set by
    // copyMaterial stay right.
    for (uint32_t i = 0; i < scene->mNumTextures; ++i) {
        const aiTexture* t = scene->mTextures ? scene->mTextures[i] : nullptr;
        if (t && t->mHeight == 0 && t->mWidth > 0 && t->pcData) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(t->pcData);
            out->pictures[i].bytes.assign(bytes, bytes + t->mWidth);
        }
    }
    for (cModelMaterial& m : out->materials)
        if (m.picture >= 0 && out->pictures[size_t(m.picture)].bytes.empty())
            m.picture = -1;
    // From the file's mesh numbers to the copied ones. If the second of three meshes has nothing
    // to draw, this becomes {0, -1, 1}.
    std::vector<int> meshMap(scene->mNumMeshes, -1);
    for (uint32_t i = 0; i < scene->mNumMeshes; ++i) {
        cModelMesh mesh;
        if (scene->mMeshes && scene->mMeshes[i] && copyMesh(scene->mMeshes[i], mesh, uint32_t(out->materials.size()))) {
            meshMap[i] = int(out->meshes.size());
            out->meshes.push_back(std::move(mesh));
        }
    }
    // The limits apply to the counts in the file, so bones that copyBones would leave out count as
    // well, and so do meshes that were not copied.
    for (uint32_t i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes ? scene->mMeshes[i] : nullptr;
        if (mesh && mesh->mNumBones > limits.bones) {
            *error = "has a mesh of " + std::to_string(mesh->mNumBones) + " bones, over the limit of " +
                     std::to_string(limits.bones);
            return nullptr;
        }
        if (mesh && mesh->mNumAnimMeshes > limits.morphTargets) {
            *error = "has a mesh of " + std::to_string(mesh->mNumAnimMeshes) + " morph targets, over the limit of " +
                     std::to_string(limits.morphTargets);
            return nullptr;
        }
    }
    if (out->triangleCount() + out->lineCount() + out->pointCount() == 0) {
        *error = "has no triangles, lines or points to draw";
        return nullptr;
    }
    // Counted again on the copied meshes, as post-processing has changed the faces since the first
    // count.
    if (out->triangleCount() > limits.triangles) {
        *error = "has " + std::to_string(out->triangleCount()) + " triangles, over the limit of " +
                 std::to_string(limits.triangles);
        return nullptr;
    }
    // Must come before bones, animations and cameras, which find their nodes by name in this list,
    // and after the meshes, whose new numbers it needs.
    copyNodes(scene->mRootNode, -1, meshMap, out->nodes, 0);
    if (out->nodes.empty()) {
        // No node tree: every mesh at the origin.
        out->nodes.emplace_back();
        for (uint32_t i = 0; i < out->meshes.size(); ++i)
            out->nodes[0].meshes.push_back(i);
    }
    // Runs parallel to out->meshes, so an index into one fits the other; copyMorphs uses it for
    // channels named after a mesh.
    std::vector<std::string> meshNames(out->meshes.size());
    for (uint32_t i = 0; i < scene->mNumMeshes; ++i)
        if (meshMap[i] >= 0) {
            meshNames[size_t(meshMap[i])] = scene->mMeshes[i]->mName.C_Str();
            copyBones(scene->mMeshes[i], out->nodes, out->meshes[size_t(meshMap[i])]);
        }
    for (uint32_t i = 0; i < scene->mNumAnimations; ++i)
        if (scene->mAnimations && scene->mAnimations[i]) {
            out->animations.emplace_back();
            copyAnimation(scene->mAnimations[i], out->nodes, meshNames, out->meshes, out->animations.back());
        }
    bool gltf = lowerExtension(name) == ".gltf" || lowerExtension(name) == ".glb";
    for (uint32_t i = 0; i < scene->mNumCameras; ++i)
        if (scene->mCameras && scene->mCameras[i]) {
            out->cameras.emplace_back();
            copyCamera(scene->mCameras[i], out->nodes, gltf, out->cameras.back());
        }
    return out;
}

uint64_t cModelScene::vertexCount() const
{
    uint64_t n = 0;
    for (const cModelMesh& m : meshes)
        n += m.positions.size() / 3;
    return n;
}

namespace {
// Counts the primitives of one kind. The division is exact because copyMesh adds whole faces: 12
// indices with 3 corners are 4 triangles.
uint64_t primitives(const std::vector<cModelMesh>& meshes, uint32_t corners)
{
    uint64_t n = 0;
    for (const cModelMesh& m : meshes)
        if (m.corners == corners)
            n += m.indices.size() / corners;
    return n;
}
}   // namespace

uint64_t cModelScene::triangleCount() const
{
    return primitives(meshes, 3);
}

uint64_t cModelScene::lineCount() const
{
    return primitives(meshes, 2);
}

uint64_t cModelScene::pointCount() const
{
    return primitives(meshes, 1);
}

namespace {

// A time of an animation, wrapped at its duration when looping, else held
// at its ends.
double animationTime(const cModelAnimation& a, double seconds, bool loop)
{
    double t = std::isfinite(seconds) ? seconds : 0;
    if (loop && a.duration > 0) {
        // fmod keeps the sign of the time, hence the correction. For a duration of 2 seconds, 5
        // becomes 1, and -0.5 becomes 1.5.
        t = std::fmod(t, a.duration);
        if (t < 0)
            t += a.duration;
        return t;
    }
    // An animation without length lands here even when looping and stays at time 0, which avoids
    // fmod by zero.
    return std::clamp(t, 0.0, a.duration);
}

// The inverse of a matrix whose last row is 0, 0, 0, 1; identity when it
// has none.
cMatrix inverseAffine(const cMatrix& m)
{
    // The letters run along the rows of the upper 3x3 part, while the matrix is stored by columns.
    // The inverse is the adjugate divided by the determinant.
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
    float det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    // Written as a negated comparison so that a NaN determinant also ends here.
    if (!(std::fabs(det) > 1e-20f) || !std::isfinite(det))
        return identityMatrix();
    float s = 1 / det;
    cMatrix r = {(e * k - f * h) * s,
                 -(d * k - f * g) * s,
                 (d * h - e * g) * s,
                 0,
                 -(b * k - c * h) * s,
                 (a * k - c * g) * s,
                 -(a * h - b * g) * s,
                 0,
                 (b * f - c * e) * s,
                 -(a * f - c * d) * s,
                 (a * e - b * d) * s,
                 0,
                 0,
                 0,
                 0,
                 1};
    // The inverse's translation is the negated one, passed through the inverted 3x3 part. A matrix
    // that scales by 2 and moves x by 5 gets a move of -2.5.
    float t[3] = {-m[12], -m[13], -m[14]}, moved[3];
    r[12] = r[13] = r[14] = 0;
    transformPoint(r, t, moved);
    r[12] = moved[0];
    r[13] = moved[1];
    r[14] = moved[2];
    return r;
}

}   // namespace

// Fills `world` with one matrix per node, indexed like `nodes`. An animation index out of range,
// such as -1, gives the rest pose.
void cModelScene::pose(double seconds, int animation, bool loop, std::vector<cMatrix>& world) const
{
    std::vector<cMatrix> local(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        local[i] = nodes[i].local;
    if (animation >= 0 && size_t(animation) < animations.size()) {
        const cModelAnimation& a = animations[size_t(animation)];
        double t = animationTime(a, seconds, loop);
        for (const cModelChannel& c : a.channels) {
            // Parts without keys keep the node's rest value.
            aiMatrix4x4 rest;
            const cMatrix& l = nodes[size_t(c.node)].local;
            // Back into Assimp's row and column layout, the reverse of fromAssimp, so that its
            // Decompose can split the matrix into scale, rotation and position.
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 4; ++col)
                    rest[r][col] = l[size_t(col * 4 + r)];
            aiVector3D restScale, restPosition;
            aiQuaternion restRotation;
            rest.Decompose(restScale, restRotation, restPosition);
            float p[3] = {restPosition.x, restPosition.y, restPosition.z};
            float q[4] = {restRotation.w, restRotation.x, restRotation.y, restRotation.z};
            float s[3] = {restScale.x, restScale.y, restScale.z};
            if (!c.positions.empty())
                sampleVector(c.positions, t, p);
            if (!c.rotations.empty())
                sampleRotation(c.rotations, t, q);
            if (!c.scales.empty())
                sampleVector(c.scales, t, s);
            // Replaces the whole local matrix. Each channel starts from the rest value, so with
            // two channels for one node the later one decides.
            local[size_t(c.node)] = compose(p, q, s);
        }
    }
    world.resize(nodes.size());
    // A parent's world matrix must be ready before its children use it. It is, as copyNodes puts
    // parents first; reordering the nodes would break this.
    for (size_t i = 0; i < nodes.size(); ++i)
        world[i] = nodes[i].parent >= 0 ? multiply(world[size_t(nodes[i].parent)], local[i]) : local[i];
}

// Gives one list of weights per mesh. They start from the mesh's own weights, which remain for
// meshes the animation does not drive and when the animation index is out of range.
void cModelScene::morphWeights(double seconds, int animation, bool loop, std::vector<std::vector<float>>& weights) const
{
    weights.resize(meshes.size());
    for (size_t m = 0; m < meshes.size(); ++m)
        weights[m] = meshes[m].morphWeights;
    if (animation < 0 || size_t(animation) >= animations.size())
        return;
    const cModelAnimation& a = animations[size_t(animation)];
    double t = animationTime(a, seconds, loop);
    for (const cModelMorphChannel& c : a.morphs) {
        std::vector<float>& out = weights[c.mesh];
        size_t count = out.size();
        // The same search as keyAfter, on bare times: the first key later than t. Before the first
        // and from the last key on, that key's row is copied unchanged.
        size_t i = size_t(std::upper_bound(c.times.begin(), c.times.end(), t) - c.times.begin());
        if (i == 0 || i == c.times.size()) {
            size_t key = i == 0 ? 0 : c.times.size() - 1;
            std::copy(&c.weights[key * count], &c.weights[key * count] + count, out.begin());
            continue;
        }
        double span = c.times[i] - c.times[i - 1];
        float f = span > 0 ? float((t - c.times[i - 1]) / span) : 0.0f;
        // Blends the rows of keys i - 1 and i target by target: a weight going from 0.2 to 0.6 is
        // 0.4 half way.
        for (size_t k = 0; k < count; ++k)
            out[k] = c.weights[(i - 1) * count + k] + (c.weights[i * count + k] - c.weights[(i - 1) * count + k]) * f;
    }
}

// Morphs first, then bones. False means the mesh does not change; the output lists are then left
// untouched and the caller can draw the mesh's own data. `weights` is this mesh's list from
// morphWeights, and `world` comes from pose.
bool cModelScene::deform(uint32_t mesh, size_t node, const std::vector<cMatrix>& world,
                         const std::vector<float>& weights, std::vector<float>& positions,
                         std::vector<float>& normals) const
{
    const cModelMesh& m = meshes[mesh];
    bool morphs = false;
    for (size_t k = 0; k < weights.size() && k < m.morphPositions.size(); ++k)
        morphs = morphs || weights[k] != 0;
    if (!morphs && m.bones.empty())
        return false;
    positions = m.positions;
    normals = m.normals;
    for (size_t k = 0; morphs && k < weights.size() && k < m.morphPositions.size(); ++k) {
        float w = weights[k];
        if (w == 0 || !std::isfinite(w))
            continue;
        // Offsets are measured from the mesh's original data, not from the running result, so the
        // order of the targets does not matter. A coordinate of 1 with targets 3 and 4 at weight
        // 0.5 each becomes 1 + 1 + 1.5 = 3.5.
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] += (m.morphPositions[k][i] - m.positions[i]) * w;
        if (!m.morphNormals[k].empty())
            for (size_t i = 0; i < normals.size(); ++i)
                normals[i] += (m.morphNormals[k][i] - m.normals[i]) * w;
    }
    if (m.bones.empty())
        return true;
    // Each vertex: the sum of its bones' moves, by weight, into the node's space.
    cMatrix toNode = node < world.size() ? inverseAffine(world[node]) : identityMatrix();
    // `moved` and `turned` gather the weighted sums, and `pulled` the total weight of each vertex.
    // They are kept apart from `positions` because each bone has to start from the same morphed
    // vertex.
    std::vector<float> moved(positions.size(), 0.0f), turned(normals.size(), 0.0f), pulled(positions.size() / 3, 0.0f);
    for (const cModelBone& b : m.bones) {
        if (b.node < 0 || size_t(b.node) >= world.size())
            continue;
        // Read from the right: from the mesh's space to the bone's, out to the world, then back
        // into the node's. Applying world[node] to the result therefore gives the place the bones
        // ask for.
        cMatrix move = multiply(toNode, multiply(world[size_t(b.node)], b.offset));
        cMatrix turn = move;
        // A normal is a direction, so it must not take on the bone's movement from place to place.
        turn[12] = turn[13] = turn[14] = 0;
        for (size_t j = 0; j < b.vertices.size(); ++j) {
            size_t v = b.vertices[j];
            float w = b.weights[j], p[3], n[3];
            transformPoint(move, &positions[v * 3], p);
            transformPoint(turn, &normals[v * 3], n);
            for (size_t c = 0; c < 3; ++c) {
                moved[v * 3 + c] += p[c] * w;
                turned[v * 3 + c] += n[c] * w;
            }
            pulled[v] += w;
        }
    }
    // A vertex no bone pulls keeps its morphed place, and dividing by zero is avoided. With
    // weights 0.5 and 0.25 the sums are divided by 0.75.
    for (size_t v = 0; v < pulled.size(); ++v)
        if (pulled[v] > 0)
            for (size_t c = 0; c < 3; ++c) {
                // Weights that do not sum to 1 are made to.
                positions[v * 3 + c] = moved[v * 3 + c] / pulled[v];
                normals[v * 3 + c] = turned[v * 3 + c] / pulled[v];
            }
    return true;
}

// The lowest x, y, z and then the highest, over the meshes as placed by their nodes. It uses the
// stored positions, before morphs and bones. A mesh used by two nodes counts in both places, and a
// scene without vertices gives six zeros.
std::array<float, 6> cModelScene::bounds(const std::vector<cMatrix>& world) const
{
    std::array<float, 6> box = {0, 0, 0, 0, 0, 0};
    bool any = false;
    for (size_t n = 0; n < nodes.size() && n < world.size(); ++n)
        for (uint32_t m : nodes[n].meshes) {
            const std::vector<float>& p = meshes[m].positions;
            for (size_t i = 0; i + 2 < p.size(); i += 3) {
                float at[3];
                transformPoint(world[n], &p[i], at);
                for (int c = 0; c < 3; ++c) {
                    // The first point sets both ends of the box; starting from the zeros would
                    // pull the origin into it.
                    box[size_t(c)] = any ? std::min(box[size_t(c)], at[c]) : at[c];
                    box[size_t(c + 3)] = any ? std::max(box[size_t(c + 3)], at[c]) : at[c];
                }
                any = true;
            }
        }
    return box;
}

// Compares without regard to case; the first match wins. A null name finds nothing and gives -1.
int cModelScene::findCamera(const char* name) const
{
    for (size_t i = 0; name && i < cameras.size(); ++i)
        if (strcasecmp(cameras[i].name.c_str(), name) == 0)
            return int(i);
    return -1;
}
