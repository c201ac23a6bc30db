// The command dispatcher: a tag's params as settings, the window when there
// is none, then its children as commands.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo/demo.h"
#include "demo/vocabulary.h"
#include "platform/extensions.h"
#include "platform/log.h"
#include "platform/settings.h"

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
        for (const cSetting& setting : settingWords()) {
            if (strcasecmp(param->name, setting.word.name) == 0) {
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
    if (strcasecmp(tag->name, "demo") == 0)
        checkDemoParams(tag);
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
            configureEffect(effect, child);
            continue;
        }
        const cCommand* command = findCommand(child->name);
        if (!command) {
            std::vector<const char*> names;
            for (uint32_t e = 0; e < effectCount; ++e)
                if (effects[e])
                    names.push_back(effects[e]->name);
            reportUnknownCommand(child, names);
            continue;
        }
        checkCommand(*command, child);
        cDiagnosticScope scope(child);
        // A camera tag without a mode may bind its params to sync tracks.
        cTag* given = command->run == &fDemo::cameraTag ? bindCameraTag(child) : child;
        (this->*command->run)(given);
    }
    return 0;
}

void fDemo::configureEffect(cEffect* effect, cTag* tag)
{
    checkEffectParams(tag, declaredParams(effect), effect->name, effect->type);
    noteSubjectTag(effect, tag);
    cDiagnosticScope scope(tag, effect);
    // Params bound to sync tracks arrive as the tracks' values.
    cTag* given = bindTag(tag, effect, std::string());
    callEffect(effect, "configure", [&] { effect->configure(given); });
}

cEffectParams* fDemo::declaredParams(const cEffect* effect) const
{
    for (uint32_t i = 0; i < effectCount && effects; ++i)
        if (effects[i] == effect)
            return effectTables[i];
    return nullptr;
}

int fDemo::loadCommand(cTag* tag)
{
    loadTag(tag);
    loadEffects();
    return 0;
}

int fDemo::runTag(cTag*)
{
    if (launch.dryRun)
        return 0;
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
    if (!launch.startMusical.empty()) {
        // Once per demo, as a start in seconds.
        double seconds = 0;
        std::string error;
        if (musicalStart(launch.startMusical, &seconds, &error)) {
            launch.hasStart = true;
            launch.start = float(seconds);
        } else {
            getLog()->print("ERROR --start: %s; the demo begins at 0", error.c_str());
            std::fprintf(stderr, "tessary: --start %s\n", error.c_str());
        }
        launch.startMusical.clear();
    }
    if (launch.hasStart && launch.start > 0) {
        // Once per demo: a second run goes on from where the first ended.
        launch.hasStart = false;
        seekTo(launch.start);
    }
    if (launch.driveFrames)
        launch.driveFrames(this, launch.driveContext);
    else
        while (!leaving && pumpMessages())
            frame();
    running = false;
    return 0;
}

int fDemo::exitTag(cTag*)
{
    if (launch.dryRun)
        return 0;
    // Inside a frame or a key press the rest of that work still draws: the
    // window and its context go when it is done.
    if (closeHold > 0) {
        closePending = true;
        return 0;
    }
    close();
    return 0;
}
