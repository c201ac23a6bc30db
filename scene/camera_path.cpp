// The camera path arithmetic, in single precision, in the order the sums are
// written so that results do not depend on the compiler's reassociation.
#include "scene/camera_path.h"

#include <cmath>

namespace {

int clampIndex(int i, int last)
{
    return i < 0 ? 0 : (i > last ? last : i);
}

} // namespace

cHermite hermiteWeights(float s)
{
    float s2 = s * s;
    float s3 = s2 * s;
    return {2 * s3 - 3 * s2 + 1, 3 * s2 - 2 * s3, s3 - 2 * s2 + s, s3 - s2};
}

namespace {

// One component of the Catmull-Rom form.
float catmullRom1(float p0, float p1, float p2, float p3, const cHermite& h)
{
    float t1 = (p1 - p0) / 2 + (p2 - p1) / 2;
    float t2 = (p2 - p1) / 2 + (p3 - p2) / 2;
    return h.h1 * p1 + h.h3 * t1 + h.h4 * t2 + h.h2 * p2;
}

// One component of the tension/bias form.
float tensionBias1(float p0, float p1, float p2, float p3, const cHermite& h, float tension, float bias)
{
    float t1 = (p1 - p0) * (1 + bias) * (1 - tension) / 2 + (p2 - p1) * (1 - bias) * (1 - tension) / 2;
    float t2 = (p2 - p1) * (1 + bias) * (1 - tension) / 2 + (p3 - p2) * (1 - bias) * (1 - tension) / 2;
    return h.h1 * p1 + h.h3 * t1 + h.h4 * t2 + h.h2 * p2;
}

vec3f catmullRom(const vec3f& p0, const vec3f& p1, const vec3f& p2, const vec3f& p3, const cHermite& h)
{
    return {catmullRom1(p0.x, p1.x, p2.x, p3.x, h), catmullRom1(p0.y, p1.y, p2.y, p3.y, h),
            catmullRom1(p0.z, p1.z, p2.z, p3.z, h)};
}

vec4f tensionBias(const vec4f& p0, const vec4f& p1, const vec4f& p2, const vec4f& p3, const cHermite& h,
                  float tension, float bias)
{
    return {tensionBias1(p0.x, p1.x, p2.x, p3.x, h, tension, bias),
            tensionBias1(p0.y, p1.y, p2.y, p3.y, h, tension, bias),
            tensionBias1(p0.z, p1.z, p2.z, p3.z, h, tension, bias),
            tensionBias1(p0.w, p1.w, p2.w, p3.w, h, tension, bias)};
}

} // namespace

vec3f catmullRom(const vec3f& p0, const vec3f& p1, const vec3f& p2, const vec3f& p3, float s)
{
    return catmullRom(p0, p1, p2, p3, hermiteWeights(s));
}

vec4f tensionBias(const vec4f& p0, const vec4f& p1, const vec4f& p2, const vec4f& p3, float s, float tension,
                  float bias)
{
    return tensionBias(p0, p1, p2, p3, hermiteWeights(s), tension, bias);
}

float smootherstep(float time, float span)
{
    float x = time / span;
    return span * (x * x * x) * (x * (6 * x - 15) + 10);
}

cPathClock advanceClock(cPathClock clock, float delta, int loopMode, float loopStart, float loopEnd)
{
    cPathClock next{clock.time + delta, clock.direction};
    if (loopMode == 1) {
        if (next.direction > 0 && next.time > loopEnd)
            next.time = loopStart + (next.time - loopEnd);
        else if (next.direction < 0 && next.time < loopStart)
            next.time = loopEnd - (loopStart - next.time);
    } else if (loopMode == 2) {
        if (next.direction > 0 && next.time > loopEnd) {
            next.direction = -1;
            next.time = loopEnd - (next.time - loopEnd);
        } else if (next.direction < 0 && next.time < loopStart) {
            next.direction = 1;
            next.time = loopStart + (loopStart - next.time);
        }
    }
    // A speed, direction, step or loop end of NaN or infinity would leave the
    // clock undefined for good; such a step is not taken.
    if (!std::isfinite(next.time))
        return clock;
    return next;
}

int findSegment(const cCameraKey* keys, int count, int hint, float c)
{
    if (count < 1)
        return 0;
    int last = count - 1;
    int k = clampIndex(hint, last);
    if (keys[k].t < c && c < keys[clampIndex(k + 1, last)].t)
        return k;
    for (int i = 0; i < last; i++)
        if (keys[i].t <= c && c < keys[i + 1].t)
            return i;
    return last;
}

cPathValues evaluatePath(const cCameraKey* keys, int count, int k, float c)
{
    int last = count - 1;
    int i1 = clampIndex(k, last);
    const cCameraKey& k0 = keys[clampIndex(i1 - 1, last)];
    const cCameraKey& k1 = keys[i1];
    const cCameraKey& k2 = keys[clampIndex(i1 + 1, last)];
    const cCameraKey& k3 = keys[clampIndex(i1 + 2, last)];

    float s;
    if (&k1 == &k2 || k2.t == k1.t) {
        s = 1;
    } else {
        s = 1 - (k2.t - c) / (k2.t - k1.t);
        // Within a segment s lies in [0, 1]; only key times of infinity or
        // beyond the float range can push it out (or make it NaN).
        if (!(s >= 0))
            s = 0;
        else if (s > 1)
            s = 1;
    }

    cHermite h = hermiteWeights(s);
    cPathValues v;
    v.pos = catmullRom(k0.pos, k1.pos, k2.pos, k3.pos, h);
    v.rot = catmullRom(k0.rot, k1.rot, k2.rot, k3.rot, h);
    v.lookat = catmullRom(k0.lookat, k1.lookat, k2.lookat, k3.lookat, h);
    v.viewport = tensionBias(k0.viewport, k1.viewport, k2.viewport, k3.viewport, h, 0, 0);
    v.fov = k1.fov + (k2.fov - k1.fov) * s;
    v.s = s;
    return v;
}
