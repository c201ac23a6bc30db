// gl_fixture.h - a real GL context (offscreen) for the texture tests, made
// once per test suite and made current again before every test, plus a
// scratch data folder and stdout capture.
#pragma once
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>

#include "support/gl_window.h"
#include "support/tempdir.h"

class GLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testing::internal::CaptureStdout();
        window = new cGLTestWindow<>(64, 64);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(window->ok()) << window->error;
    }
    static void TearDownTestSuite()
    {
        delete window;
        window = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(window && window->ok());
        (*window)->makeCurrent();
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

    static cGLTestWindow<>* window;
    std::unique_ptr<cTempDir> dir;
};

inline cGLTestWindow<>* GLTest::window = nullptr;
