// "model": draws a 3D model file of data/scenes/ (`file`: .3ds .obj .gltf
// .glb .fbx .dae .ply) with depth, per-vertex normals, its materials'
// diffuse colours and textures, lit by up to two lights; lines and points
// of the file drawn as such, in their colour.
//
// Textures a material names are looked for by their file name alone (any
// folders of the name dropped), through the host as every texture is:
// data/textures/<name>. Pictures stored inside the model file (a .glb's, an
// embedded glTF's, an FBX's) are decoded by the host, as picture files are
// and within their budget, into textures named "<file>*<index>".
//
// The view: `camera` names a camera. When the file has a camera of that name
// (any case), the view is that camera's, following its node and its
// animation, and moved with the model by the params below. Otherwise it is
// the script's camera of that name, as the `object` effect uses it: its fov,
// znear and zfar, its view from `pos` towards `lookat` turned by `rot`, and
// its viewport, which the effect follows. Without `camera` the view frames
// the whole model from a raised three-quarter angle (from its front, +z,
// when the file has cameras of its own).
//
// The model is placed by `pos`, turned by `rotation` (degrees around x, y,
// z) plus `spin` degrees per second of demo time, and scaled by `scale`.
// `color` tints the materials. `light` is the direction the first light
// comes from (in the scene), `lightcolor` its colour; `light2` and
// `light2color` a second light (off while `light2` is 0,0,0); `ambient` the
// light everywhere. `cleardepth` clears the depth buffer of its viewport
// first.
//
// Node animation, skinning (bones) and morph targets: the file's animation
// number `animation` plays at
// animation time `offset` + demo time x `speed` seconds, wrapping at its end
// with `loop` (the default), else holding its last pose. It is computed from
// the demo clock in every frame, so it follows fast-forward, rewind, reload
// and the offline render.
//
// The file is read at `load`, or at the first update after `file` changes,
// by the model reader (model_reader.h) on a thread of its own: in live play
// frames go on meanwhile and the effect draws nothing (or the model it had)
// until the scene arrives; an offline render or a check waits for it. A
// `load` of a file that has not changed since it was read reads nothing, and
// effects showing the same unchanged file share one scene. A model taken in
// gives one log line of its meshes, triangles (lines, points), textures and
// animations.
// A file that is missing, refused (a name leaving data/), over the byte
// budget or the media effects' total, not readable by Assimp (its message is
// logged), with more than 2 million triangles or more than 64 textures gives
// one log line, the same as an error at the tag, and nothing is drawn.
#include <GL/glu.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <tessary/fx/format.h>

#include "media.h"
#include "media_file.h"
#include "model_reader.h"

namespace {

// The bytes a scene holds in memory.
uint64_t sceneBytes(const cModelScene& s)
{
    uint64_t n = 0;
    for (const cModelMesh& m : s.meshes) {
        n += (m.positions.size() + m.normals.size() + m.uvs.size()) * sizeof(float) +
             m.indices.size() * sizeof(uint32_t);
        for (const cModelBone& b : m.bones)
            n += sizeof b + b.vertices.size() * (sizeof(uint32_t) + sizeof(float));
        for (size_t k = 0; k < m.morphPositions.size(); ++k)
            n += (m.morphPositions[k].size() + m.morphNormals[k].size() + 1) * sizeof(float);
    }
    for (const cModelNode& node : s.nodes)
        n += sizeof node + node.meshes.size() * sizeof(uint32_t);
    for (const cModelAnimation& a : s.animations)
        for (const cModelChannel& c : a.channels)
            n += c.positions.size() * sizeof c.positions[0] + c.rotations.size() * sizeof c.rotations[0] +
                 c.scales.size() * sizeof c.scales[0];
    for (const cModelPicture& p : s.pictures)
        n += p.bytes.size();
    return n;
}

struct cModelRead;
void abandonIfReading(const cModelRead* read);

// One read of a model file as it was when looked at: waiting, under way,
// then done with a scene or a reason. Shared by every effect that shows that
// file unchanged; when the last one lets go of a read under way, the read is
// abandoned.
struct cModelRead {
    std::string name;
    cFileStamp stamp;
    std::unique_ptr<cModelScene> scene;   // set by the reading thread before `done`
    std::string error;
    cMediaReservation held;
    std::promise<void> finished;
    std::shared_future<void> done = finished.get_future().share();

    bool ready() const { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    ~cModelRead() { abandonIfReading(this); }
};

// The thread that reads the models, one after another (the reader takes one
// at a time). It lives as long as the library: the reader process it starts
// ends with the thread that started it. A read nobody wants any more is
// skipped, or abandoned while under way.
class cModelReads {
public:
    ~cModelReads()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        abandonModelRead();
        if (worker.joinable())
            worker.join();
    }

    // The read of that file as stamped: one waiting, under way or done,
    // else a new one.
    std::shared_ptr<cModelRead> readOf(const std::string& name, const cFileStamp& stamp)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < known.size();) {
            std::shared_ptr<cModelRead> r = known[i].lock();
            if (!r) {
                known[i] = known.back();
                known.pop_back();
                continue;
            }
            if (r->name == name && r->stamp == stamp)
                return r;
            ++i;
        }
        auto r = std::make_shared<cModelRead>();
        r->name = name;
        r->stamp = stamp;
        known.push_back(r);
        queue.push_back(r);
        if (!worker.joinable())
            worker = std::thread(&cModelReads::run, this);
        wake.notify_all();
        return r;
    }

    // Called as a read goes: abandoned when it is the one under way.
    void abandonIf(const cModelRead* read)
    {
        if (current == read)
            abandonModelRead();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || !queue.empty(); });
            if (quit)
                return;
            std::weak_ptr<cModelRead> wanted = queue.front();
            queue.pop_front();
            std::string name;
            if (std::shared_ptr<cModelRead> r = wanted.lock()) {
                name = r->name;
                current = r.get();
            } else {
                continue;   // nobody wants it any more
            }
            lock.unlock();
            callMediaLoadHook();
            std::string error;
            std::unique_ptr<cModelScene> scene = readModel(name, cModelLimits{}, &error);
            cMediaReservation held;
            if (scene && !held.take(sceneBytes(*scene), 0, &error))
                scene.reset();
            lock.lock();
            current = nullptr;
            if (std::shared_ptr<cModelRead> r = wanted.lock()) {
                r->scene = std::move(scene);
                r->error = error;
                r->held = std::move(held);
                r->finished.set_value();
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::weak_ptr<cModelRead>> queue;
    std::vector<std::weak_ptr<cModelRead>> known;   // for sharing
    std::thread worker;
    std::atomic<const cModelRead*> current{nullptr};   // the read under way
    bool quit = false;
};

// Made at the first read, so that it ends before the reader's own state
// (made when the library loads) does.
cModelReads& modelReads()
{
    static cModelReads reads;
    return reads;
}

void abandonIfReading(const cModelRead* read)
{
    modelReads().abandonIf(read);
}

class cModel : public cMediaEffect {
public:
    cModel() : cMediaEffect("model")
    {
        file = table.addText("file", "", 255);
        camera = table.addCamera("camera");
        pos = table.addVec3("pos", {0, 0, 0}, -1e6f, 1e6f);
        rotation = table.addVec3("rotation", {0, 0, 0}, -1e6f, 1e6f);
        spin = table.addVec3("spin", {0, 0, 0}, -1e5f, 1e5f);
        scale = table.addFloat("scale", 1, 1e-6f, 1e6f);
        color = table.addVec4("color", {1, 1, 1, 1}, 0, 1);
        light = table.addVec3("light", {0.4f, 0.8f, 1.0f}, -1e3f, 1e3f);
        lightColor = table.addVec4("lightcolor", {1, 1, 1, 1}, 0, 4);
        light2 = table.addVec3("light2", {0, 0, 0}, -1e3f, 1e3f);
        light2Color = table.addVec4("light2color", {0.5f, 0.5f, 0.6f, 1}, 0, 4);
        ambient = table.addVec4("ambient", {0.2f, 0.2f, 0.22f, 1}, 0, 4);
        animation = table.addInt("animation", 0, 0, 1 << 20);
        speed = table.addFloat("speed", 1, -1e3f, 1e3f);
        offset = table.addFloat("offset", 0, -1e6f, 1e6f);
        loop = table.addBool("loop", true);
        clearDepth = table.addBool("cleardepth", false);
        state.setDepth(true, true);
        state.setCull(false);
    }

    void configured() override
    {
        if (*file != loadedFile)
            reload = true;
        findFileCamera();
    }

    int load() override
    {
        read();
        return 0;
    }

    void unload() override
    {
        drop();
        reading.reset();
        loadedFile.clear();
        reload = true;
    }

    void update(float) override
    {
        if (reload)
            read();
        takeIn(offline());
        if (fileCamera >= 0)
            return;
        cCamera* c = camera->value.camera;
        if (!c)
            return;
        const vec4f& v = c->viewport;
        // The host turns these fractions into integer pixels: keep them finite and near the window.
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w) &&
            std::fabs(v.x) <= 8 && std::fabs(v.y) <= 8 && std::fabs(v.z) <= 8 && std::fabs(v.w) <= 8)
            viewport = v;
    }

    void draw() override
    {
        if (!scene)
            return;
        if (clearDepth->value.b)
            clearDepthInViewport();
        double animationTime = double(offset->value.f) + double(demoTime()) * double(speed->value.f);
        scene->pose(animationTime, animation->value.i, loop->value.b, world);
        scene->morphWeights(animationTime, animation->value.i, loop->value.b, morphs);
        cMatrix placed = placement();

        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        if (fileCamera >= 0)
            fileView(placed);
        else
            scriptView();
        setLights();
        glMultMatrixf(placed.data());
        drawMeshes();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }

private:
    // Starts reading the file unless it is the one read (or being read) and
    // has not changed since; waits for it when loads are waited for.
    void read()
    {
        reload = false;
        if (file->empty()) {
            loadedFile.clear();
            reading.reset();
            drop();
            return;
        }
        cFileStamp stamp = stampDataFile(*file);
        if (reading && *file == loadedFile && stamp == reading->stamp) {
            takeIn(offline());
            return;
        }
        loadedFile = *file;
        taken = false;
        std::string refusal = mediaNameRefusal(*file);
        if (!refusal.empty()) {
            // Nothing to read: never looked up, never handed to the reader.
            reading = std::make_shared<cModelRead>();
            reading->name = *file;
            reading->stamp = stamp;
            reading->error = refusal;
            reading->finished.set_value();
        } else {
            reading = modelReads().readOf(*file, stamp);
        }
        takeIn(offline());
    }

    // Takes in the read once it is done (waiting for it with `wait`): the
    // scene and its textures, or the reason it has none.
    void takeIn(bool wait)
    {
        if (!reading || taken || (!wait && !reading->ready()))
            return;
        reading->done.wait();
        taken = true;
        drop();
        if (!reading->scene) {
            fileFault("model", loadedFile, reading->error, "nothing is drawn");
            return;
        }
        shown = reading;
        scene = shown->scene.get();
        logLoaded();
        // Textures through the host, once per name; pictures stored in the
        // file decoded by the host, once each.
        textures.assign(scene->materials.size(), nullptr);
        std::map<int, cTexture*> stored;
        for (size_t i = 0; i < scene->materials.size() && host; ++i) {
            const cModelMaterial& m = scene->materials[i];
            if (m.picture >= 0) {
                auto known = stored.find(m.picture);
                textures[i] = known != stored.end() ? known->second : (stored[m.picture] = storedPicture(m.picture));
            } else if (!m.texture.empty()) {
                textures[i] = host->getTexture(m.texture.c_str());
            }
        }
        // The rest pose frames the default view.
        std::vector<cMatrix> rest;
        scene->pose(0, -1, false, rest);
        restBounds = scene->bounds(rest);
        findFileCamera();
    }

    // A texture of a picture stored in the file, named "<file>*<index>",
    // decoded by the host within its picture budget; null (with a line)
    // when it does not decode.
    cTexture* storedPicture(int index)
    {
        const cModelPicture& p = scene->pictures[size_t(index)];
        std::unique_ptr<cFormat> picture(host->decodePicture(p.bytes.data(), uint32_t(p.bytes.size())));
        uint32_t bpp = picture ? picture->getBpp() : 0;
        if (!picture || !picture->getData(0) || (bpp != 24 && bpp != 32)) {
            getLog()->print("effect %s: model %s: its stored picture %d cannot be decoded; drawn without it", name,
                            loadedFile.c_str(), index);
            host->report(FX_WARNING, fileTag, "model %s: its stored picture %d cannot be decoded; drawn without it",
                         loadedFile.c_str(), index);
            return nullptr;
        }
        std::string texture = loadedFile + "*" + std::to_string(index);
        cTexture* t =
            host->createTexture(int(picture->getWidth()), int(picture->getHeight()), int(bpp), false, texture.c_str());
        if (t && t->gl.id != 0 && t->gl.width == int(picture->getWidth()) && t->gl.height == int(picture->getHeight()))
            t->gl.upload(picture->getData(0));
        return t;
    }

    // One line for what the model holds.
    void logLoaded()
    {
        std::set<std::string> named;
        for (const cModelMaterial& m : scene->materials)
            if (!m.texture.empty())
                named.insert(m.texture);
            else if (m.picture >= 0)
                named.insert("*" + std::to_string(m.picture));
        std::string more;
        if (uint64_t lines = scene->lineCount())
            more += ", " + std::to_string(lines) + " lines";
        if (uint64_t points = scene->pointCount())
            more += ", " + std::to_string(points) + " points";
        getLog()->print("effect %s: model %s loaded: %zu meshes, %llu triangles%s, %zu textures, %zu animations", name,
                        loadedFile.c_str(), scene->meshes.size(), (unsigned long long)scene->triangleCount(),
                        more.c_str(), named.size(), scene->animations.size());
    }

    void drop()
    {
        scene = nullptr;
        shown.reset();
        textures.clear();
        fileCamera = -1;
    }

    void findFileCamera()
    {
        fileCamera = -1;
        if (scene && camera->value.camera)
            fileCamera = scene->findCamera(camera->value.camera->name);
    }

    // Position, rotation plus spin, scale.
    cMatrix placement()
    {
        float t = demoTime();
        const vec3f& at = pos->value.v3;
        const vec3f& r = rotation->value.v3;
        const vec3f& s = spin->value.v3;
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(at.x, at.y, at.z);
        glRotatef(std::fmod(r.x + s.x * t, 360.0f), 1, 0, 0);
        glRotatef(std::fmod(r.y + s.y * t, 360.0f), 0, 1, 0);
        glRotatef(std::fmod(r.z + s.z * t, 360.0f), 0, 0, 1);
        glScalef(scale->value.f, scale->value.f, scale->value.f);
        cMatrix m;
        glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
        glPopMatrix();
        return m;
    }

    float viewportAspect()
    {
        GLint v[4] = {0, 0, 1, 1};
        glGetIntegerv(GL_VIEWPORT, v);
        return v[3] > 0 && v[2] > 0 ? float(v[2]) / float(v[3]) : 1.0f;
    }

    void fileView(const cMatrix& placed)
    {
        const cModelCamera& c = scene->cameras[size_t(fileCamera)];
        float aspect = c.aspect > 0 ? c.aspect : viewportAspect();
        float fovY = float(2 * std::atan(std::tan(double(c.fovX) * M_PI / 360) / double(aspect)) * 180 / M_PI);
        glMatrixMode(GL_PROJECTION);
        gluPerspective(fovY > 1 && fovY < 179 ? fovY : 45, viewportAspect(), c.znear, c.zfar);
        glMatrixMode(GL_MODELVIEW);
        cMatrix node = c.node >= 0 && size_t(c.node) < world.size() ? world[size_t(c.node)] : identityMatrix();
        cMatrix toWorld = multiply(placed, node);
        float ahead[3] = {c.position[0] + c.lookAt[0], c.position[1] + c.lookAt[1], c.position[2] + c.lookAt[2]};
        float upAt[3] = {c.position[0] + c.up[0], c.position[1] + c.up[1], c.position[2] + c.up[2]};
        float eye[3], target[3], top[3];
        transformPoint(toWorld, c.position, eye);
        transformPoint(toWorld, ahead, target);
        transformPoint(toWorld, upAt, top);
        gluLookAt(eye[0], eye[1], eye[2], target[0], target[1], target[2], top[0] - eye[0], top[1] - eye[1],
                  top[2] - eye[2]);
    }

    void scriptView()
    {
        float fov = 50, znear = 0.1f, zfar = 400;
        cCamera* c = camera->value.camera;
        if (!c) {
            // Frame the model at rest: from its front when the file has
            // cameras of its own (as before), else from a raised
            // three-quarter angle (30 degrees up, 45 round towards +x), so
            // that a flat model is never seen edge-on.
            float cx = (restBounds[0] + restBounds[3]) / 2, cy = (restBounds[1] + restBounds[4]) / 2,
                  cz = (restBounds[2] + restBounds[5]) / 2;
            float dx = restBounds[3] - restBounds[0], dy = restBounds[4] - restBounds[1],
                  dz = restBounds[5] - restBounds[2];
            float radius = std::max(0.5f * std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3f);
            float distance = radius / std::sin(float(fov * M_PI / 360)) * 1.1f;
            float way[3] = {0, 0, 1};
            if (scene->cameras.empty()) {
                float up = float(M_PI / 6), round = float(M_PI / 4);
                way[0] = std::cos(up) * std::sin(round);
                way[1] = std::sin(up);
                way[2] = std::cos(up) * std::cos(round);
            }
            glMatrixMode(GL_PROJECTION);
            gluPerspective(fov, viewportAspect(), distance / 100, distance + radius * 4);
            glMatrixMode(GL_MODELVIEW);
            gluLookAt(cx + way[0] * distance, cy + way[1] * distance, cz + way[2] * distance, cx, cy, cz, 0, 1, 0);
            return;
        }
        cLens lens = fxCameraLens(*c, name, &warned);
        fov = lens.fov;
        znear = lens.znear;
        zfar = lens.zfar;
        glMatrixMode(GL_PROJECTION);
        gluPerspective(fov, viewportAspect(), znear, zfar);
        glMatrixMode(GL_MODELVIEW);
        glRotatef(c->rot.z, 0, 0, 1);
        glRotatef(c->rot.x, 1, 0, 0);
        glRotatef(c->rot.y, 0, 1, 0);
        float view[3] = {c->lookat.x - c->pos.x, c->lookat.y - c->pos.y, c->lookat.z - c->pos.z};
        float length = std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
        if (!(length > 1e-5f) || !std::isfinite(length)) {
            glTranslatef(-c->pos.x, -c->pos.y, -c->pos.z);
            return;
        }
        // Straight up or down: +y cannot be up, take -z.
        bool vertical = std::fabs(view[1]) > 0.999f * length;
        gluLookAt(c->pos.x, c->pos.y, c->pos.z, c->lookat.x, c->lookat.y, c->lookat.z, 0, vertical ? 0 : 1,
                  vertical ? -1 : 0);
    }

    void setLights()
    {
        auto colour = [](const vec4f& v) { return std::array<GLfloat, 4>{v.x, v.y, v.z, v.w}; };
        const vec3f& l = light->value.v3;
        GLfloat direction[4] = {l.x, l.y, l.z, 0};
        auto c1 = colour(lightColor->value.v4), a = colour(ambient->value.v4);
        GLfloat none[4] = {0, 0, 0, 1};
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, c1.data());
        glLightfv(GL_LIGHT0, GL_SPECULAR, none);
        glLightfv(GL_LIGHT0, GL_AMBIENT, none);
        const vec3f& l2 = light2->value.v3;
        if (l2.x != 0 || l2.y != 0 || l2.z != 0) {
            GLfloat direction2[4] = {l2.x, l2.y, l2.z, 0};
            auto c2 = colour(light2Color->value.v4);
            glEnable(GL_LIGHT1);
            glLightfv(GL_LIGHT1, GL_POSITION, direction2);
            glLightfv(GL_LIGHT1, GL_DIFFUSE, c2.data());
            glLightfv(GL_LIGHT1, GL_SPECULAR, none);
            glLightfv(GL_LIGHT1, GL_AMBIENT, none);
        } else {
            glDisable(GL_LIGHT1);
        }
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a.data());
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glEnable(GL_NORMALIZE);
        glShadeModel(GL_SMOOTH);
    }

    void drawMeshes()
    {
        const vec4f& tint = color->value.v4;
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        for (size_t n = 0; n < scene->nodes.size() && n < world.size(); ++n) {
            if (scene->nodes[n].meshes.empty())
                continue;
            glPushMatrix();
            glMultMatrixf(world[n].data());
            for (uint32_t m : scene->nodes[n].meshes) {
                const cModelMesh& mesh = scene->meshes[m];
                const cModelMaterial& material = scene->materials[mesh.material];
                cTexture* t = mesh.material < textures.size() ? textures[mesh.material] : nullptr;
                bool mapped = t && t->gl.id != 0 && !mesh.uvs.empty();
                if (mapped) {
                    t->gl.bind();
                    glEnable(GL_TEXTURE_2D);
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                    glTexCoordPointer(2, GL_FLOAT, 0, mesh.uvs.data());
                } else {
                    glDisable(GL_TEXTURE_2D);
                    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                }
                glColor4f(material.diffuse[0] * tint.x, material.diffuse[1] * tint.y, material.diffuse[2] * tint.z,
                          material.diffuse[3] * tint.w);
                // Skinned or morphing: the mesh as this pose makes it.
                bool deformed = scene->deform(m, n, world, morphs[m], deformedPositions, deformedNormals);
                glVertexPointer(3, GL_FLOAT, 0, deformed ? deformedPositions.data() : mesh.positions.data());
                glNormalPointer(GL_FLOAT, 0, deformed ? deformedNormals.data() : mesh.normals.data());
                // Lines and points have no surface to light: drawn in their colour.
                bool surface = mesh.corners == 3;
                if (!surface)
                    glDisable(GL_LIGHTING);
                GLenum mode = surface ? GL_TRIANGLES : mesh.corners == 2 ? GL_LINES : GL_POINTS;
                glDrawElements(mode, GLsizei(mesh.indices.size()), GL_UNSIGNED_INT, mesh.indices.data());
                if (!surface)
                    glEnable(GL_LIGHTING);
            }
            glPopMatrix();
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }

    std::string* file;
    cEffectParam* camera;
    cEffectParam* pos;
    cEffectParam* rotation;
    cEffectParam* spin;
    cEffectParam* scale;
    cEffectParam* color;
    cEffectParam* light;
    cEffectParam* lightColor;
    cEffectParam* light2;
    cEffectParam* light2Color;
    cEffectParam* ambient;
    cEffectParam* animation;
    cEffectParam* speed;
    cEffectParam* offset;
    cEffectParam* loop;
    cEffectParam* clearDepth;

    std::shared_ptr<cModelRead> reading;   // of loadedFile: under way or done
    bool taken = false;                    // its outcome is taken in
    std::shared_ptr<cModelRead> shown;     // the read whose scene is drawn
    const cModelScene* scene = nullptr;    // shown's
    std::vector<cTexture*> textures;   // per material; null: none
    std::vector<cMatrix> world;
    std::vector<std::vector<float>> morphs;   // per mesh, in this frame
    std::vector<float> deformedPositions, deformedNormals;
    std::array<float, 6> restBounds = {-1, -1, -1, 1, 1, 1};
    std::string loadedFile;
    bool reload = true;
    int fileCamera = -1;
    std::set<std::string> warned;   // the camera values said to be unusable
};

} // namespace

cEffect* makeModel()
{
    return new cModel;
}
