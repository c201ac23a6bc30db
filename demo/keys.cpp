// Key triggers, key banks and the key log.
#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "demo/demo.h"
#include "platform/settings.h"

void fDemo::key(int virtualKey, bool down)
{
    if (down && launch.edit && launch.edit->keys && editKey(virtualKey))
        return;
    // An exit fired by a trigger closes once the press is handled.
    holdClose();
    if (down) {
        uint8_t state[256];
        getKeyboardState(state);
        uint16_t translated = 0;
        int result = toAscii(uint32_t(virtualKey), 0, state, &translated, 0);
        int c = int(int8_t(translated & 0xFF));
        // A trigger whose tag presses the very key being handled would press
        // it again from every other trigger of that key: each character
        // fires its triggers once per press, however they nest.
        bool again = result != 0 && pressing[uint8_t(c)];
        if (again && !pressAgainLogged) {
            getLog()->print("ERROR trigger: key %c pressed again by its own triggers, ignored", c);
            pressAgainLogged = true;
        }
        if (result != 0 && !(c >= 0 && c <= 32) && !again) {
            pressing[uint8_t(c)] = true;
            if (keyLog && !launch.dryRun) {
                // A key log that cannot be opened loses the line, not the press.
                if (FILE* file = std::fopen("keylog.txt", "a")) {
                    std::fprintf(file, "\t<event time=\"%.1f\" bank=\"%u\" trigger=\"%c\">\n\t</event>\n",
                                 double(frameStartTime), unsigned(keyBank), c);
                    std::fclose(file);
                }
            }
            for (uint32_t i = 0; i < eventCount; ++i) {
                cEvent* event = events[i];
                if (event && event->key == c && (event->bank == keyBank || event->bank == -1))
                    runEvent(event);
            }
            pressing[uint8_t(c)] = false;
        }
    }
    releaseClose();
    fGLApp::key(virtualKey, down);
}

int fDemo::keyBankTag(cTag* tag)
{
    // Wide arithmetic: no tag can hold enough params to overflow 64 bits.
    int64_t bank = keyBank;
    for (const auto& param : tag->params) {
        int64_t value = std::atoi(param->value);
        if (strcasecmp(param->name, "set") == 0)
            bank = value;
        else if (strcasecmp(param->name, "inc") == 0)
            bank += value;
        else if (strcasecmp(param->name, "dec") == 0)
            bank -= value;
    }
    if (bank > DEMO_KEY_BANK_MAX)
        bank = DEMO_KEY_BANK_MAX;
    if (bank < 0)
        bank = 0;
    keyBank = int32_t(bank);
    return 0;
}

namespace {

// One frame of the time controls' single steps, in seconds.
constexpr float EDIT_FRAME = 0.02f;

const char* const EDIT_BINDINGS =
    "Time controls:\n"
    "  Pause, F5        pause and resume\n"
    "  Left, Right      seek 1 s back, forward\n"
    "  Shift+Left/Right a beat back, forward (with a sync)\n"
    "  Ctrl+Left/Right  a bar back, forward (with a sync)\n"
    "  Page Up, Down    seek 10 s back, forward\n"
    "  Home             back to 0\n"
    "  F6, F7           one frame back, forward (paused)\n"
    "  F8, F9           loop in, loop out at the current time\n"
    "  F10              clear the loop\n"
    "  F11              full screen on and off\n"
    "  F1               this list\n";

} // namespace

bool fDemo::editKey(int virtualKey)
{
    cEditState& edit = *launch.edit;
    float target = -1.0f;
    switch (virtualKey) {
    case VK_PAUSE:
    case VK_F1 + 4:   // F5
        edit.paused = !edit.paused;
        return true;
    case VK_LEFT:
    case VK_RIGHT: {
        // Shift: a beat, Ctrl: a bar of the sync timebase; else a second.
        uint8_t state[256];
        getKeyboardState(state);
        int sign = virtualKey == VK_LEFT ? -1 : 1;
        bool shift = state[VK_SHIFT] & 0x80, control = state[VK_CONTROL] & 0x80;
        double row = 0, beat = 0;
        if ((shift || control) && syncPosition(&row, &beat))
            target = float(syncStep(sign, control));
        else
            target = time + float(sign);
        break;
    }
    case VK_PRIOR: target = time - 10.0f; break;
    case VK_NEXT: target = time + 10.0f; break;
    case VK_HOME: target = 0.0f; break;
    case VK_F1 + 5:   // F6
    case VK_F1 + 6:   // F7
        if (!edit.paused)
            return true;
        target = time + (virtualKey == VK_F1 + 5 ? -EDIT_FRAME : EDIT_FRAME);
        break;
    case VK_F1 + 7:   // F8
        edit.loopIn = time;
        return true;
    case VK_F1 + 8:   // F9
        edit.loopOut = time;
        return true;
    case VK_F1 + 9:   // F10
        edit.loopIn = edit.loopOut = -1.0f;
        return true;
    case VK_F1 + 10: {   // F11
        if (hwnd) {
            if (fullscreen) {
                changeDisplaySettings(hwnd, nullptr, 0);
                fullscreen = false;
            } else {
                cDisplayMode mode{};
                mode.size = 148;
                mode.pelsWidth = uint32_t(width);
                mode.pelsHeight = uint32_t(height);
                mode.bitsPerPel = uint32_t(settings.bpp);
                mode.fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
                fullscreen = changeDisplaySettings(hwnd, &mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
            }
        }
        return true;
    }
    case VK_F1:
        std::fputs(EDIT_BINDINGS, stdout);
        std::fflush(stdout);
        return true;
    default:
        return false;
    }
    if (target < 0)
        target = 0;
    // Between frames: the seek is a frame of its own, drawn and swapped.
    if (hasContext())
        seekTo(target);
    return true;
}
