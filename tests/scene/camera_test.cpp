// Cameras: key frames, the camera tag, and the path against a reference
// written here from the formulas (double precision, Catmull-Rom in its
// matrix form), not from our code's output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/camera_path.h"
#include "scene/resources.h"
#include "scene_support.h"
#include "support/tempdir.h"

namespace {

// Checks how cCamera moves along its keys, how keys are added, and how camera tags are applied.
// For the path tests, addKey gives the same key to a cCamera and a RefCamera, the test steps both
// by equal amounts, and expectMatches compares clock, eased frame and channels. Other tests
// compare with numbers worked out by hand, or run two cameras against each other. Both objects
// carry state from one update to the next, so they agree only if they get the same settings and
// the same sequence of steps. printed() catches what a callback writes to stdout, either to check
// it or to keep it out of the test output.
template <class F>
std::string printed(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// --- the reference ------------------------------------------------------------

struct RefKey {
    double t;
    double pos[3], rot[3], lookat[3], viewport[4];
    double fov;
};

// Tests set the clock, loop and speed fields directly, just as on the camera, and addKey fills
// keys and keyTimeMax. update() needs at least one key, and leaves its answers in the result
// fields.
struct RefCamera {
    // The clock is single precision, as the camera's is; the rest is double.
    float pathTime = 0, direction = 1, speed = 1;
    int loopMode = 0;
    float loopStart = 0, loopEnd = 1000;
    // Starts above zero because update() divides by it. addKey only ever raises it.
    double keyTimeMax = 0.001;
    std::vector<RefKey> keys;
    // results
    double frame = 0, pos[3] = {}, rot[3] = {}, lookat[3] = {}, viewport[4] = {}, fov = 0;

    // Gives p1 at s = 0 and p2 at s = 1; p0 and p3 only shape the curve between. At s = 0.5 it is
    // 0.5625 * (p1 + p2) - 0.0625 * (p0 + p3).
    static double spline(double p0, double p1, double p2, double p3, double s)
    {
        return 0.5 * (2 * p1 + (p2 - p0) * s + (2 * p0 - 5 * p1 + 4 * p2 - p3) * s * s +
                      (-p0 + 3 * p1 - 3 * p2 + p3) * s * s * s);
    }

    // The order matters: advance the clock, apply the loop, ease the clock into a frame, find the
    // segment for that frame, then blend the keys around it. The loop works on the raw clock, not
    // on the eased frame.
    void update(float step)
    {
        pathTime += speed * direction * step;
        // Mode 1 wraps and carries the overshoot along: with a range of 0 to 100, 100.5 becomes
        // 0.5. The correction is made once per update, and only the end that direction points to
        // is tested. Modes other than 1 and 2 let the clock run on.
        if (loopMode == 1) {
            if (direction > 0 && pathTime > loopEnd)
                pathTime = pathTime - loopEnd + loopStart;
            else if (direction < 0 && pathTime < loopStart)
                pathTime = pathTime - loopStart + loopEnd;
        } else if (loopMode == 2) {
            // The clock is mirrored at the end, so 100.5 in a range ending at 100 becomes 99.5.
            // Direction is set to -1 whatever its size was, so a direction of 3 loses its extra
            // speed at the first bounce.
            if (direction > 0 && pathTime > loopEnd) {
                direction = -1;
                pathTime = 2 * loopEnd - pathTime;
            } else if (direction < 0 && pathTime < loopStart) {
                direction = 1;
                pathTime = 2 * loopStart - pathTime;
            }
        }
        // The easing is flat at both ends and maps 0, 0.5 and 1 to themselves. There is no clamp:
        // a clock of 120 with keyTimeMax 100 gives a frame of about 110.6, and a negative clock
        // gives a negative frame.
        double x = pathTime / keyTimeMax;
        double c = keyTimeMax * (6 * std::pow(x, 5) - 15 * std::pow(x, 4) + 10 * std::pow(x, 3));
        frame = c;
        int last = int(keys.size()) - 1;
        // The last key is the answer when no interval holds the frame, which covers frames before
        // the first key as well as those after the last. Intervals include their start but not
        // their end, so two keys at the same time form an empty one that is skipped.
        int k = last;
        for (int i = 0; i < last; i++)
            if (keys[i].t <= c && c < keys[i + 1].t) {
                k = i;
                break;
            }
        // Indices beyond either end are pulled back to the nearest key, so the first and last
        // segments use their end key twice as spline neighbour.
        auto at = [&](int i) -> const RefKey& { return keys[size_t(std::max(0, std::min(i, last)))]; };
        const RefKey &a = at(k - 1), &b = at(k), &d = at(k + 1), &e = at(k + 2);
        // On the last key b and d are the same key. Using 1 avoids dividing by a zero span, and
        // the spline at 1 gives exactly d.
        double s = d.t == b.t || k == last ? 1 : (c - b.t) / (d.t - b.t);
        for (int i = 0; i < 3; i++) {
            pos[i] = spline(a.pos[i], b.pos[i], d.pos[i], e.pos[i], s);
            rot[i] = spline(a.rot[i], b.rot[i], d.rot[i], e.rot[i], s);
            lookat[i] = spline(a.lookat[i], b.lookat[i], d.lookat[i], e.lookat[i], s);
        }
        for (int i = 0; i < 4; i++)
            viewport[i] = spline(a.viewport[i], b.viewport[i], d.viewport[i], e.viewport[i], s);
        // The field of view is blended linearly, unlike the other channels, so it never overshoots
        // between two keys.
        fov = b.fov + (d.fov - b.fov) * s;
    }
};

// Gives both the camera (through key tags) and the reference the same key.
void addKey(cCamera* camera, RefCamera* ref, const RefKey& k)
{
    char text[5][128];
    // Nine significant digits are enough to carry any float through text and back, so the tag text
    // costs no precision the camera could hold.
    std::snprintf(text[0], sizeof text[0], "%.9g", k.t);
    std::snprintf(text[1], sizeof text[1], "%.9g,%.9g,%.9g", k.pos[0], k.pos[1], k.pos[2]);
    std::snprintf(text[2], sizeof text[2], "%.9g,%.9g,%.9g", k.rot[0], k.rot[1], k.rot[2]);
    std::snprintf(text[3], sizeof text[3], "%.9g,%.9g,%.9g", k.lookat[0], k.lookat[1], k.lookat[2]);
    std::snprintf(text[4], sizeof text[4], "%.9g,%.9g,%.9g,%.9g", k.viewport[0], k.viewport[1], k.viewport[2],
                  k.viewport[3]);
    char fov[32];
    std::snprintf(fov, sizeof fov, "%.9g", k.fov);
    auto tag = makeTag("key", {{"t", text[0]}, {"pos", text[1]}, {"rot", text[2]}, {"lookat", text[3]},
                               {"viewport", text[4]}, {"fov", fov}});
    // An ASSERT inside a lambda leaves only the lambda. A refused key is therefore reported as a
    // failure, but the reference still receives it.
    printed([&] { ASSERT_EQ(camera->addKey(tag.get()), 0); });
    ref->keys.push_back(k);
    // The time is rounded to float first, so the reference scales by a single-precision maximum. A
    // key at time 0 leaves the initial 0.001 in place.
    ref->keyTimeMax = std::max(ref->keyTimeMax, double(float(k.t)));
}

// A key whose channels all differ, derived from one number.
RefKey keyAt(double t, double v)
{
    // For v = 10 this gives pos (10, -20, 2), lookat x -10, viewport x 0.1 and fov 41. Mixing up
    // two channels would show as a wrong number.
    return {t,
            {v, -2 * v, v * v / 50},
            {v / 3, 10 - v, 1},
            {-v, v / 7, 2 * v},
            {v / 100, 0.5 - v / 400, 1 + v / 200, 0.75},
            40 + v / 10};
}

void expectMatches(const cCamera& camera, const RefCamera& ref, const char* when)
{
    SCOPED_TRACE(when);
    // The tolerance is relative for values above 1 and absolute below: 0.009 around 90, but 0.0001
    // around 0.5. That leaves room for single precision against double.
    auto near = [](double want, float got) {
        EXPECT_NEAR(got, want, 1e-4 * std::max(1.0, std::fabs(want)));
    };
    near(ref.pathTime, camera.pathTime);
    near(ref.frame, camera.frame);
    // Direction is copied or set to 1 or -1, never accumulated, so it must match exactly.
    EXPECT_EQ(camera.direction, ref.direction);
    // Walking on from x relies on the vector types keeping their components as consecutive floats.
    const float* pos = &camera.pos.x;
    const float* rot = &camera.rot.x;
    const float* lookat = &camera.lookat.x;
    const float* viewport = &camera.viewport.x;
    for (int i = 0; i < 3; i++) {
        near(ref.pos[i], pos[i]);
        near(ref.rot[i], rot[i]);
        near(ref.lookat[i], lookat[i]);
    }
    for (int i = 0; i < 4; i++)
        near(ref.viewport[i], viewport[i]);
    near(ref.fov, camera.fov);
}

// --- paths ------------------------------------------------------------------

TEST(CameraPath, TwoKeysEaseAlongTheSpline)
{
    cCamera camera;
    RefCamera ref;
    addKey(&camera, &ref, keyAt(0, 10));
    addKey(&camera, &ref, keyAt(100, 90));
    EXPECT_FLOAT_EQ(camera.keyTimeMax, 100);
    for (int frame = 1; frame <= 50; frame++) {
        camera.update(1);
        ref.update(1);
        if (frame == 25) {
            expectMatches(camera, ref, "after 25 updates");
            // The clock is a quarter of the way: 6/1024 - 15/256 + 10/64 = 0.103515625, times 100.
            EXPECT_NEAR(camera.frame, 10.3515625, 1e-4);   // eased, not 25
        }
    }
    expectMatches(camera, ref, "after 50 updates");
    EXPECT_FLOAT_EQ(camera.frame, 50);
    // Halfway in time is halfway between the two keys.
    EXPECT_NEAR(camera.pos.x, 50, 1e-4);
    // The two keys have fov 41 and 49, and the eased position is exactly one half.
    EXPECT_NEAR(camera.fov, 45, 1e-4);
    // The clock ends at 120, past the last key at 100, so both must hold that key instead of
    // following the spline further.
    for (int frame = 51; frame <= 120; frame++) {
        camera.update(1);
        ref.update(1);
    }
    expectMatches(camera, ref, "past the last key");
    EXPECT_EQ(camera.pos.x, 90);   // the last key exactly
}

TEST(CameraPath, ManyKeysLoopsAndDirectionsFollowTheReference)
{
    // Speed, direction and step multiply into the clock's advance. The rows vary them separately,
    // because only direction decides which loop end is tested: a negative step with direction 1
    // moves backwards without ever bouncing at the start.
    struct {
        const char* what;
        int loopMode;
        double loopStart, loopEnd, direction, speed, step;
        int updates;
    } cases[] = {
        {"no loop", 0, 0, 1000, 1, 1, 1.6, 400},
        {"no loop, faster", 0, 0, 1000, 1, 2.5, 1, 200},
        {"wrap", 1, 20, 180, 1, 1, 1.7, 500},
        {"wrap backwards", 1, 20, 180, -1, 1, 1.3, 500},
        {"ping-pong", 2, 10, 190, 1, 1, 2.1, 600},
        {"ping-pong, direction 3", 2, 10, 190, 3, 1, 1, 300},
        {"ping-pong, negative playback step", 2, 10, 190, 1, 1, -1.5, 300},
        {"backwards without loop", 0, 0, 1000, -1, 1, 1, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cCamera camera;
        RefCamera ref;
        // Keys stand at 0, 40, up to 200, with values 0, 36, 72, 9, 45 and 81. The path turns back
        // on itself, so a wrong neighbour key changes the result.
        for (int i = 0; i < 6; i++)
            addKey(&camera, &ref, keyAt(i * 40, (i * 37) % 11 * 9.0));
        camera.loopMode = ref.loopMode = c.loopMode;
        camera.loopStart = ref.loopStart = float(c.loopStart);
        camera.loopEnd = ref.loopEnd = float(c.loopEnd);
        camera.direction = ref.direction = float(c.direction);
        camera.speed = ref.speed = float(c.speed);
        for (int i = 0; i < c.updates; i++) {
            camera.update(float(c.step));
            ref.update(float(c.step));
            // The clock is checked after every update and stops the test at the first drift, since
            // all later comparisons would only repeat that error. The channels are compared on
            // every seventh update.
            ASSERT_NEAR(camera.pathTime, ref.pathTime, 1e-3) << "update " << i;
            if (i % 7 == 0)
                expectMatches(camera, ref, ("update " + std::to_string(i)).c_str());
        }
    }
}

TEST(CameraPath, LoopEndsAsTheFormulasGive)
{
    // The expected values come straight from the loop rules with a range of 0 to 100. Direction 3
    // goes from 99.5 to 102.5, which mirrors to 97.5. The overshoot row goes from 50 to 350, and
    // taking off one length of 100 leaves 250, still beyond the end.
    struct {
        const char* what;
        int loopMode;
        float pathTime, direction, step;
        float wantTime, wantDirection;
    } cases[] = {
        {"wrap forwards", 1, 99.5f, 1, 1, 0.5f, 1},
        {"wrap backwards", 1, 0.5f, -1, 1, 99.5f, -1},
        {"ping-pong at the end", 2, 99.5f, 1, 1, 99.5f, -1},
        {"ping-pong at the start", 2, 0.5f, -1, 1, 0.5f, 1},
        {"direction 3 bounces to -1", 2, 99.5f, 3, 1, 97.5f, -1},
        {"overshoot applied once", 1, 50, 1, 300, 250, 1},
        {"no loop runs on", 0, 99.5f, 1, 1, 100.5f, 1},
        {"other modes run on", 7, 99.5f, 1, 1, 100.5f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cCamera camera;
        // A camera without keys does not advance its clock, so one default key is needed before
        // update() has anything to show.
        camera.addKey(nullptr);
        camera.loopMode = c.loopMode;
        camera.loopStart = 0;
        camera.loopEnd = 100;
        camera.pathTime = c.pathTime;
        camera.direction = c.direction;
        camera.update(c.step);
        EXPECT_FLOAT_EQ(camera.pathTime, c.wantTime);
        EXPECT_EQ(camera.direction, c.wantDirection);
    }
}

TEST(CameraPath, HoldsAnEndKeyOutsideTheKeys)
{
    // One key: every channel is that key's.
    cCamera one;
    RefCamera ref;
    addKey(&one, &ref, keyAt(0, 33));
    one.update(1);
    ref.update(1);
    expectMatches(one, ref, "one key");
    // keyAt(0, 33) has pos.y = -2 * 33 and fov = 40 + 3.3. With a single key all spline points are
    // equal, so nothing is blended and exact comparison is fair.
    EXPECT_EQ(one.pos.y, -66);
    EXPECT_EQ(one.fov, float(40 + 3.3));

    // Default times 0, 1, 2 with keyTimeMax 0.001: the last key at once.
    cCamera defaults;
    // These tags carry no "t", so the keys take default times, and such times do not raise
    // keyTimeMax.
    for (float x : {1.0f, 2.0f, 3.0f}) {
        std::string pos = std::to_string(x) + ",0,0";
        auto tag = makeTag("key", {{"pos", pos.c_str()}});
        defaults.addKey(tag.get());
    }
    EXPECT_FLOAT_EQ(defaults.keyTimeMax, 0.001f);
    // A clock of 1 is 1000 times keyTimeMax, and the easing turns that into a frame of about 6e12,
    // far beyond the last key's time of 2.
    defaults.update(1);
    EXPECT_EQ(defaults.pos.x, 3);
    EXPECT_EQ(defaults.segment, 2);

    // Backwards without a loop: below 0 the eased time is negative and the
    // camera shows the last key.
    cCamera back;
    // addKey writes to its reference without a null check, so one must be passed even though
    // nothing is compared with it.
    RefCamera unused;
    addKey(&back, &unused, keyAt(0, 0));
    addKey(&back, &unused, keyAt(100, 80));
    back.direction = -1;
    // The clock becomes -1, one hundredth of the span, and the eased frame about -0.001. No
    // interval contains it, so the search falls back to the last key.
    back.update(1);
    EXPECT_LT(back.pathTime, 0);
    EXPECT_LT(back.frame, 0);
    EXPECT_EQ(back.pos.x, 80);
}

TEST(CameraPath, KeysAddedLaterRescaleTheEasing)
{
    cCamera camera;
    RefCamera ref;
    addKey(&camera, &ref, keyAt(0, 0));
    addKey(&camera, &ref, keyAt(100, 50));
    for (int i = 0; i < 50; i++) {
        camera.update(1);
        ref.update(1);
    }
    expectMatches(camera, ref, "before");
    addKey(&camera, &ref, keyAt(400, 10));
    EXPECT_FLOAT_EQ(camera.keyTimeMax, 400);
    // The clock goes on to 51, but it is now measured against 400 instead of 100. The eased frame
    // drops from 50 to about 6.8, so the camera jumps back along the path.
    camera.update(1);
    ref.update(1);
    expectMatches(camera, ref, "after the new key");
    EXPECT_LT(camera.frame, 10);   // the same clock is now early on a longer path
}

TEST(CameraPath, RememberedSegmentAndFullSearchAgree)
{
    // Both cameras get identical keys and steps. One starts each search from the segment it found
    // before, the other has that memory spoiled before every update.
    cCamera kept, searched;
    for (cCamera* camera : {&kept, &searched}) {
        for (int i = 0; i < 64; i++) {
            // Times run 0, 8, 16, 21, 29 and so on up to 441. The uneven gaps keep the segments
            // from lining up with the steps.
            std::string t = std::to_string(i * 7 + (i % 3));
            std::string pos = std::to_string(i % 5) + "," + std::to_string(i * i % 13) + ",1";
            auto tag = makeTag("key", {{"t", t.c_str()}, {"pos", pos.c_str()}, {"fov", "50"}});
            printed([&] { camera->addKey(tag.get()); });
        }
        // The range reaches past the keys on both sides, below 0 and above 441, so the ping-pong
        // also leaves and re-enters the path. 3000 steps of 0.83 cover the range about five times,
        // in both directions.
        camera->loopMode = 2;
        camera->loopStart = -20;
        camera->loopEnd = 470;
    }
    for (int i = 0; i < 3000; i++) {
        searched.segment = searched.keyCount - 1;   // never kept: always the full search
        kept.update(0.83f);
        searched.update(0.83f);
        // Remembering a segment may only save searching. Values are compared exactly because the
        // same segment and clock must lead to the same arithmetic.
        ASSERT_EQ(kept.segment, searched.segment) << i;
        ASSERT_EQ(kept.pos.x, searched.pos.x) << i;
        ASSERT_EQ(kept.pos.y, searched.pos.y) << i;
        ASSERT_EQ(kept.viewport.z, searched.viewport.z) << i;
    }
}

TEST(CameraPath, ZNearAndZFarStayAndTagValuesAreOverwritten)
{
    cResources resources;
    auto tag = makeTag("camera", {{"name", "c"}, {"znear", "2"}, {"zfar", "90"}, {"pos", "5,5,5"}, {"fov", "70"}});
    cameraTag(&resources, tag.get());
    cCamera* camera = resources.getCamera("c");
    camera->update(1);   // no keys: nothing moves
    EXPECT_EQ(camera->pos.x, 5);
    EXPECT_EQ(camera->pathTime, 0);
    // A null tag adds a key with default values. From then on update() writes the key channels, so
    // the tag's pos of 5 becomes 0 and its fov of 70 becomes 50, while znear and zfar belong to no
    // key and stay.
    camera->addKey(nullptr);
    for (int i = 0; i < 3; i++)
        camera->update(1);
    EXPECT_EQ(camera->pos.x, 0);
    EXPECT_EQ(camera->fov, 50);
    EXPECT_EQ(camera->znear, 2);
    EXPECT_EQ(camera->zfar, 90);
}

TEST(CameraPath, HostileNumbersKeepTheCameraOnAKey)
{
    // Each row damages one or more fields of a camera that is otherwise ready to run. Whatever the
    // numbers are, the segment must stay a valid index and the clock and channels must stay
    // finite.
    struct {
        const char* what;
        void (*spoil)(cCamera*);
    } cases[] = {
        {"speed NaN", [](cCamera* c) { c->speed = std::numeric_limits<float>::quiet_NaN(); }},
        {"speed infinite", [](cCamera* c) { c->speed = std::numeric_limits<float>::infinity(); }},
        {"speed huge", [](cCamera* c) { c->speed = 3e38f; }},
        {"direction NaN", [](cCamera* c) { c->direction = std::numeric_limits<float>::quiet_NaN(); }},
        {"direction 0", [](cCamera* c) { c->direction = 0; }},
        {"wrap to infinite start", [](cCamera* c) { c->loopMode = 1; c->loopEnd = 5; c->loopStart = -std::numeric_limits<float>::infinity(); }},
        {"wrap with NaN end", [](cCamera* c) { c->loopMode = 1; c->loopEnd = std::numeric_limits<float>::quiet_NaN(); }},
        {"ping-pong in a huge range", [](cCamera* c) { c->loopMode = 2; c->loopStart = -3e38f; c->loopEnd = 3e38f; c->speed = 1e38f; }},
        {"ping-pong with infinite end", [](cCamera* c) { c->loopMode = 2; c->loopEnd = std::numeric_limits<float>::infinity(); c->speed = 1e38f; }},
        {"key time infinite", [](cCamera* c) { c->keys[2].t = std::numeric_limits<float>::infinity(); c->keyTimeMax = c->keys[2].t; }},
        {"key time NaN", [](cCamera* c) { c->keys[1].t = std::numeric_limits<float>::quiet_NaN(); }},
        {"key times huge", [](cCamera* c) { c->keys[0].t = -3e38f; c->keys[2].t = 3e38f; c->keyTimeMax = 3e38f; }},
        {"span 0", [](cCamera* c) { c->keyTimeMax = 0; }},
        {"segment out of range", [](cCamera* c) { c->segment = 1000000; }},
        {"segment negative", [](cCamera* c) { c->segment = -7; }},
        {"key count past the array", [](cCamera* c) { c->keyCount = 100000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cCamera camera;
        // The whole array is filled, so any index inside it names a key with real values, even in
        // the row where keyCount claims more keys than there is room for.
        for (int i = 0; i < CAMERA_KEYS_MAX; i++) {
            std::string t = std::to_string(i * 10);
            std::string pos = std::to_string(i) + ",1,2";
            auto tag = makeTag("key", {{"t", t.c_str()}, {"pos", pos.c_str()}});
            camera.addKey(tag.get());
        }
        // Only the first three keys hold the path; the others repeat the last.
        camera.keyTimeMax = 20;
        // Copies of key 2 have pos.x = 2, so a segment picked among them still shows a position on
        // the short path.
        for (int i = 3; i < CAMERA_KEYS_MAX; i++)
            camera.keys[i] = camera.keys[2];
        // The damage comes last, because adding keys or setting keyTimeMax afterwards would
        // overwrite some of it.
        c.spoil(&camera);
        for (int i = 0; i < 50; i++) {
            // Every third update, starting with the first, takes a step close to the largest
            // float. Adding two such steps would overflow to infinity, while the ordinary steps
            // between show whether the camera recovers.
            camera.update(i % 3 ? 1.0f : 3e38f);
            ASSERT_GE(camera.segment, 0);
            ASSERT_LT(camera.segment, CAMERA_KEYS_MAX);
            ASSERT_TRUE(std::isfinite(camera.pathTime));
            for (float v : {camera.pos.x, camera.pos.y, camera.pos.z, camera.viewport.x, camera.viewport.w,
                            camera.fov})
                ASSERT_TRUE(std::isfinite(v)) << "update " << i;
            // The first three keys have pos.x 0, 1 and 2, and the bounds leave one unit on either
            // side.
            ASSERT_GE(camera.pos.x, -1);   // on the path through keys 0..2 (overshoot of the spline included)
            ASSERT_LE(camera.pos.x, 3);
        }
    }
}

// --- pure pieces --------------------------------------------------------------

TEST(CameraPath, TensionBiasAtZeroIsCatmullRom)
{
    // The fourth component is 3 in all four points, so the blend must also keep a constant channel
    // constant.
    vec4f p[4] = {{0, 1, 2, 3}, {4, -1, 0.5f, 3}, {8, 2, 1, 3}, {9, 9, -3, 3}};
    for (float s : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
        // With tension and bias at 0 each tangent is the average of the two neighbouring
        // differences, (p2 - p0) / 2 at p1, which is the Catmull-Rom slope.
        vec4f a = tensionBias(p[0], p[1], p[2], p[3], s, 0, 0);
        const float* got = &a.x;
        for (int i = 0; i < 4; i++) {
            // Picks component i of point k by stepping on from x, so the scalar reference can be
            // run on each component in turn.
            auto comp = [&](int k) { return double((&p[k].x)[i]); };
            EXPECT_NEAR(got[i], RefCamera::spline(comp(0), comp(1), comp(2), comp(3), s), 1e-5) << s << " " << i;
        }
    }
    // Tension 1 flattens both tangents: a plain cubic ease from p1 to p2.
    vec4f flat = tensionBias(p[0], p[1], p[2], p[3], 0.5f, 1, 0);
    // With no tangents the halfway point is the mean of p1.x = 4 and p2.x = 8.
    EXPECT_FLOAT_EQ(flat.x, 6);
    // Bias 1 takes the tangents from the incoming side only.
    vec4f biased = tensionBias(p[0], p[1], p[2], p[3], 0.5f, 0, 1);
    double t1 = 4, t2 = 4, s = 0.5;   // (p1 - p0).x and (p2 - p1).x
    // These are the cubic Hermite weights: h1 and h2 for the two points, h3 and h4 for their
    // tangents. At s = 0.5 they are 0.5, 0.5, 0.125 and -0.125.
    double h1 = 2 * s * s * s - 3 * s * s + 1, h2 = 3 * s * s - 2 * s * s * s, h3 = s * s * s - 2 * s * s + s,
           h4 = s * s * s - s * s;
    EXPECT_NEAR(biased.x, h1 * 4 + h2 * 8 + h3 * t1 + h4 * t2, 1e-5);
}

// --- keys ---------------------------------------------------------------------

TEST(CameraKeys, DefaultsCopiesAndKeyTimeMax)
{
    cCamera camera;
    // Set before the first key is added, because that key has no predecessor and takes its lookat
    // from the camera itself.
    camera.lookat = {7, 8, 9};
    printed([&] {
        camera.addKey(makeTag("key", {}).get());
        camera.addKey(makeTag("KEY", {{"POS", "1,2,3"}, {"Rot", "4,5,6"}, {"viewport", "0.5,0.5,0.25,0.25"}}).get());
        camera.addKey(makeTag("key", {{"lookat", "1,1"}}).get());   // fewer numbers: the rest are 0
    });
    ASSERT_EQ(camera.keyCount, 3);
    const cCameraKey& first = camera.keys[0];
    EXPECT_EQ(first.t, 0);
    EXPECT_EQ(first.fov, 50);
    EXPECT_EQ(first.pos.x, 0);
    EXPECT_EQ(first.viewport.z, 1);
    EXPECT_EQ(first.lookat.y, 8);   // the camera's lookat
    // A key without "t" comes one unit after the key before it; the first one starts at 0.
    EXPECT_EQ(camera.keys[1].t, 1);
    EXPECT_EQ(camera.keys[1].pos.z, 3);
    EXPECT_EQ(camera.keys[1].lookat.z, 9);   // copied from the previous key
    EXPECT_EQ(camera.keys[2].t, 2);
    EXPECT_EQ(camera.keys[2].rot.y, 5);
    EXPECT_EQ(camera.keys[2].viewport.x, 0.5f);
    EXPECT_EQ(camera.keys[2].lookat.x, 1);
    EXPECT_EQ(camera.keys[2].lookat.z, 0);
    EXPECT_FLOAT_EQ(camera.keyTimeMax, 0.001f);   // default times do not raise it

    // The times are deliberately out of order: keyTimeMax must be the largest time, 500, and not
    // that of the latest key.
    for (const char* t : {"100", "500", "300"})
        camera.addKey(makeTag("key", {{"t", t}}).get());
    EXPECT_FLOAT_EQ(camera.keyTimeMax, 500);
    EXPECT_EQ(camera.keys[5].t, 300);
    camera.addKey(makeTag("key", {}).get());
    // One more than the previous key's 300, not one more than the maximum of 500.
    EXPECT_EQ(camera.keys[6].t, 301);
    EXPECT_FLOAT_EQ(camera.keyTimeMax, 500);

    // A param given twice: the later one wins.
    camera.addKey(makeTag("key", {{"t", "900"}, {"t", "700"}}).get());
    EXPECT_EQ(camera.keys[7].t, 700);
    // Both values pass through in turn, so 900 raises the maximum before 700 replaces the key's
    // time. The maximum is never lowered again.
    EXPECT_FLOAT_EQ(camera.keyTimeMax, 900);
}

TEST(CameraKeys, FovIsPrintedAndOnlyFovChanges)
{
    cCamera camera;
    camera.addKey(makeTag("key", {{"pos", "1,2,3"}, {"viewport", "0,0,0.5,0.5"}}).get());
    // This key names nothing but fov, so pos and viewport must come over from the key before it.
    std::string out = printed([&] { camera.addKey(makeTag("key", {{"fov", "60"}}).get()); });
    EXPECT_EQ(out, "## add key FOV 60.000000\n");
    EXPECT_EQ(camera.keys[1].fov, 60);
    EXPECT_EQ(camera.keys[1].pos.y, 2);
    EXPECT_EQ(camera.keys[1].viewport.z, 0.5f);
}

TEST(CameraKeys, TheSixtyFifthKeyIsRefused)
{
    cTempDir dir;
    cLogCapture log;
    cCamera camera;
    camera.fullName = "crane";
    for (int i = 0; i < CAMERA_KEYS_MAX; i++)
        ASSERT_EQ(camera.addKey(makeTag("key", {}).get()), 0);
    // The large time is a probe: had the refused key been read before the room check, keyTimeMax
    // would have risen to 9999 instead of staying at 0.001.
    EXPECT_EQ(camera.addKey(makeTag("key", {{"t", "9999"}}).get()), -1);
    EXPECT_EQ(camera.keyCount, CAMERA_KEYS_MAX);
    EXPECT_EQ(camera.keys[63].t, 63);
    EXPECT_FLOAT_EQ(camera.keyTimeMax, 0.001f);
    EXPECT_NE(log.text().find("ERROR: camera [crane] has room for 64 keys, key ignored"), std::string::npos);
}

// --- the camera tag -------------------------------------------------------------

TEST(CameraTag, ModesAndParams)
{
    cTempDir dir;
    cLogCapture log;
    cResources resources;

    // Only name and fov: made through the lookup.
    EXPECT_EQ(cameraTag(&resources, makeTag("camera", {{"name", "main"}, {"fov", "70"}}).get()), 0);
    ASSERT_EQ(resources.cameras.size(), 1u);
    // The list holds pointers, so this one stays usable when later tags add cameras and the vector
    // grows.
    cCamera* first = resources.cameras[0];
    EXPECT_EQ(first->fov, 70);

    // Every param of the table, names in any case, in document order.
    auto all = makeTag("camera", {{"NAME", "Main"}, {"viewport", "0.1,0.2,0.3,0.4"}, {"pos", "1,2,3"},
                                  {"rot", "4,5,6"}, {"LookAt", "7,8,9"}, {"fov", "30"}, {"znear", "0.5"},
                                  {"zfar", "800"}, {"speed", "2"}, {"loopstart", "10"}, {"LOOPEND", "20"},
                                  {"loopMode", "2"}, {"frame", "12"}, {"direction", "-1"}, {"fov", "35"},
                                  {"pathtime", "99"}, {"segment", "3"}});
    EXPECT_EQ(cameraTag(&resources, all.get()), 0);
    // "Main" found the camera named "main", so the lookup ignores case and no second camera was
    // made.
    EXPECT_EQ(resources.cameras.size(), 1u);
    EXPECT_EQ(first->viewport.w, 0.4f);
    EXPECT_EQ(first->pos.z, 3);
    EXPECT_EQ(first->rot.x, 4);
    EXPECT_EQ(first->lookat.y, 8);
    EXPECT_EQ(first->fov, 35);   // given twice: the later wins
    EXPECT_EQ(first->znear, 0.5f);
    EXPECT_EQ(first->zfar, 800);
    EXPECT_EQ(first->speed, 2);
    EXPECT_EQ(first->loopStart, 10);
    EXPECT_EQ(first->loopEnd, 20);
    EXPECT_EQ(first->loopMode, 2);
    EXPECT_EQ(first->frame, 12);
    EXPECT_EQ(first->direction, -1);
    EXPECT_EQ(first->pathTime, 0);   // no param sets it
    EXPECT_EQ(first->segment, 0);

    // "create" with a name in use: a second camera with initial values; the
    // params go to the first.
    EXPECT_EQ(cameraTag(&resources, makeTag("camera", {{"mode", "Create"}, {"name", "MAIN"}, {"fov", "90"}}).get()), 0);
    // "create" adds a camera without looking for the name first. The params are then applied
    // through a lookup by name, which finds the older camera, so the new one keeps its initial fov
    // of 50.
    ASSERT_EQ(resources.cameras.size(), 2u);
    EXPECT_EQ(first->fov, 90);
    EXPECT_EQ(resources.cameras[1]->fov, 50);
    EXPECT_STREQ(resources.cameras[1]->name, "MAIN");

    // "keyframe": key children in any case, others ignored; then the params.
    auto frames = makeTag("camera", {{"mode", "KEYFRAME"}, {"name", "dolly"}, {"zfar", "50"}});
    addChild(frames.get(), "key", {{"t", "0"}});
    addChild(frames.get(), "KEY", {{"t", "100"}, {"pos", "10,0,0"}});
    // The name must match as a whole. Were "keys" accepted, there would be four keys and
    // keyTimeMax would be 200 instead of 150.
    addChild(frames.get(), "keys", {{"t", "200"}});
    addChild(frames.get(), "Key", {{"t", "150"}});
    printed([&] { EXPECT_EQ(cameraTag(&resources, frames.get()), 0); });
    cCamera* dolly = resources.getCamera("dolly");
    EXPECT_EQ(dolly->keyCount, 3);
    EXPECT_EQ(dolly->keys[2].t, 150);
    EXPECT_FLOAT_EQ(dolly->keyTimeMax, 150);
    EXPECT_EQ(dolly->zfar, 50);
    // A later "keyframe" tag adds to the same camera.
    auto more = makeTag("camera", {{"mode", "keyframe"}, {"name", "Dolly"}});
    addChild(more.get(), "key", {{"t", "300"}});
    EXPECT_EQ(cameraTag(&resources, more.get()), 0);
    EXPECT_EQ(dolly->keyCount, 4);
    // The three are "main", its namesake "MAIN" and "dolly"; the second keyframe tag found "dolly"
    // under "Dolly".
    EXPECT_EQ(resources.cameras.size(), 3u);

    // Without a name: no mode does nothing; "create" and "keyframe" are refused.
    size_t before = resources.cameras.size();
    EXPECT_EQ(cameraTag(&resources, makeTag("camera", {{"fov", "20"}}).get()), 0);
    EXPECT_EQ(cameraTag(&resources, makeTag("camera", {{"mode", "create"}, {"fov", "20"}}).get()), -1);
    auto nameless = makeTag("camera", {{"mode", "keyframe"}});
    addChild(nameless.get(), "key", {});
    EXPECT_EQ(cameraTag(&resources, nameless.get()), -1);
    // An unchanged count shows that none of the three nameless tags left a camera behind, not even
    // the one that had a key child to store.
    EXPECT_EQ(resources.cameras.size(), before);
    std::string text = log.text();
    EXPECT_NE(text.find("ERROR: camera tag in mode \"create\" without a name, ignored"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR: camera tag in mode \"keyframe\" without a name, ignored"), std::string::npos) << text;

    // An unknown mode still applies the params by name.
    EXPECT_EQ(cameraTag(&resources, makeTag("camera", {{"mode", "orbit"}, {"name", "dolly"}, {"speed", "4"}}).get()), 0);
    EXPECT_EQ(dolly->speed, 4);
}

TEST(CameraTag, VectorsWithFewerNumbersSetTheRestToZero)
{
    cResources resources;
    cCamera* camera = resources.getCamera("v");
    // The nines make the zeros below meaningful: a component that was merely left alone would
    // still read 9.
    camera->pos = {9, 9, 9};
    camera->viewport = {9, 9, 9, 9};
    // The space before the comma ends the list after the first number, so pos reads as 1 alone and
    // the 2 and 3 are not used.
    cameraTag(&resources, makeTag("camera", {{"name", "v"}, {"pos", "1 ,2,3"}, {"viewport", "0.5,0.5"}}).get());
    EXPECT_EQ(camera->pos.x, 1);
    EXPECT_EQ(camera->pos.y, 0);
    EXPECT_EQ(camera->pos.z, 0);
    EXPECT_EQ(camera->viewport.y, 0.5f);
    EXPECT_EQ(camera->viewport.z, 0);
    EXPECT_EQ(camera->viewport.w, 0);
    // The same rule as the tag lookups.
    auto tag = makeTag("camera", {{"pos", "1 ,2,3"}});
    vec3f looked = {9, 9, 9};
    tag->getVec3("pos", &looked);
    EXPECT_EQ(looked.y, camera->pos.y);
}

} // namespace
