// Interim texture wrapper (being replaced by the full one).
#include <GL/gl.h>

#include "fx/resources.h"

int cGLTexture::create(int w, int h, int bpp)
{
    if (bpp != 24 && bpp != 32)
        return -1;
    glGenTextures(1, &id);
    width = w;
    height = h;
    bytesPerPixel = bpp / 8;
    return 0;
}
void cGLTexture::bind()
{
    if (id)
        glBindTexture(GL_TEXTURE_2D, id);
}
void cGLTexture::upload(const void*) {}
void cGLTexture::release()
{
    if (id)
        glDeleteTextures(1, &id);
    id = 0;
}
cTexture::~cTexture() { gl.release(); }
cSurface::~cSurface() {}
