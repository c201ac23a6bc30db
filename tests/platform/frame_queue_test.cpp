// present(): however slowly the GL draws, no more than two frames are ever
// unfinished. A fake GL, fed through the fence seam, finishes a frame only
// when present() waits for it, as a GL stuck on a slow shader would.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "support/gl_window.h"

namespace {

struct cFakeQueue {
    std::vector<bool> finished;   // per frame fenced, in order
    int waits = 0;
    bool hasFences = true;

    int unfinished() const
    {
        int n = 0;
        for (bool f : finished)
            n += f ? 0 : 1;
        return n;
    }
} queue;

void* insertFence()
{
    if (!queue.hasFences)
        return nullptr;
    queue.finished.push_back(false);
    return reinterpret_cast<void*>(queue.finished.size());   // the frame's number, from 1
}

void waitFence(void* fence)
{
    queue.waits += 1;
    // The GL works in order: the frames before this one are done too.
    for (size_t i = 0; i < reinterpret_cast<size_t>(fence); ++i)
        queue.finished[i] = true;
}

void removeFence(void*) {}

const cFrameFences FAKE = {insertFence, waitFence, removeFence};

class FrameQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue = cFakeQueue();
        setFrameFences(&FAKE);
    }
    void TearDown() override { setFrameFences(nullptr); }
};

TEST_F(FrameQueueTest, NoMoreThanTwoFramesAreEverUnfinished)
{
    cGLTestWindow<> window(64, 64);
    ASSERT_TRUE(window.ok()) << window.error;
    int most = 0;
    for (int frame = 0; frame < 20; ++frame) {
        window->frame();
        most = std::max(most, queue.unfinished());
    }
    EXPECT_EQ(most, WINDOW_FRAMES_QUEUED_MAX);
    EXPECT_EQ(queue.waits, 20 - WINDOW_FRAMES_QUEUED_MAX);
}

TEST_F(FrameQueueTest, TheRealGLsFencesAndAGLWithoutThem)
{
    for (bool fake : {false, true}) {
        SCOPED_TRACE(fake ? "no fences (glFinish)" : "the GL's fences");
        if (fake)
            queue.hasFences = false;
        else
            setFrameFences(nullptr);
        cGLTestWindow<> window(64, 64);
        ASSERT_TRUE(window.ok()) << window.error;
        for (int frame = 0; frame < 5; ++frame)
            window->frame();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        setFrameFences(&FAKE);
    }
}

// The window as the demo uses it: each frame's pieces marked by name.
class cMarkingWindow : public fGLWindow {
public:
    std::vector<std::string> waitedOn;
    void waitingOn(const char* label) override { waitedOn.push_back(label ? label : "-"); }
};

TEST_F(FrameQueueTest, TheWaitNamesWhosePiecesTheGLIsStillDoing)
{
    cGLTestWindow<cMarkingWindow> window(64, 64);
    ASSERT_TRUE(window.ok()) << window.error;
    for (int frame = 0; frame < 4; ++frame) {
        window->markWork("a");
        window->markWork("b");
        window->present();
    }
    // The third and fourth swaps each waited through one older frame.
    EXPECT_EQ(window->waitedOn, (std::vector<std::string>{"a", "b", "-", "a", "b", "-"}));
    EXPECT_EQ(queue.finished.size(), 12u);
}

}   // namespace
