// Cube-map channels: `@cube:FILE` (one picture holding the six faces in a
// cross or a strip) or `@cube:PX,NX,PY,NY,PZ,NZ` (a picture a face, in GL's
// order +x, -x, +y, -y, +z, -z), made into a GL cube map that a wrapped
// mainImage sees as `samplerCube iChannelN`.
//
// Layouts of one picture, by its shape (faces square):
//   4:3 horizontal cross      3:4 vertical cross      6:1 / 1:6 strips
//       +y                         +y                  +x -x +y -y +z -z
//    -x +z +x -z               -x +z +x                 (left to right, or
//       -y                         -y                    top to bottom)
//                                  -z (upside down)
#include <algorithm>
#include <memory>

#include <SDL.h>

#include "shader.h"

namespace {

// A face's place in the picture: column and row of face-sized cells,
// counted from the top left, and whether it lies there upside down.
struct cCell {
    int column, row;
    bool turned;
};

struct cLayout {
    int columns, rows;
    cCell faces[6];   // +x, -x, +y, -y, +z, -z
};

const cLayout LAYOUTS[] = {
    {4, 3, {{2, 1, false}, {0, 1, false}, {1, 0, false}, {1, 2, false}, {1, 1, false}, {3, 1, false}}},
    {3, 4, {{2, 1, false}, {0, 1, false}, {1, 0, false}, {1, 2, false}, {1, 1, false}, {1, 3, true}}},
    {6, 1, {{0, 0, false}, {1, 0, false}, {2, 0, false}, {3, 0, false}, {4, 0, false}, {5, 0, false}}},
    {1, 6, {{0, 0, false}, {0, 1, false}, {0, 2, false}, {0, 3, false}, {0, 4, false}, {0, 5, false}}},
};

// The RGBA texels of one cell, top row first (as GL's cube faces take
// them), from a picture stored bottom row first in BGR or BGRA.
std::vector<uint8_t> faceTexels(cFormat& picture, const cCell& cell, int size)
{
    std::vector<uint8_t> out(size_t(size) * size_t(size) * 4);
    const int bytes = int(picture.bpp / 8);
    const size_t stride = size_t(picture.width) * size_t(bytes);
    for (int y = 0; y < size; ++y) {
        // Row y of the face from its top; turned faces from their bottom.
        int fy = cell.turned ? size - 1 - y : y;
        size_t fromTop = size_t(cell.row * size + fy);
        const uint8_t* row = picture.data + (size_t(picture.height) - 1 - fromTop) * stride;
        for (int x = 0; x < size; ++x) {
            int fx = cell.turned ? size - 1 - x : x;
            const uint8_t* p = row + size_t(cell.column * size + fx) * size_t(bytes);
            uint8_t* q = &out[(size_t(y) * size_t(size) + size_t(x)) * 4];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = bytes == 4 ? p[3] : 255;
        }
    }
    return out;
}

bool usable(const cFormat* picture)
{
    return picture && picture->data && (picture->bpp == 24 || picture->bpp == 32) && picture->width > 0 &&
           picture->height > 0;
}

}   // namespace

void cShader::releaseChannel(cChannel& c)
{
    static auto deleteSamplers = reinterpret_cast<PFNGLDELETESAMPLERSPROC>(SDL_GL_GetProcAddress("glDeleteSamplers"));
    if (c.sampler && deleteSamplers)
        deleteSamplers(1, &c.sampler);
    c.sampler = 0;
    if (c.cube)
        glDeleteTextures(1, &c.cube);
    c.cube = 0;
    c.faceSize = 0;
    c.cubeTried = false;
}

void cShader::makeCube(cChannel& c, int index)
{
    if (c.cubeTried || !host)
        return;
    c.cubeTried = true;
    auto refuse = [&](const std::string& why) {
        getLog()->print("ERROR shader %s: channel%d: %s; nothing is drawn", name, index, why.c_str());
        report(FX_ERROR, c.tag, "channel%d: %s; the shader draws nothing", index, why.c_str());
        channelError = true;
    };
    if (c.pictures.size() != 1 && c.pictures.size() != 6) {
        refuse("@cube takes one picture of six faces or six pictures, not " + std::to_string(c.pictures.size()));
        return;
    }
    std::vector<std::unique_ptr<cFormat>> pictures;
    for (const std::string& file : c.pictures) {
        pictures.emplace_back(host->loadImage(file.c_str()));
        if (!usable(pictures.back().get())) {
            refuse("cube picture " + file + " is missing or not a 24- or 32-bit picture");
            return;
        }
    }
    // Where each face comes from.
    std::vector<std::pair<cFormat*, cCell>> faces;
    int size = 0;
    if (pictures.size() == 1) {
        cFormat& p = *pictures[0];
        for (const cLayout& l : LAYOUTS)
            if (p.width * uint32_t(l.rows) == p.height * uint32_t(l.columns) && p.width % uint32_t(l.columns) == 0) {
                size = int(p.width) / l.columns;
                for (const cCell& cell : l.faces)
                    faces.push_back({&p, cell});
                break;
            }
        if (faces.empty()) {
            refuse("cube picture " + c.pictures[0] + " is " + std::to_string(p.width) + " x " +
                   std::to_string(p.height) + ", not a cross (4:3, 3:4) or a strip (6:1, 1:6) of square faces");
            return;
        }
    } else {
        size = int(pictures[0]->width);
        for (size_t i = 0; i < 6; ++i) {
            if (int(pictures[i]->width) != size || int(pictures[i]->height) != size) {
                refuse("cube face " + c.pictures[i] + " is not square or not the size of the first face");
                return;
            }
            faces.push_back({pictures[i].get(), cCell{0, 0, false}});
        }
    }
    if (size < 1 || size > CUBE_FACE_MAX) {
        refuse("cube faces of " + std::to_string(size) + " texels a side; at most " + std::to_string(CUBE_FACE_MAX));
        return;
    }
    glGenTextures(1, &c.cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, c.cube);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t i = 0; i < 6; ++i) {
        std::vector<uint8_t> texels = faceTexels(*faces[i].first, faces[i].second, size);
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    c.faceSize = size;
}
