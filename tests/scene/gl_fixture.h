// gl_fixture.h - a real GL context (offscreen) for the texture tests, made
// once per test suite and made current again before every test, plus a
// scratch data folder and stdout capture.
#pragma once
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>

#include "platform/window.h"
#include "platform/winapi.h"
#include "support/tempdir.h"

class GLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(initVideo());
        window = new fGLWindow;
        fWindowSettings settings;
        settings.flags = WINDOW_NO_QUIT;
        settings.width = 64;
        settings.height = 64;
        testing::internal::CaptureStdout();
        int made = window->create(settings);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(made, 1);
    }
    static void TearDownTestSuite()
    {
        delete window;
        window = nullptr;
        flushMessages();
    }
    void SetUp() override
    {
        ASSERT_NE(window, nullptr);
        window->makeCurrent();
        dir = std::make_unique<cTempDir>();
    }
    void TearDown() override { dir.reset(); }

    // Runs f with standard output captured; returns what it printed.
    template <class F>
    static std::string printed(F&& f)
    {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }

    static GLint boundParameter(GLenum name)
    {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }

    static fGLWindow* window;
    std::unique_ptr<cTempDir> dir;
};

inline fGLWindow* GLTest::window = nullptr;
