// A test module whose "reporter" effect tells the findings its tags ask for
// through the host's findings channel (fx/host.h), so that the tests can see
// them printed, counted and shown by the player:
//   error="text" / warning="text"   told at the configuring tag;
//   file="x.glsl" line="N"          ... at that line of the effect's own file;
//   onload="text"                   an error told from load(), at no tag;
//   ondraw="text"                   a warning told from every draw.
// Its "silent" effect never reports, as a module older than the channel.
#include <strings.h>

#include <string>

#include "fx/effect.h"

namespace {

cEffectParam errorParam{FX_PARAM_TEXT, "error", {}};
cEffectParam warningParam{FX_PARAM_TEXT, "warning", {}};
cEffectParam fileParam{FX_PARAM_TEXT, "file", {}};
cEffectParam lineParam{FX_PARAM_INTEGER, "line", {}};
cEffectParam onloadParam{FX_PARAM_TEXT, "onload", {}};
cEffectParam ondrawParam{FX_PARAM_TEXT, "ondraw", {}};
cEffectParam* reporterList[] = {&errorParam, &warningParam, &fileParam, &lineParam, &onloadParam, &ondrawParam};

std::string text(cTag* tag, const char* name, const std::string& otherwise)
{
    const char* value = nullptr;
    tag->getString(name, &value);
    return value ? value : otherwise;
}

class cReporter : public cEffect {
public:
    cEffectParams table{"reporter", 6, reporterList};
    std::string onLoad, onDraw;

    cEffectParams* params() override { return &table; }

    void configure(cTag* tag) override
    {
        onLoad = text(tag, "onload", onLoad);
        onDraw = text(tag, "ondraw", onDraw);
        std::string file = text(tag, "file", "");
        int32_t line = 0;
        tag->getInt("line", &line);
        for (int kind : {FX_ERROR, FX_WARNING}) {
            std::string said = text(tag, kind == FX_ERROR ? "error" : "warning", "");
            if (said.empty())
                continue;
            if (file.empty())
                host->report(kind, tag, "%s", said.c_str());
            else
                host->reportAt(kind, tag, file.c_str(), uint32_t(line), "%s", said.c_str());
        }
    }
    int load() override
    {
        if (!onLoad.empty())
            host->report(FX_ERROR, nullptr, "%s", onLoad.c_str());
        return 0;
    }
    void draw() override
    {
        if (!onDraw.empty())
            host->report(FX_WARNING, nullptr, "%s", onDraw.c_str());
    }
};

class cSilent : public cEffect {};

}   // namespace

FX_EXPORT bool hasFX(const char* type)
{
    return strcasecmp(type, "reporter") == 0 || strcasecmp(type, "silent") == 0;
}

FX_EXPORT cEffect* getFX(const char* type)
{
    if (strcasecmp(type, "reporter") == 0)
        return new cReporter;
    if (strcasecmp(type, "silent") == 0)
        return new cSilent;
    return nullptr;
}

FX_MODULE_VERSION()
