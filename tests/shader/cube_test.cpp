// Cube-map channels: six face pictures, or one picture of the faces in a
// cross or a strip, seen by a wrapped mainImage through samplerCube.
#include "fixture.h"

namespace {

// Face i (+x, -x, +y, -y, +z, -z) in its colour: the upper half full, the
// lower half at a quarter, so that a face's way up shows.
const cRGB FACES[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
constexpr uint32_t SIDE = 4;

cRGB faceTexel(int face, uint32_t yFromTop)
{
    cRGB c = FACES[face];
    return yFromTop < SIDE / 2 ? c : cRGB{c.r / 4, c.g / 4, c.b / 4};
}

// A picture of cells of faces; cell (column, row from the top) holds the
// face given, turned upside down when `turned`.
struct cPlace {
    int face, column, row;
    bool turned;
};
cShaderHost::cPicture layout(uint32_t columns, uint32_t rows, const std::vector<cPlace>& places)
{
    cShaderHost::cPicture p{columns * SIDE, rows * SIDE,
                            std::vector<uint8_t>(size_t(columns * rows) * SIDE * SIDE * 3, 7)};
    for (const cPlace& at : places)
        for (uint32_t y = 0; y < SIDE; ++y)
            for (uint32_t x = 0; x < SIDE; ++x) {
                cRGB c = faceTexel(at.face, at.turned ? SIDE - 1 - y : y);
                uint32_t fromTop = uint32_t(at.row) * SIDE + y, column = uint32_t(at.column) * SIDE + x;
                uint8_t* q = &p.bgr[((p.height - 1 - fromTop) * p.width + column) * 3];
                q[0] = uint8_t(c.b);
                q[1] = uint8_t(c.g);
                q[2] = uint8_t(c.r);
            }
    return p;
}

// Twelve columns: each face's axis tilted towards its way up, then down.
const char* const SAMPLE = "void mainImage(out vec4 c, in vec2 p) {\n"
                           "  int k = int(p.x / iResolution.x * 12.0);\n"
                           "  float up = k < 6 ? 0.5 : -0.5;\n"
                           "  int f = k % 6;\n"
                           "  vec3 d = f == 0 ? vec3(1.0, up, 0.0) : f == 1 ? vec3(-1.0, up, 0.0)\n"
                           "         : f == 2 ? vec3(0.0, 1.0, -up) : f == 3 ? vec3(0.0, -1.0, up)\n"
                           "         : f == 4 ? vec3(0.0, up, 1.0) : vec3(0.0, up, -1.0);\n"
                           "  c = vec4(texture(iChannel1, d).rgb, iChannelResolution[1].x / 255.0);\n}\n";

TEST_F(ShaderTest, CubeChannelsFromFacesCrossesAndStrips)
{
    for (int f = 0; f < 6; ++f)
        host.pictures["face" + std::to_string(f) + ".tga"] = layout(1, 1, {{f, 0, 0, false}});
    host.pictures["hcross.tga"] = layout(
        4, 3,
        {{0, 2, 1, false}, {1, 0, 1, false}, {2, 1, 0, false}, {3, 1, 2, false}, {4, 1, 1, false}, {5, 3, 1, false}});
    host.pictures["vcross.tga"] = layout(
        3, 4,
        {{0, 2, 1, false}, {1, 0, 1, false}, {2, 1, 0, false}, {3, 1, 2, false}, {4, 1, 1, false}, {5, 1, 3, true}});
    host.pictures["strip.tga"] = layout(
        6, 1,
        {{0, 0, 0, false}, {1, 1, 0, false}, {2, 2, 0, false}, {3, 3, 0, false}, {4, 4, 0, false}, {5, 5, 0, false}});
    host.pictures["column.tga"] = layout(
        1, 6,
        {{0, 0, 0, false}, {1, 0, 1, false}, {2, 0, 2, false}, {3, 0, 3, false}, {4, 0, 4, false}, {5, 0, 5, false}});
    shaderFile("cube.glsl", SAMPLE);
    for (const char* channel : {"@cube:face0.tga,face1.tga,face2.tga,face3.tga,face4.tga,face5.tga", "@cube:hcross.tga",
                                "@cube:vcross.tga", "@cube:strip.tga", "@cube: column.tga"}) {
        SCOPED_TRACE(channel);
        cEffect* e = add({{"fragment", "cube.glsl"}, {"channel1", channel}});
        ASSERT_EQ(e->load(), 0) << log();
        fill(0, 0, 0);
        render(e);
        for (int k = 0; k < 12; ++k) {
            cRGB want = faceTexel(k % 6, k < 6 ? 0 : SIDE - 1);
            int x = (2 * k + 1) * host.width / 24;
            EXPECT_TRUE(near(pixel(x, 60), want)) << "column " << k << ": " << pixel(x, 60) << " want " << want;
        }
        EXPECT_TRUE(host.findings.empty()) << host.findings[0].text;
    }
}

// Pictures that make no cube: an error at the tag, and nothing drawn.
TEST_F(ShaderTest, PicturesThatMakeNoCubeAreRefused)
{
    host.pictures["wide.tga"] = layout(5, 1, {});
    host.pictures["face.tga"] = layout(1, 1, {{0, 0, 0, false}});
    host.pictures["big.tga"] = layout(2, 1, {});
    shaderFile("cube.glsl", SAMPLE);
    const struct {
        const char* channel;
        const char* told;
    } cases[] = {
        {"@cube:gone.tga", "cube picture gone.tga is missing"},
        {"@cube:wide.tga", "cube picture wide.tga is 20 x 4, not a cross (4:3, 3:4) or a strip"},
        {"@cube:face.tga,face.tga", "@cube takes one picture of six faces or six pictures, not 2"},
        {"@cube:face.tga,face.tga,face.tga,face.tga,face.tga,big.tga", "cube face big.tga is not square"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        host.findings.clear();
        cEffect* e = add({{"fragment", "cube.glsl"}, {"channel1", c.channel}});
        expectRefused(e, c.told);
    }
}

}   // namespace
