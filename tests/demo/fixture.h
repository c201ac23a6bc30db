// fixture.h - runs real scripts through a real demo object, headless, with
// the recording test modules (tests/demo/modules) and a fake tick count that
// moves 20 ms per read, so frames never wait.
#pragma once
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "script/script.h"
#include "support/tempdir.h"

inline uint32_t& fakeTickNow()
{
    static uint32_t now = 1000;
    return now;
}
inline uint32_t movingTicks() { return fakeTickNow() += 20; }

// The folder of the test program, where the test modules lie.
inline std::string programFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = 0;
    std::string s = path;
    return s.substr(0, s.rfind('/') + 1);
}

class cDemoTest : public ::testing::Test {
protected:
    cTempDir dir;
    std::vector<void*> handles;
    std::vector<std::string>* records = nullptr;   // fxrecord's
    std::vector<std::string>* secondRecords = nullptr;
    std::unique_ptr<cScript> script;
    std::vector<std::unique_ptr<cScript>> older;   // events keep pointers into earlier scripts

    void SetUp() override
    {
        setTickSource(movingTicks);
        vhs = false;
        showFps = false;
        lockFps = 0;
        keyLog = true;
        showMouse = true;
        cLog* log = getLog();
        log->setFile("log.txt");
        log->setOutputs(LOG_TO_FILE);
        log->setEnabled(true);
        // Holding each module open keeps its record alive past the demo.
        for (const char* name : {"fxrecord.so", "fxsecond.so"}) {
            void* h = dlopen((programFolder() + name).c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(h, nullptr) << dlerror();
            handles.push_back(h);
            auto get = reinterpret_cast<std::vector<std::string>* (*)()>(dlsym(h, "fxRecord"));
            ASSERT_NE(get, nullptr);
            (records ? secondRecords : records) = get();
        }
        records->clear();
        secondRecords->clear();
    }
    void TearDown() override
    {
        script.reset();
        older.clear();
        for (void* h : handles)
            dlclose(h);
        setTickSource(nullptr);
        getLog()->setEnabled(false);
        vhs = false;
        showFps = false;
        lockFps = 0;
        keyLog = true;
    }

    // Reads a script; returns its first top-level tag.
    cTag* read(const std::string& text)
    {
        getLog()->setFile("log.txt");   // each read starts a fresh log
        dir.write("data/script.txt", text);
        if (script)
            older.push_back(std::move(script));
        script.reset(new cScript);
        EXPECT_EQ(script->load("script.txt"), 0) << getScriptError();
        return script->children.empty() ? nullptr : script->children[0].get();
    }

    // Plays every top-level tag of the script, each with a fresh demo.
    void play(const std::string& text)
    {
        read(text);
        for (auto& tag : script->children) {
            fDemo demo;
            demo.apply(tag.get());
        }
    }

    // The log's messages, without counter and time.
    std::vector<std::string> logLines()
    {
        std::vector<std::string> out;
        std::string log = dir.read("log.txt");
        size_t start = 0;
        while (start < log.size()) {
            size_t end = log.find("\r\n", start);
            if (end == std::string::npos)
                break;
            size_t bar = log.find("**** ", start);
            out.push_back(bar < end ? log.substr(bar + 5, end - bar - 5) : log.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }

    // Log lines that contain any of the marks.
    std::vector<std::string> logWith(std::initializer_list<const char*> marks)
    {
        std::vector<std::string> out;
        for (const std::string& line : logLines())
            for (const char* m : marks)
                if (line.find(m) != std::string::npos) {
                    out.push_back(line);
                    break;
                }
        return out;
    }

    // Recorded lines that start with the prefix.
    std::vector<std::string> recorded(const std::string& prefix = "")
    {
        std::vector<std::string> out;
        for (const std::string& line : *records)
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }
};

// Keeps the recorded lines of these operations ("a:update ..." for "update").
inline std::vector<std::string> only(const std::vector<std::string>& lines, std::initializer_list<const char*> ops)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        for (const char* op : ops)
            if (l.find(std::string(":") + op) != std::string::npos) {
                out.push_back(l);
                break;
            }
    return out;
}

// The script header most tests share: the recording module, a small window.
inline std::string demoWith(const std::string& body, const std::string& params = "")
{
    return "<demo width=\"320\" height=\"200\" " + params + "><loadplugin file=\"fxrecord.so\"/>" + body + "</demo>";
}
