// A camera's key frames and its per-frame path update. Part of the SDK
// library, as effects hold cameras; the arithmetic lives in camera_path.
#include <cstdio>
#include <strings.h>

#include "platform/log.h"
#include "scene/camera_path.h"
#include "script/param_values.h"
#include "script/script.h"

cCamera::~cCamera() = default;

int cCamera::addKey(cTag* tag)
{
    // Tested before keys is indexed; a negative count is refused too, as it would index in front
    // of the array.
    if (keyCount >= CAMERA_KEYS_MAX || keyCount < 0) {
        getLog()->print("ERROR: camera [%s] has room for %d keys, key ignored", fullName.c_str(), CAMERA_KEYS_MAX);
        return -1;
    }
    cCameraKey& key = keys[keyCount];
    if (keyCount == 0) {
        key.t = 0;
        key.pos = {0, 0, 0};
        key.rot = {0, 0, 0};
        // The first key copies the camera's lookat as it stands now. cameraTag adds keys before it
        // applies the tag's own params, so a lookat on that same tag comes too late for this key.
        key.lookat = lookat;
        key.viewport = {0, 0, 1, 1};
        key.fov = 50.0f;
    } else {
        const cCameraKey& previous = keys[keyCount - 1];
        // A later key inherits whatever its tag leaves out. After a key at t = 4, one without a t
        // lands at 5.
        key = previous;
        key.t = previous.t + 1;
    }

    if (tag) {
        for (const auto& param : tag->params) {
            const char* name = param->name;
            const char* value = param->value;
            if (strcasecmp(name, "pos") == 0) {
                key.pos = paramVec3(value);
            } else if (strcasecmp(name, "rot") == 0) {
                key.rot = paramVec3(value);
            } else if (strcasecmp(name, "lookat") == 0) {
                key.lookat = paramVec3(value);
            } else if (strcasecmp(name, "viewport") == 0) {
                key.viewport = paramVec4(value);
            } else if (strcasecmp(name, "t") == 0) {
                key.t = paramFloat(value);
                // update eases the clock over 0 to keyTimeMax, so raising it reshapes the timing
                // of the whole path, not just of the last segment.
                if (key.t > keyTimeMax)
                    keyTimeMax = key.t;
            } else if (strcasecmp(name, "fov") == 0) {
                key.fov = paramFloat(value);
                // Tests pin this line's text: tests/scene/camera_test.cpp, tests/scene/script_test.cpp.
                std::printf("## add key FOV %f\n", key.fov);
            }
        }
    }
    keyCount++;
    return 0;
}

// Moves the clock, eases it, finds the segment and overwrites the camera's values with the path's.
// Without keys nothing is touched, so values set by a tag stand.
void cCamera::update(float step)
{
    if (keyCount <= 0)
        return;
    // keyCount is a field effects can reach; never read past the array.
    int count = keyCount < CAMERA_KEYS_MAX ? keyCount : CAMERA_KEYS_MAX;

    // With loopMode 2, an end of 10 and a step of 1, a clock at 9.5 reaches 10.5, turns back to
    // 9.5 and gets direction -1.
    cPathClock clock = advanceClock({pathTime, direction}, speed * direction * step, loopMode, loopStart, loopEnd);
    pathTime = clock.time;
    direction = clock.direction;

    // Key times are compared with the eased time, not with pathTime: at 2.5 of a span of 10, c is
    // about 1.04.
    float c = smootherstep(pathTime, keyTimeMax);
    frame = c;
    segment = findSegment(keys, count, segment, c);
    cPathValues v = evaluatePath(keys, count, segment, c);
    pos = v.pos;
    rot = v.rot;
    lookat = v.lookat;
    viewport = v.viewport;
    fov = v.fov;
}
