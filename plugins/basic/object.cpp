// "object": a lit, shaded torus knot seen through a named camera.
//
// The camera (`camera`, found or made by the host) gives the projection
// (fov in degrees over the viewport's height, znear, zfar), the view and the
// effect's viewport, which follows the camera's every frame. The view looks
// from the camera's `pos` at its `lookat` (up is +y), then turns by its
// `rot` in degrees: x pitch, y yaw, z roll; when `lookat` equals `pos` the
// view only turns and moves to `pos`. Without a camera the view is a fixed
// one from (0, 0, 6) at the origin.
//
// The knot winds `p` times around its axis and `q` times through its hole;
// `color` is its material, `light` the direction the light comes from (in
// the scene), `spin` its turn in degrees per second of demo time around x,
// y and z, `pos` and `scale` its place. `texture`, when given, is mirrored
// on it as a reflection map (sphere mapping) under the lighting. With
// `cleardepth` it clears the depth buffer in its viewport first, so that it
// is not hidden by what an earlier effect left there (an inset view).
#include <GL/glu.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "basic.h"

namespace {

constexpr int TUBE_SEGMENTS = 320;
constexpr int TUBE_SIDES = 16;

struct cVertex {
    float x, y, z;
};

cVertex knotPoint(float u, int p, int q)
{
    float qu = float(q) / float(p) * u;
    float r = 2 + std::cos(qu);
    return {r * std::cos(u) * 0.5f, r * std::sin(u) * 0.5f, std::sin(qu) * 0.5f};
}

cVertex sub(cVertex a, cVertex b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
cVertex add(cVertex a, cVertex b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
cVertex scaled(cVertex a, float s) { return {a.x * s, a.y * s, a.z * s}; }
cVertex cross(cVertex a, cVertex b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
cVertex unit(cVertex a)
{
    float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0 ? scaled(a, 1 / l) : cVertex{0, 0, 1};
}

class cObject : public cBasicEffect {
public:
    cObject() : cBasicEffect("object")
    {
        camera = table.addCamera("camera",
                                 "the camera it is seen through, which also gives its viewport; none: a fixed view "
                                 "from 0,0,6");
        color = table.addVec4("color", {0.9f, 0.55f, 0.25f, 1}, 0, 1, "its material colour (0 to 1)");
        light = table.addVec3("light", {0.4f, 0.8f, 1.0f}, -1e3f, 1e3f,
                              "the direction the light comes from, in the scene");
        spin = table.addVec3("spin", {0, 30, 0}, -1e4f, 1e4f,
                             "its turn around x, y and z, in degrees per second of demo time");
        pos = table.addVec3("pos", {0, 0, 0}, -1e4f, 1e4f, "its place in the scene");
        scale = table.addFloat("scale", 1, 0.001f, 1e3f, "a factor on its size (0.001 to 1000)");
        p = table.addInt("p", 2, 1, 12, "times the knot winds around its axis (1 to 12)");
        q = table.addInt("q", 3, 1, 12, "times the knot winds through its hole (1 to 12)");
        tube = table.addFloat("tube", 0.22f, 0.01f, 1, "the tube's radius (0.01 to 1)");
        texture = table.addTexture("texture", "a picture mirrored on it as a reflection map, when given");
        clearDepth = table.addBool("cleardepth", false,
                                   "1: the depth buffer in its viewport is cleared first (an inset view)");
        state.setDepth(true, true);
        state.setCull(true);
        build();
    }

    void configured() override
    {
        if (p->value.i != builtP || q->value.i != builtQ || tube->value.f != builtTube)
            build();
    }

    void update(float) override
    {
        cCamera* c = camera->value.camera;
        if (!c)
            return;
        const vec4f& v = c->viewport;
        // The host turns these fractions into integer pixels: keep them finite and near the window.
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w)
            && std::fabs(v.x) <= 8 && std::fabs(v.y) <= 8 && std::fabs(v.z) <= 8 && std::fabs(v.w) <= 8)
            viewport = v;
    }

    void draw() override
    {
        if (clearDepth->value.b) {
            GLint v[4];
            glGetIntegerv(GL_VIEWPORT, v);
            glEnable(GL_SCISSOR_TEST);
            glScissor(v[0], v[1], v[2], v[3]);
            glDepthMask(GL_TRUE);
            glClear(GL_DEPTH_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        }
        setProjection();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        setView();

        const vec3f& l = light->value.v3;
        GLfloat direction[4] = {l.x, l.y, l.z, 0};
        GLfloat white[4] = {1, 1, 1, 1};
        GLfloat ambient[4] = {0.18f, 0.18f, 0.22f, 1};
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, white);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 48);
        glEnable(GL_NORMALIZE);
        glShadeModel(GL_SMOOTH);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);

        const vec3f& at = pos->value.v3;
        const vec3f& turn = spin->value.v3;
        float t = demoTime();
        glTranslatef(at.x, at.y, at.z);
        glRotatef(std::fmod(turn.x * t, 360.0f), 1, 0, 0);
        glRotatef(std::fmod(turn.y * t, 360.0f), 0, 1, 0);
        glRotatef(std::fmod(turn.z * t, 360.0f), 0, 0, 1);
        glScalef(scale->value.f, scale->value.f, scale->value.f);

        cTexture* map = texture->value.texture;
        bool mapped = map && map->gl.id != 0;
        if (mapped) {
            map->gl.bind();
            glEnable(GL_TEXTURE_2D);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        const vec4f& c = color->value.v4;
        glColor4f(c.x, c.y, c.z, c.w);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, vertices.data());
        glNormalPointer(GL_FLOAT, 0, normals.data());
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        if (mapped) {
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
        }
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }

private:
    // The knot's tube, its frame from the point ahead (which keeps it from
    // twisting on these curves).
    void build()
    {
        builtP = p->value.i;
        builtQ = q->value.i;
        builtTube = tube->value.f;
        vertices.clear();
        normals.clear();
        indices.clear();
        float turns = 2 * float(M_PI) * float(builtP);
        for (int i = 0; i <= TUBE_SEGMENTS; ++i) {
            float u = turns * float(i) / TUBE_SEGMENTS;
            cVertex p1 = knotPoint(u, builtP, builtQ);
            cVertex p2 = knotPoint(u + 0.01f, builtP, builtQ);
            cVertex tangent = sub(p2, p1);
            cVertex binormal = unit(cross(tangent, add(p2, p1)));
            cVertex normal = unit(cross(binormal, tangent));
            for (int j = 0; j <= TUBE_SIDES; ++j) {
                float v = 2 * float(M_PI) * float(j) / TUBE_SIDES;
                cVertex out = add(scaled(normal, -std::cos(v)), scaled(binormal, std::sin(v)));
                cVertex at = add(p1, scaled(out, builtTube));
                vertices.insert(vertices.end(), {at.x, at.y, at.z});
                normals.insert(normals.end(), {out.x, out.y, out.z});
            }
        }
        for (int i = 0; i < TUBE_SEGMENTS; ++i) {
            for (int j = 0; j < TUBE_SIDES; ++j) {
                uint32_t a = uint32_t(i * (TUBE_SIDES + 1) + j), b = a + TUBE_SIDES + 1;
                indices.insert(indices.end(), {a, b, a + 1, b, b + 1, a + 1});
            }
        }
    }

    void setProjection()
    {
        GLint v[4] = {0, 0, 1, 1};
        glGetIntegerv(GL_VIEWPORT, v);
        float aspect = v[3] > 0 ? float(v[2]) / float(v[3]) : 1.0f;
        float fov = 50, znear = 0.1f, zfar = 400;
        if (cCamera* c = camera->value.camera) {
            cLens lens = fxCameraLens(*c, name, &warned);
            fov = lens.fov;
            znear = lens.znear;
            zfar = lens.zfar;
        }
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluPerspective(fov, aspect > 0 ? aspect : 1.0f, znear, zfar);
    }

    void setView()
    {
        cCamera* c = camera->value.camera;
        if (!c) {
            gluLookAt(0, 0, 6, 0, 0, 0, 0, 1, 0);
            return;
        }
        glRotatef(c->rot.z, 0, 0, 1);
        glRotatef(c->rot.x, 1, 0, 0);
        glRotatef(c->rot.y, 0, 1, 0);
        cVertex eye{c->pos.x, c->pos.y, c->pos.z};
        cVertex view = sub(cVertex{c->lookat.x, c->lookat.y, c->lookat.z}, eye);
        float length = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
        if (!(length > 1e-5f) || !std::isfinite(length)) {
            glTranslatef(-eye.x, -eye.y, -eye.z);
            return;
        }
        // Straight up or down: +y cannot be up, take -z.
        cVertex up = std::fabs(view.y) > 0.999f * length ? cVertex{0, 0, -1} : cVertex{0, 1, 0};
        gluLookAt(eye.x, eye.y, eye.z, c->lookat.x, c->lookat.y, c->lookat.z, up.x, up.y, up.z);
    }

    cEffectParam* camera;
    cEffectParam* color;
    cEffectParam* light;
    cEffectParam* spin;
    cEffectParam* pos;
    cEffectParam* scale;
    cEffectParam* p;
    cEffectParam* q;
    cEffectParam* tube;
    cEffectParam* texture;
    cEffectParam* clearDepth;
    int builtP = 0, builtQ = 0;
    float builtTube = 0;
    std::vector<float> vertices, normals;
    std::vector<uint32_t> indices;
    std::set<std::string> warned;   // the camera values said to be unusable
};

} // namespace

cEffect* makeObject()
{
    return new cObject;
}
