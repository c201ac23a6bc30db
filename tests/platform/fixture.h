// fixture.h - shared pieces of the platform tests: a window that records the
// operations its messages reach, and a fixture that captures message boxes
// and leaves no message or seam behind.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/messagebox.h"
#include "platform/window.h"
#include "platform/winapi.h"

inline std::vector<std::string>& shownBoxes()
{
    static std::vector<std::string> boxes;
    return boxes;
}

inline void recordBox(const char* text, const char* caption, cMessageIcon)
{
    shownBoxes().push_back(std::string(caption) + ": " + text);
}

// Records every virtual operation as one line; close and key go on to the
// framework's own answer only when asked to.
template <class Base>
class cRecording : public Base {
public:
    std::vector<std::string> calls;
    bool passClose = false;

    bool frame() override { calls.push_back("frame"); return false; }
    void resize(int w, int h) override
    {
        calls.push_back("resize " + std::to_string(w) + " " + std::to_string(h));
    }
    void paint() override { calls.push_back("paint"); }
    void key(int vk, bool down) override
    {
        calls.push_back("key " + std::to_string(vk) + (down ? " down" : " up"));
    }
    void mouse(int x, int y) override
    {
        calls.push_back("mouse " + std::to_string(x) + " " + std::to_string(y));
    }
    void buttonUp(int b) override { calls.push_back("buttonUp " + std::to_string(b)); }
    void buttonDown(int b) override { calls.push_back("buttonDown " + std::to_string(b)); }
    void close() override
    {
        calls.push_back("close");
        if (passClose)
            Base::close();
    }
};

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initVideo());
        shownBoxes().clear();
        setMessageBoxHook(recordBox);
        flushMessages();
    }
    void TearDown() override
    {
        flushMessages();
        setMessageBoxHook(nullptr);
        setDisplayChangeHook(nullptr);
        setDesktopSize(0, 0);
    }

    // Takes every queued message without dispatching it; counts the quits.
    static int drainQuits()
    {
        int quits = 0;
        cMessage m;
        while (peekMessage(&m))
            quits += m.message == WM_QUIT;
        return quits;
    }
};
