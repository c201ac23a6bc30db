// The command dispatcher: a tag's params as settings, the window when there
// is none, then its children as commands.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "app/log.h"
#include "demo/demo.h"
#include "platform/settings.h"
#include "platform/extensions.h"

namespace {

bool flag(const char* value) { return std::atoi(value) != 0; }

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
    {"width", [](fDemo* d, const char* v) { d->settings.width = std::atoi(v); }},
    {"height", [](fDemo* d, const char* v) { d->settings.height = std::atoi(v); }},
    {"bpp", [](fDemo* d, const char* v) { d->settings.bpp = std::atoi(v); }},
    {"vsync", [](fDemo* d, const char* v) { d->settings.vsync = flag(v); }},
    {"vhs", [](fDemo*, const char* v) { vhs = flag(v); }},
    {"showfps", [](fDemo*, const char* v) { showFps = flag(v); }},
    {"lockfps", [](fDemo*, const char* v) { lockFps = std::atoi(v); }},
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

int fDemo::apply(cTag* tag)
{
    if (!tag)
        return 0;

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

    if (!hdc && !hglrc && !tearingDown) {
        fGLWindow::create(settings);
        initExtensions();
        if (wglSwapIntervalEXT)
            wglSwapIntervalEXT(settings.vsync ? 1 : 0);
        showCursor(showMouse);
        init();
    }

    size_t childCount = tag->children.size();
    for (size_t i = 0; i < childCount && i < tag->children.size(); ++i) {
        cTag* child = tag->children[i].get();
        if (cEffect* effect = findEffect(child->name)) {
            effect->configure(child);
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
    while (pumpMessages())
        frame();
    running = false;
    return 0;
}

int fDemo::exitTag(cTag*)
{
    close();
    return 0;
}
