// The command dispatcher: a tag's params as settings, the window when there
// is none, then its children as commands.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "demo/demo.h"
#include "platform/extensions.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace {

bool flag(const char* value) { return std::atoi(value) != 0; }

// Window sides the player accepts: a window of no pixels draws nothing, and
// GL cannot make a drawable past its largest viewport (16384 with Mesa).
constexpr int WINDOW_SIDE_MAX = 16384;
constexpr int LOCK_FPS_MAX = 1000;

// Stores a window side, or refuses a value outside 1..WINDOW_SIDE_MAX with a
// line naming the param; the side then keeps its value (the default unless
// the script gave a good one before).
void setSide(int32_t* side, const char* param, const char* value)
{
    int v = std::atoi(value);
    if (v < 1 || v > WINDOW_SIDE_MAX) {
        getLog()->print("ERROR demo: %s=\"%s\" is not between 1 and %d, keeping %d", param, value,
                        WINDOW_SIDE_MAX, int(*side));
        return;
    }
    *side = v;
}

// Params that act as settings. The first name that matches decides.
struct cSetting {
    const char* name;
    void (*apply)(fDemo* demo, const char* value);
};

const cSetting settingTable[] = {
    {"trigger", [](fDemo* d, const char* v) { d->key(triggerKey(v), true); }},
    {"name",
     [](fDemo* d, const char* v) {
         std::strncpy(d->settings.title, v, sizeof d->settings.title - 1);
         d->settings.title[sizeof d->settings.title - 1] = 0;
     }},
    {"width", [](fDemo* d, const char* v) { setSide(&d->settings.width, "width", v); }},
    {"height", [](fDemo* d, const char* v) { setSide(&d->settings.height, "height", v); }},
    {"bpp", [](fDemo* d, const char* v) { d->settings.bpp = std::atoi(v); }},
    {"vsync", [](fDemo* d, const char* v) { d->settings.vsync = flag(v); }},
    {"vhs", [](fDemo*, const char* v) { vhs = flag(v); }},
    {"showfps", [](fDemo*, const char* v) { showFps = flag(v); }},
    {"lockfps",
     [](fDemo*, const char* v) {
         // 0 unlocks; a negative or huge step would keep the clock from ever
         // reaching the script's end.
         int value = std::atoi(v);
         if (value < 0 || value > LOCK_FPS_MAX) {
             getLog()->print("ERROR demo: lockfps=\"%s\" is not between 0 and %d, keeping %d", v, LOCK_FPS_MAX,
                             int(lockFps));
             return;
         }
         lockFps = value;
     }},
    {"keylog", [](fDemo*, const char* v) { keyLog = flag(v); }},
    {"mouse", [](fDemo*, const char* v) { showMouse = flag(v); }},
    {"fullscreen", [](fDemo* d, const char* v) { d->settings.fullscreen = flag(v); }},
};

// Child tags that act as commands.
struct cCommand {
    const char* tag;
    int (fDemo::*run)(cTag* tag);
};

const cCommand commandTable[] = {
    {"keybank", &fDemo::keyBankTag},   {"draworder", &fDemo::drawOrderTag},
    {"add", &fDemo::addEffect},        {"texture", &fDemo::textureTag},
    {"camera", &fDemo::cameraTag},     {"surface", &fDemo::surfaceTag},
    {"event", &fDemo::eventTag},       {"loadplugin", &fDemo::loadPlugin},
    {"load", &fDemo::loadCommand},         {"run", &fDemo::runTag},
    {"exit", &fDemo::exitTag},
};

} // namespace

int triggerKey(const char* value)
{
    int c = int(int8_t(value[0]));
    // A lower-case letter, as the key log writes it, presses that letter's
    // key (whose virtual-key code is the upper-case letter): read as a code
    // of its own it would be a number-pad key.
    if (c >= 'a' && c <= 'z')
        return c - ('a' - 'A');
    // Unshifted punctuation presses its own key. Read as codes, these
    // characters are keys that give no character (or, for the backquote, the
    // number pad's 0), so a pasted key log would fire nothing or the wrong key.
    static const struct {
        char character;
        int key;
    } punctuation[] = {
        {'`', VK_OEM_3},      {'-', VK_OEM_MINUS}, {'=', VK_OEM_PLUS}, {'[', VK_OEM_4},
        {']', VK_OEM_6},      {'\\', VK_OEM_5},   {';', VK_OEM_1},    {'\'', VK_OEM_7},
        {',', VK_OEM_COMMA}, {'.', VK_OEM_PERIOD}, {'/', VK_OEM_2},
    };
    for (const auto& p : punctuation)
        if (c == p.character)
            return p.key;
    return c;
}

void fDemo::applySettings(cTag* tag)
{
    size_t paramCount = tag->params.size();
    for (size_t i = 0; i < paramCount && i < tag->params.size(); ++i) {
        const cTagParam* param = tag->params[i].get();
        for (const cSetting& setting : settingTable) {
            if (strcasecmp(param->name, setting.name) == 0) {
                setting.apply(this, param->value);
                break;
            }
        }
    }
}

int fDemo::apply(cTag* tag)
{
    if (!tag)
        return 0;
    applySettings(tag);

    if (!hdc && !hglrc && !tearingDown) {
        if (launch.width > 0 && launch.height > 0) {
            settings.width = launch.width;
            settings.height = launch.height;
        }
        if (launch.fullscreen >= 0)
            settings.fullscreen = launch.fullscreen != 0;
        fGLWindow::create(settings);
        initExtensions();
        if (wglSwapIntervalEXT)
            wglSwapIntervalEXT(settings.vsync ? 1 : 0);
        showCursor(showMouse);
        init();
    }

    size_t childCount = tag->children.size();
    for (size_t i = 0; i < childCount && i < tag->children.size() && !leaving; ++i) {
        cTag* child = tag->children[i].get();
        if (cEffect* effect = findEffect(child->name)) {
            callEffect(effect, "configure", [&] { effect->configure(child); });
            continue;
        }
        for (const cCommand& command : commandTable) {
            if (strcasecmp(child->name, command.tag) == 0) {
                (this->*command.run)(child);
                break;
            }
        }
    }
    return 0;
}

int fDemo::loadCommand(cTag* tag)
{
    loadTag(tag);
    loadEffects();
    return 0;
}

int fDemo::runTag(cTag*)
{
    if (running) {
        getLog()->print("ERROR run: the frame loop is already running");
        return -1;
    }
    if (!hwnd || tearingDown) {
        getLog()->print("ERROR run: no window to run in");
        return -1;
    }
    running = true;
    timer->start();
    if (launch.hasStart && launch.start > 0) {
        // Once per demo: a second run goes on from where the first ended.
        launch.hasStart = false;
        seekTo(launch.start);
    }
    while (!leaving && pumpMessages())
        frame();
    running = false;
    return 0;
}

int fDemo::exitTag(cTag*)
{
    // Inside a frame or a key press the rest of that work still draws: the
    // window and its context go when it is done.
    if (closeHold > 0) {
        closePending = true;
        return 0;
    }
    close();
    return 0;
}
