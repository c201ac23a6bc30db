// The GL texture wrapper and the destructors of textures and surfaces. Part
// of the SDK library: effects bind and upload the textures the host gives
// them.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "fx/resources.h"
#include "scene/resources.h"

namespace {

constexpr int TEXTURE_SIZE_MIN = 8;
constexpr int TEXTURE_SIZE_MAX = 2048;

bool isPowerOfTwo(int n)
{
    for (int size = TEXTURE_SIZE_MIN; size <= TEXTURE_SIZE_MAX; size *= 2)
        if (n == size)
            return true;
    return false;
}

bool outOfRange(int n)
{
    return unsigned(n) < unsigned(TEXTURE_SIZE_MIN) || unsigned(n) > unsigned(TEXTURE_SIZE_MAX);
}

} // namespace

uint64_t textureBytes(int width, int height, int bitsPerPixel)
{
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || !isPowerOfTwo(width) || !isPowerOfTwo(height))
        return 0;
    return uint64_t(width) * uint64_t(height) * uint64_t(bitsPerPixel / 8);
}

int cGLTexture::create(int w, int h, int bitsPerPixel)
{
    // Tests pin these four lines' texts: tests/scene/texture_test.cpp, script_test.cpp, registry_memory_test.cpp.
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        std::printf("Error: bad texture depth (%i)\n", bitsPerPixel);
        return -1;
    }
    if (outOfRange(w) || outOfRange(h)) {
        std::printf("Error: bad texture dimensions (w%i h%i) too small/large\n", w, h);
        return -1;
    }
    if (!isPowerOfTwo(w)) {
        std::printf("Error: bad texture dimensions (w%i), not power of 2\n", w);
        return -1;
    }
    if (!isPowerOfTwo(h)) {
        std::printf("Error: bad texture dimensions (h%i), not power of 2\n", h);
        return -1;
    }

    // Creating again keeps the GL name (so pointers and cached ids stay good)
    // and only gives it a new image, instead of losing the old name.
    if (id == 0)
        glGenTextures(1, &id);
    bind();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    width = w;
    height = h;
    bytesPerPixel = bitsPerPixel / 8;
    if (bytesPerPixel == 4)
        glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
    return 0;
}

void cGLTexture::bind()
{
    if (id == 0)
        return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void cGLTexture::upload(const void* pixels)
{
    // No pixels: nothing to read (the GL would read from address 0).
    if (id == 0 || !pixels)
        return;
    bind();
    GLenum format = bytesPerPixel == 4 ? GL_BGRA : GL_BGR;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    gluBuild2DMipmaps(GL_TEXTURE_2D, bytesPerPixel, width, height, format, GL_UNSIGNED_BYTE, pixels);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
}

void cGLTexture::release()
{
    if (id != 0)
        glDeleteTextures(1, &id);
    id = 0;
}

void paintMissingTexture(cGLTexture* gl)
{
    if (!gl || gl->id == 0 || gl->width <= 0 || gl->height <= 0 || gl->width > TEXTURE_SIZE_MAX ||
        gl->height > TEXTURE_SIZE_MAX || (gl->bytesPerPixel != 3 && gl->bytesPerPixel != 4))
        return;
    const int cell = 2;
    std::vector<uint8_t> texels(size_t(gl->width) * size_t(gl->height) * size_t(gl->bytesPerPixel));
    uint8_t* texel = texels.data();
    for (int y = 0; y < gl->height; ++y) {
        for (int x = 0; x < gl->width; ++x, texel += gl->bytesPerPixel) {
            uint8_t on = ((x / cell + y / cell) % 2) == 0 ? 255 : 0;
            texel[0] = on;   // blue, green, red: magenta or black
            texel[1] = 0;
            texel[2] = on;
            if (gl->bytesPerPixel == 4)
                texel[3] = 255;
        }
    }
    gl->bind();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, gl->width, gl->height, gl->bytesPerPixel == 4 ? GL_BGRA : GL_BGR,
                    GL_UNSIGNED_BYTE, texels.data());
}

cTexture::~cTexture()
{
    gl.release();
}

cSurface::~cSurface() = default;
