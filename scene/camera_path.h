// camera_path.h - the arithmetic of a camera path, apart from cameras, tags
// and GL: numbers in, numbers out, all in single precision.
//
// A path runs through key frames on a clock. One smootherstep curve eases
// the clock over the whole span [0, keyTimeMax]; the eased time picks a
// segment between two keys and a local parameter s in [0, 1] along it. The
// three vector channels follow a Catmull-Rom spline, the viewport the
// tension/bias Hermite form (equal to Catmull-Rom at tension 0, bias 0), the
// field of view a straight line.
#pragma once
#include "fx/resources.h"

// The four cubic Hermite weights at s: h1 (start value), h2 (end value),
// h3 (start tangent), h4 (end tangent).
struct cHermite {
    float h1, h2, h3, h4;
};
cHermite hermiteWeights(float s);

// Catmull-Rom between p1 (s = 0) and p2 (s = 1), p0 and p3 the outer
// neighbours.
vec3f catmullRom(const vec3f& p0, const vec3f& p1, const vec3f& p2, const vec3f& p3, float s);

// The tension/bias (Kochanek-Bartels without continuity) form between p1
// and p2.
vec4f tensionBias(const vec4f& p0, const vec4f& p1, const vec4f& p2, const vec4f& p3, float s, float tension,
                  float bias);

// The eased path time: span * x^3 * (x * (6x - 15) + 10) with x = time / span.
// Outside [0, span] the same polynomial applies. A span that makes the
// division meaningless (0, or infinite time over infinite span) gives NaN.
float smootherstep(float time, float span);

// The advance of the path clock by one step, with the loop handling.
struct cPathClock {
    float time;
    float direction;
};
// loopMode 1 wraps, 2 bounces and reverses the direction, anything else runs
// on. The overshoot past an end is applied once, not modulo the range.
cPathClock advanceClock(cPathClock clock, float delta, int loopMode, float loopStart, float loopEnd);

// The key that begins the segment holding eased time c among count keys
// (count >= 1): the hint when keys[hint].t < c < keys[hint + 1].t, else the
// first i with keys[i].t <= c < keys[i + 1].t, else the last key (which is
// also the answer for a NaN c). The hint is clamped into the keys first, so
// any value is safe.
int findSegment(const cCameraKey* keys, int count, int hint, float c);

// Everything one evaluation gives, for the key index k of findSegment.
struct cPathValues {
    vec3f pos, rot, lookat;
    vec4f viewport;
    float fov;
    float s;   // local parameter along the segment
};
cPathValues evaluatePath(const cCameraKey* keys, int count, int k, float c);
