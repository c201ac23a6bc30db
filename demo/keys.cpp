// Key triggers, key banks and the key log.
#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "demo/demo.h"
#include "platform/settings.h"

void fDemo::key(int virtualKey, bool down)
{
    // An exit fired by a trigger closes once the press is handled.
    holdClose();
    if (down) {
        uint8_t state[256];
        getKeyboardState(state);
        uint16_t translated = 0;
        int result = toAscii(uint32_t(virtualKey), 0, state, &translated, 0);
        int c = int(int8_t(translated & 0xFF));
        if (result != 0 && !(c >= 0 && c <= 32)) {
            if (keyLog) {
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
