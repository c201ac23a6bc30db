// Textures against a real GL context: the checks of create and their console
// lines, the filters of bind and upload, release, and the registry's texture
// operations and tag.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "gl_fixture.h"
#include "image/image_fixtures.h"
#include "platform/stream.h"
#include "scene/resources.h"
#include "scene_support.h"
#include "script/diagnostics.h"

namespace {

// Textures are made directly with create, through the registry's getTexture and createTexture, or
// through a texture tag, and the results are compared with the console text, the object's fields
// and GL's own answers. Picture files are written through dir before the registry is asked for
// them. The GL queries read whichever texture is bound to GL_TEXTURE_2D, so a test must bind the
// one it means first, or rely on create and upload having bound it. Diagnostics, log and data-file
// observers outlive a single call, so the code that switches them on also switches them off.
class Texture : public GLTest {};

// The level-0 texels of the bound texture, as BGR or BGRA bytes.
Bytes texels(int width, int height, int bytesPerPixel)
{
    // The 0xEE filler makes a failed read visible: bytes that GL did not write stay 0xEE instead
    // of passing for black.
    Bytes out(size_t(width * height * bytesPerPixel), 0xEE);
    // Rows must be packed without gaps to fit the buffer. With GL's default alignment of 4, a row
    // of two BGR texels would take 8 bytes instead of 6 and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Blue comes first and the bottom row is row 0, the same order as in a bottom-up TGA, so the
    // result can be compared with the file's texels byte for byte.
    glGetTexImage(GL_TEXTURE_2D, 0, bytesPerPixel == 4 ? GL_BGRA : GL_BGR, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Asks GL, not the object. A result of 0 means that the level has no image, which is how the tests
// recognise a texture without mipmaps.
GLint levelWidth(int level)
{
    // A query that fails leaves the variable alone, so -1 keeps a failure apart from the 0 of a
    // level without an image.
    GLint w = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    return w;
}

// Copies by iterator range, so zero bytes inside a binary picture do not end the string.
std::string asText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A bottom-up 24-bit TGA file of the given texels.
std::string tga24(int width, int height, const Bytes& texels)
{
    // Depth is left at the layout's default here; tests that need 32 bits fill in a layout of
    // their own.
    TgaLayout layout;
    layout.width = width;
    layout.height = height;
    return asText(makeTGA(layout, texels));
}

// The registered name and GL size of a texture.
void expectTexture(const cTexture* texture, const char* name, int width, int height, int bytesPerPixel)
{
    // A failed ASSERT leaves only this helper, not the calling test. Callers that use the pointer
    // afterwards therefore need an ASSERT of their own.
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, name);
    EXPECT_EQ(texture->gl.width, width);
    EXPECT_EQ(texture->gl.height, height);
    EXPECT_EQ(texture->gl.bytesPerPixel, bytesPerPixel);
    // A texture has a GL name exactly when it has a size. Width 0 stands for a texture that is
    // registered but empty, and its id must be 0 as well.
    EXPECT_EQ(texture->gl.id != 0, width != 0);
}

// The expected lines fix the order of the checks, and only the first failure is printed. Depth
// comes first (4 x 4 at 16 bits complains of the depth), then the range 8 to 2048 (8 x 2049 is too
// large, not "not power of 2"), then the power of two of the width, then of the height (640 x 100
// names only w640).
TEST_F(Texture, CreateChecksSizeAndDepthInOrder)
{
    struct {
        const char* what;
        int width, height, bpp;
        const char* line;   // empty: accepted
    } cases[] = {
        {"640 x 480", 640, 480, 24, "Error: bad texture dimensions (w640), not power of 2\n"},
        {"256 x 100", 256, 100, 24, "Error: bad texture dimensions (h100), not power of 2\n"},
        {"4 x 4", 4, 4, 24, "Error: bad texture dimensions (w4 h4) too small/large\n"},
        {"4096 x 4096", 4096, 4096, 32, "Error: bad texture dimensions (w4096 h4096) too small/large\n"},
        {"width -8 is too large", -8, 8, 24, "Error: bad texture dimensions (w-8 h8) too small/large\n"},
        {"height 2048 + 1", 8, 2049, 24, "Error: bad texture dimensions (w8 h2049) too small/large\n"},
        {"16 bits", 256, 256, 16, "Error: bad texture depth (16)\n"},
        {"a GIF's 8 bits", 256, 256, 8, "Error: bad texture depth (8)\n"},
        {"depth before size", 4, 4, 16, "Error: bad texture depth (16)\n"},
        {"width before height", 640, 100, 24, "Error: bad texture dimensions (w640), not power of 2\n"},
        {"smallest, 24 bits", 8, 8, 24, ""},
        {"largest, 32 bits", 2048, 2048, 32, ""},
        {"independent sides", 2048, 8, 24, ""},
        {"independent sides, 32 bits", 16, 512, 32, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cGLTexture texture;
        int result = 0;
        std::string out = printed([&] { result = texture.create(c.width, c.height, c.bpp); });
        EXPECT_EQ(out, c.line);
        // The empty line doubles as the marker of accepted rows, so a row cannot expect both
        // success and a message.
        bool accepted = *c.line == 0;
        EXPECT_EQ(result, accepted ? 0 : -1);
        if (!accepted) {
            EXPECT_EQ(texture.id, 0u);
            EXPECT_EQ(texture.width, 0);
            EXPECT_EQ(texture.height, 0);
            EXPECT_EQ(texture.bytesPerPixel, 0);
            texture.bind();   // harmless on id 0
            // These are real pixels, enough for 8 x 8 BGR, so it is the id of 0 and not a null
            // pointer that has to stop the upload.
            texture.upload(Bytes(64 * 3).data());
            continue;
        }
        ASSERT_NE(texture.id, 0u);
        EXPECT_TRUE(glIsTexture(texture.id));
        EXPECT_EQ(texture.width, c.width);
        EXPECT_EQ(texture.height, c.height);
        EXPECT_EQ(texture.bytesPerPixel, c.bpp / 8);
        GLint bound = 0, h = 0, alphaBits = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // create leaves its texture bound. The level queries below depend on that, as nothing else
        // here binds it.
        EXPECT_EQ(GLuint(bound), texture.id);
        EXPECT_EQ(levelWidth(0), c.width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(h, c.height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
        // GL reports no alpha bits for a format without alpha. The number of bits for 32-bit
        // textures is the driver's choice, so only its being above zero is checked.
        EXPECT_EQ(alphaBits > 0, c.bpp == 32);
        texture.release();
    }
    // GL holds an error until it is read, so this one check covers every row, including the calls
    // made on refused textures.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A refusal must come before anything is changed: an object that already holds a texture keeps its
// name, size and depth when a later create returns -1.
TEST_F(Texture, RefusedCreateLeavesACreatedTextureAsItWas)
{
    cGLTexture texture;
    ASSERT_EQ(texture.create(64, 32, 24), 0);
    GLuint id = texture.id;
    EXPECT_EQ(printed([&] { EXPECT_EQ(texture.create(64, 32, 16), -1); }), "Error: bad texture depth (16)\n");
    EXPECT_EQ(texture.id, id);
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(texture.height, 32);
    EXPECT_EQ(texture.bytesPerPixel, 3);

    // Creating again reuses the GL name instead of losing it.
    ASSERT_EQ(texture.create(128, 128, 32), 0);
    EXPECT_EQ(texture.id, id);
    EXPECT_EQ(texture.bytesPerPixel, 4);
    // Read from GL, this shows that the storage itself was replaced and not just the fields of the
    // object.
    EXPECT_EQ(levelWidth(0), 128);
    texture.release();
}

// The minifying filter has to match the levels that exist. With a mipmap filter and only level 0 a
// texture is incomplete in GL and does not show, so create and bind set plain linear, and upload
// switches to the mipmap filter once it has built the levels.
TEST_F(Texture, BindSetsLinearFiltersAndUploadBuildsMipmaps)
{
    for (int bpp : {24, 32}) {
        SCOPED_TRACE(bpp);
        cGLTexture texture;
        ASSERT_EQ(texture.create(16, 8, bpp), 0);
        // After create (which binds): linear both ways, repeat, modulate, enabled.
        EXPECT_EQ(boundParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(boundParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(boundParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(boundParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
        GLint envMode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
        EXPECT_EQ(envMode, GL_MODULATE);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

        Bytes pixels = noise(size_t(16 * 8 * bpp / 8), uint32_t(bpp));
        // create left the texture bound. Unbinding it here makes the test fail unless upload binds
        // the texture itself.
        glBindTexture(GL_TEXTURE_2D, 0);
        texture.upload(pixels.data());
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), texture.id);
        EXPECT_EQ(boundParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(boundParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(texels(16, 8, bpp / 8), pixels);
        EXPECT_EQ(levelWidth(1), 8);
        // Each level halves the sides, down to 1: 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1. Level 4 is
        // therefore the last one.
        EXPECT_EQ(levelWidth(4), 1);

        // Binding again puts the minifying filter back to linear.
        texture.bind();
        // The mipmap filter that upload set lasts only until the next bind.
        EXPECT_EQ(boundParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);

        // Release is idempotent; the name is gone; later calls do nothing.
        GLuint id = texture.id;
        texture.release();
        texture.release();
        EXPECT_EQ(texture.id, 0u);
        EXPECT_FALSE(glIsTexture(id));
        glBindTexture(GL_TEXTURE_2D, 0);
        texture.bind();
        texture.upload(pixels.data());
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0);
    }
    // Upload without pixels reads nothing.
    cGLTexture texture;
    ASSERT_EQ(texture.create(8, 8, 24), 0);
    texture.upload(nullptr);
    // An upload with pixels would have left the mipmap filter, so linear shows that the call
    // stopped before that step.
    EXPECT_EQ(boundParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    texture.release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Three outcomes of loading are covered: a picture taken as it is, one scaled after a refusal, and
// one that stays empty. All three are registered under the name asked for.
TEST_F(Texture, LoadedFilesAreRegisteredUnderTheirFileName)
{
    Bytes pixels = noise(16 * 8 * 3, 7);
    dir->write("data/textures/wall.tga", tga24(16, 8, pixels));
    Bytes wide = noise(640 * 480 * 3, 8);
    dir->write("data/textures/wide.tga", tga24(640, 480, wide));
    GifLayout gif;
    gif.width = gif.height = 8;
    // The 64 bytes are palette indices, one per pixel. The picture arrives with 8 bits per pixel,
    // which create refuses.
    gif.images.push_back({0, 0, 8, 8, Bytes(64, 1), {}, -1, false});
    dir->write("data/textures/anim.gif", asText(makeGIF(gif)));

    cResources resources;
    cTexture* wall = nullptr;
    EXPECT_EQ(printed([&] { wall = resources.getTexture("wall.tga"); }), "load[data/textures/wall.tga]\n");
    expectTexture(wall, "wall.tga", 16, 8, 3);
    ASSERT_NE(wall->gl.id, 0u);
    glBindTexture(GL_TEXTURE_2D, wall->gl.id);
    EXPECT_EQ(texels(16, 8, 3), pixels);   // row 0 is the picture's bottom row
    EXPECT_EQ(boundParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);

    // Found again by name, in any letter case, without opening the file.
    EXPECT_EQ(printed([&] {
                  EXPECT_EQ(resources.getTexture("wall.tga"), wall);
                  EXPECT_EQ(resources.getTexture("WALL.TGA"), wall);
              }),
              "");

    // A picture whose sides the checks refuse prints their line and is
    // scaled to the nearest sides they take.
    cTexture* scaled = nullptr;
    EXPECT_EQ(printed([&] { scaled = resources.getTexture("wide.tga"); }),
              "load[data/textures/wide.tga]\nError: bad texture dimensions (w640), not power of 2\n");
    // 640 is 128 away from 512 and 384 away from 1024, and 480 is 32 away from 512, so both sides
    // become 512.
    expectTexture(scaled, "wide.tga", 512, 512, 3);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(resources.getTexture("Wide.tga"), scaled);

    cTexture* palette = nullptr;
    EXPECT_EQ(printed([&] { palette = resources.getTexture("anim.gif"); }),
              "load[data/textures/anim.gif]\nError: bad texture depth (8)\n");
    expectTexture(palette, "anim.gif", 0, 0, 0);
    // The empty texture counts too, and the repeated lookups in other letter cases added nothing.
    EXPECT_EQ(resources.textures.size(), 3u);
}

// The findings told while `f` runs (collected, not printed).
template <class F>
std::vector<std::string> findingsOf(F&& f)
{
    // Findings left over from earlier code would be counted as those of f, so the list is emptied
    // before collecting starts, and again at the end for whoever comes next.
    diagnostics().reset();
    diagnostics().setCollecting(true);
    f();
    std::vector<std::string> out;
    // The findings are copied out as text before the reset below. Every kind other than
    // NOTICE_ERROR is written as a warning.
    for (const cFinding& finding : diagnostics().collected())
        out.push_back((finding.kind == NOTICE_ERROR ? "error: " : "warning: ") + finding.message);
    diagnostics().setCollecting(false);
    diagnostics().reset();
    return out;
}

// Two colours side by side, each half of the picture, in every row.
Bytes halves(int width, int height, int bytesPerPixel)
{
    Bytes out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The edge lies in the middle at any even width, so a scaled picture must equal
            // halves() of the new size exactly. Blending across the edge would give a third colour
            // and fail the comparison.
            bool left = x < width / 2;
            // The three channels differ within each colour, so swapped channels show up.
            out.insert(out.end(), {uint8_t(left ? 200 : 10), uint8_t(left ? 40 : 90), uint8_t(left ? 7 : 250)});
            if (bytesPerPixel == 4)
                out.push_back(left ? 255 : 128);
        }
    return out;
}

TEST_F(Texture, PicturesOfOtherSidesAreScaledToPowersOfTwoWithAWarning)
{
    struct {
        const char* file;
        int width, height, bpp;
        const char* line;   // what create prints for the picture as it is
        // The nearest power of two, held within 8 to 2048. 1920 is 128 from 2048, 1080 is 56 from
        // 1024, and 100 is 28 from 128 but 36 from 64. 4 is raised to 8, and 4096 is lowered to
        // 2048.
        int fitWidth, fitHeight;
    } cases[] = {
        {"hd.tga", 1920, 1080, 24, "Error: bad texture dimensions (w1920), not power of 2\n", 2048, 1024},
        {"strip.tga", 256, 100, 32, "Error: bad texture dimensions (h100), not power of 2\n", 256, 128},
        {"tiny.tga", 4, 4, 24, "Error: bad texture dimensions (w4 h4) too small/large\n", 8, 8},
        {"long.tga", 4096, 16, 24, "Error: bad texture dimensions (w4096 h16) too small/large\n", 2048, 16},
    };
    cResources resources;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        int bytes = c.bpp / 8;
        TgaLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.depth = c.bpp;
        dir->write(std::string("data/textures/") + c.file, asText(makeTGA(layout, halves(c.width, c.height, bytes))));
        auto tag = makeTag("texture", {{"mode", "load"}, {"filename", c.file}});
        std::string out;
        // Console text and findings are caught separately: the refusal printed by create belongs
        // in out, the scaling warning only in findings.
        std::vector<std::string> findings = findingsOf([&] {
            cDiagnosticScope scope(tag.get());
            out = printed([&] { EXPECT_EQ(textureTag(&resources, tag.get()), 0); });
        });
        // The comparison is exact, so a single refusal line also shows that the second create,
        // with the fitted sides, printed nothing.
        EXPECT_EQ(out, std::string("load[data/textures/") + c.file + "]\n" + c.line);
        char warning[256];
        std::snprintf(warning, sizeof warning,
                      "warning: picture \"%s\" of %d x %d scaled to %d x %d: texture sides are powers of two from 8 "
                      "to 2048",
                      c.file, c.width, c.height, c.fitWidth, c.fitHeight);
        EXPECT_EQ(findings, std::vector<std::string>{warning});
        // The rows share one registry and new textures go to the end, so the last one is this
        // row's.
        cTexture* texture = resources.textures.back();
        expectTexture(texture, c.file, c.fitWidth, c.fitHeight, bytes);
        glBindTexture(GL_TEXTURE_2D, texture->gl.id);
        EXPECT_EQ(texels(c.fitWidth, c.fitHeight, bytes), halves(c.fitWidth, c.fitHeight, bytes));
        EXPECT_EQ(boundParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    }
}

// Textures that stay empty or show the checker say why, at the tag.
TEST_F(Texture, TheTagTellsWhyAPictureDoesNotShow)
{
    GifLayout gif;
    gif.width = gif.height = 8;
    gif.images.push_back({0, 0, 8, 8, Bytes(64, 1), {}, -1, false});
    dir->write("data/textures/anim.gif", asText(makeGIF(gif)));
    // The extension promises a PNG but the content is plain text, so no reader can take it.
    dir->write("data/textures/notes.png", "not a picture at all");
    const struct {
        const char* file;
        const char* finding;
    } cases[] = {
        {"anim.gif", "warning: texture \"anim.gif\" stays empty: its picture has 8 bits per pixel; textures take 24 "
                     "or 32"},
        {"notes.png", "warning: picture \"notes.png\" is no BMP, TGA, PNG, JPEG or GIF file that can be read; it "
                      "shows as the missing-picture checker"},
    };
    cResources resources;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto tag = makeTag("texture", {{"mode", "load"}, {"filename", c.file}});
        std::vector<std::string> findings = findingsOf([&] {
            cDiagnosticScope scope(tag.get());
            // The captured console text is dropped; only the findings matter in this test.
            printed([&] { textureTag(&resources, tag.get()); });
        });
        EXPECT_EQ(findings, std::vector<std::string>{c.finding});
    }
}

// A name that is not found as written is matched once more in its folder
// without regard to case: one match is loaded with a warning, more than one
// is not found.
TEST_F(Texture, ANameInAnotherCaseFindsTheOneFileItCanMean)
{
    Bytes pixels = noise(8 * 8 * 3, 3);
    dir->write("data/textures/test.tga", tga24(8, 8, pixels));
    // These two files differ from each other only in case, so the folder has to be on a
    // case-sensitive file system. Otherwise the second write would replace the first and leave one
    // match instead of two.
    dir->write("data/textures/sub/Dup.tga", tga24(8, 8, pixels));
    dir->write("data/textures/sub/dup.TGA", tga24(8, 8, pixels));
    cLogCapture log;
    // The observers stay set until they are replaced, so both are set back to null below. An
    // ASSERT placed directly in between would leave the test early and skip that.
    setDataFileCaseObserver(reportCaseMatchedFile);
    setDataFileMissingObserver(reportMissingFile);
    cResources resources;

    auto tag = makeTag("texture", {{"mode", "load"}, {"filename", "TEST.TGA"}});
    std::string out;
    std::vector<std::string> findings = findingsOf([&] {
        cDiagnosticScope scope(tag.get());
        out = printed([&] { textureTag(&resources, tag.get()); });
    });
    EXPECT_EQ(out, "load[data/textures/TEST.TGA]\n");
    EXPECT_EQ(findings, std::vector<std::string>{"warning: file data/textures/TEST.TGA not found; loaded "
                                                 "data/textures/test.tga, whose name differs only in case"});
    // The texture keeps the spelling that was asked for, not that of the file found.
    expectTexture(resources.textures.back(), "TEST.TGA", 8, 8, 3);
    glBindTexture(GL_TEXTURE_2D, resources.textures.back()->gl.id);
    EXPECT_EQ(texels(8, 8, 3), pixels);

    auto ambiguous = makeTag("texture", {{"mode", "load"}, {"filename", "sub/DUP.tga"}});
    findings = findingsOf([&] {
        cDiagnosticScope scope(ambiguous.get());
        out = printed([&] { textureTag(&resources, ambiguous.get()); });
    });
    EXPECT_EQ(out, "load[data/textures/sub/DUP.tga]\nError: file not found data/textures/sub/DUP.tga\n");
    // Two candidates are reported like a missing file. That there were two is told only in the
    // log.
    EXPECT_EQ(findings, std::vector<std::string>{"error: file data/textures/sub/DUP.tga not found"});
    setDataFileCaseObserver(nullptr);
    setDataFileMissingObserver(nullptr);

    std::string text = log.text();
    EXPECT_NE(text.find("load: data/textures/TEST.TGA found as data/textures/test.tga, a name that differs only in "
                        "case"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("load: data/textures/sub/DUP.tga not found; 2 files of its folder differ from it only in "
                        "case"),
              std::string::npos)
        << text;
}

// The placeholder is registered under the name asked for, and that entry is what spares later
// requests another search on disk.
TEST_F(Texture, AMissingFileGetsOnePlaceholderUnderItsName)
{
    cResources resources;
    cTexture* missing = nullptr;
    EXPECT_EQ(printed([&] { missing = resources.getTexture("gone.jpg"); }),
              "load[data/textures/gone.jpg]\nError: file not found data/textures/gone.jpg\n");
    expectTexture(missing, "gone.jpg", 8, 8, 3);
    ASSERT_NE(missing->gl.id, 0u);
    glBindTexture(GL_TEXTURE_2D, missing->gl.id);
    // Unlike a loaded picture, the placeholder has only level 0, so it needs the plain linear
    // filter to be complete.
    EXPECT_EQ(boundParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(boundParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(levelWidth(1), 0);   // no mipmaps

    // Asked every frame, in any case: the same object, no new file access.
    EXPECT_EQ(printed([&] {
                  // The ASSERT leaves the lambda at the first mismatch instead of reporting it up
                  // to 100 times.
                  for (int frame = 0; frame < 100; frame++)
                      ASSERT_EQ(resources.getTexture(frame % 2 ? "GONE.JPG" : "gone.jpg"), missing);
              }),
              "");
    EXPECT_EQ(resources.textures.size(), 1u);

    // An empty or missing name also yields a placeholder, once.
    cTexture* unnamed = nullptr;
    printed([&] { unnamed = resources.getTexture(nullptr); });
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->name, "");
    EXPECT_EQ(resources.getTexture(""), unnamed);
    // A null name and an empty one share a single entry, which together with "gone.jpg" makes two.
    EXPECT_EQ(resources.textures.size(), 2u);
}

TEST_F(Texture, LongNamesAreCutInTheObjectButComparedWhole)
{
    // The object's name field keeps 31 characters, so names of 54 and 55 characters look the same
    // there. The lookup must therefore compare a full name kept apart from that field.
    const std::string stem(31, 'a');   // 31 characters shared by both names
    const std::string first = stem + "_first_long_texture.tga";
    const std::string second = stem + "_second_long_texture.tga";
    cResources resources;
    cTexture* a = nullptr;
    cTexture* b = nullptr;
    printed([&] {
        a = resources.getTexture(first.c_str());
        b = resources.getTexture(second.c_str());
    });
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::string(a->name), stem);
    EXPECT_EQ(std::string(b->name), stem);
    // Each long name finds its own texture; the cut name finds neither.
    EXPECT_EQ(printed([&] {
                  EXPECT_EQ(resources.getTexture(first.c_str()), a);
                  EXPECT_EQ(resources.getTexture(second.c_str()), b);
              }),
              "");
    printed([&] { EXPECT_NE(resources.getTexture(stem.c_str()), a); });
    // The third entry shows that the cut name matched neither long one and got a texture of its
    // own, although both objects carry exactly that text as their name.
    EXPECT_EQ(resources.textures.size(), 3u);
}

// With the fourth argument true, createTexture makes a cSurface, which is also a cTexture. It goes
// into textures and not into surfaces, so getTexture finds it by name.
TEST_F(Texture, SurfaceKindTexturesLiveInTheTextureList)
{
    cResources resources;
    cTexture* target = resources.createTexture(256, 128, 32, true, "Target");
    ASSERT_NE(target, nullptr);
    EXPECT_NE(dynamic_cast<cSurface*>(target), nullptr);
    EXPECT_NE(target->gl.id, 0u);
    EXPECT_EQ(target->gl.bytesPerPixel, 4);
    ASSERT_EQ(resources.textures.size(), 1u);
    EXPECT_EQ(resources.textures[0], target);
    EXPECT_TRUE(resources.surfaces.empty());
    EXPECT_EQ(printed([&] { EXPECT_EQ(resources.getTexture("target"), target); }), "");

    // createTexture never looks for an existing name.
    cTexture* plain = resources.createTexture(8, 8, 24, false, "target");
    EXPECT_NE(plain, target);
    EXPECT_EQ(dynamic_cast<cSurface*>(plain), nullptr);
    // Two entries now match this name when case is ignored, and the one registered first wins.
    EXPECT_EQ(resources.getTexture("TARGET"), target);
}

TEST_F(Texture, ClearReleasesEveryGLName)
{
    dir->write("data/textures/wall.tga", tga24(8, 8, noise(8 * 8 * 3, 3)));
    cResources resources;
    // The GL names are noted beforehand because the texture objects cannot be used once clear has
    // deleted them.
    std::vector<GLuint> ids;
    printed([&] {
        ids.push_back(resources.getTexture("wall.tga")->gl.id);
        ids.push_back(resources.getTexture("missing.png")->gl.id);
        ids.push_back(resources.createTexture(64, 64, 24, false, "plain")->gl.id);
        ids.push_back(resources.createTexture(32, 32, 32, true, "sfc")->gl.id);
    });
    // A texture an effect has released already is deleted without harm.
    resources.createTexture(16, 16, 24, false, "early")->gl.release();
    // One surface and one camera are added so that finding those lists empty after clear proves
    // something.
    resources.getSurface("screen");
    resources.getCamera("cam");
    for (GLuint id : ids) {
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(glIsTexture(id));
    }

    resources.clear();
    for (GLuint id : ids)
        EXPECT_FALSE(glIsTexture(id)) << id;
    EXPECT_TRUE(resources.textures.empty());
    EXPECT_TRUE(resources.surfaces.empty());
    EXPECT_TRUE(resources.cameras.empty());
    // Emptying the list must keep its reserved room. Replacing it with a new vector would lose
    // that.
    EXPECT_GE(resources.textures.capacity(), 128u);

    // After a clear a get makes a fresh object; clearing twice is harmless.
    printed([&] { EXPECT_NE(resources.getTexture("missing.png"), nullptr); });
    resources.clear();
    resources.clear();
}

// A tag yields -1 only when the name or filename its mode needs is absent. A missing or unknown
// mode, or numbers that cannot be used, give 0 and add nothing.
TEST_F(Texture, TextureTagModes)
{
    cLogCapture log;
    Bytes pixels = noise(8 * 8 * 3, 9);
    dir->write("data/textures/logo.tga", tga24(8, 8, pixels));
    cResources resources;
    // The rows share one registry and depend on their order: "load again" finds the texture of the
    // row before it. Depth 16 and width 0 print nothing, so the tag drops them before create is
    // called, while width 100 gets as far as create and is refused there.
    struct {
        const char* what;
        cParamList params;
        int result;
        const char* made;   // name of the texture it adds, or null
        const char* out;
    } cases[] = {
        {"no mode", {{"name", "a"}, {"width", "8"}, {"height", "8"}, {"bpp", "24"}}, 0, nullptr, ""},
        {"unknown mode", {{"mode", "make"}, {"name", "a"}, {"width", "8"}, {"height", "8"}, {"bpp", "24"}}, 0,
         nullptr, ""},
        {"load by file name, name ignored", {{"MODE", "Load"}, {"name", "x"}, {"filename", "logo.tga"}}, 0,
         "logo.tga", "load[data/textures/logo.tga]\n"},
        {"load again in other case", {{"mode", "load"}, {"FileName", "LOGO.TGA"}}, 0, nullptr, ""},
        {"load without filename", {{"mode", "load"}, {"name", "logo"}}, -1, nullptr, ""},
        {"create", {{"mode", "CREATE"}, {"name", "buffer"}, {"width", "64"}, {"height", "32"}, {"bpp", "32"}}, 0,
         "buffer", ""},
        {"create with bpp 16", {{"mode", "create"}, {"name", "b16"}, {"width", "64"}, {"height", "64"}, {"bpp", "16"}},
         0, nullptr, ""},
        {"create with width 0", {{"mode", "create"}, {"name", "w0"}, {"width", "0"}, {"height", "64"}, {"bpp", "24"}},
         0, nullptr, ""},
        {"create breaking the size rule",
         {{"mode", "create"}, {"name", "odd"}, {"width", "100"}, {"height", "64"}, {"bpp", "24"}}, 0, "odd",
         "Error: bad texture dimensions (w100), not power of 2\n"},
        {"create without name", {{"mode", "create"}, {"width", "64"}, {"height", "64"}, {"bpp", "24"}}, -1, nullptr,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tag = makeTag("texture", c.params);
        size_t before = resources.textures.size();
        int result = 0;
        EXPECT_EQ(printed([&] { result = textureTag(&resources, tag.get()); }), c.out);
        EXPECT_EQ(result, c.result);
        // back() on an empty list is undefined, so a wrong count has to end the test here.
        ASSERT_EQ(resources.textures.size(), before + (c.made ? 1 : 0));
        if (c.made) {
            EXPECT_STREQ(resources.textures.back()->name, c.made);
        }
    }
    // The positions follow from the table: "logo.tga" is 0, "buffer" 1 and "odd" 2. A new row that
    // adds a texture before these shifts them.
    cTexture* buffer = resources.textures[1];
    EXPECT_EQ(buffer->gl.width, 64);
    EXPECT_EQ(buffer->gl.bytesPerPixel, 4);
    EXPECT_EQ(resources.textures[2]->gl.id, 0u);   // "odd": registered, refused

    // The two rows that return -1 print nothing on the console; their reason appears only in the
    // log.
    std::string text = log.text();
    EXPECT_NE(text.find("ERROR: texture tag in mode \"load\" without a filename, ignored"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR: texture tag in mode \"create\" without a name, ignored"), std::string::npos) << text;
}

} // namespace
