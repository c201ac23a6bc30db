// scene_support.h - small helpers of the scene tests: tags built by hand and
// the process log switched on into the working folder.
#pragma once
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "script/script.h"

using cParamList = std::vector<std::pair<const char*, const char*>>;

inline void addParams(cTag* tag, const cParamList& params)
{
    for (const auto& p : params)
        tag->addParam(p.first, p.second);
}

inline std::unique_ptr<cTag> makeTag(const char* name, const cParamList& params)
{
    auto tag = std::make_unique<cTag>();
    std::snprintf(tag->name, sizeof tag->name, "%s", name);
    addParams(tag.get(), params);
    return tag;
}

inline cTag* addChild(cTag* parent, const char* name, const cParamList& params)
{
    cTag* child = parent->addChild(name);
    addParams(child, params);
    return child;
}

// The log, on and writing log.txt in the working folder while this lives.
class cLogCapture {
public:
    cLogCapture()
    {
        getLog()->setFile("log.txt");
        getLog()->setOutputs(LOG_TO_FILE);
        getLog()->setEnabled(true);
    }
    ~cLogCapture() { getLog()->setEnabled(false); }
    cLogCapture(const cLogCapture&) = delete;
    cLogCapture& operator=(const cLogCapture&) = delete;

    std::string text() const
    {
        std::ifstream in("log.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
