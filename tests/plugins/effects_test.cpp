// The basic effect library loaded as the player loads it: its exports and
// param tables, configuration with good and bad params, and what each
// effect draws in a real offscreen GL context.
#include <png.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "fixture.h"
#include "platform/audio/audio.h"
#include "support/process.h"

namespace {

// Lower case matters here: the param table's name is compared exactly with these, while lookups
// are also tried in upper case.
const char* const effectTypes[] = {"clear", "image", "object", "text", "loadbar", "musicplay", "capture", "plasma", "note"};

TEST(EffectLibrary, ExportsTheTypesTheVersionAndTheirParamTables)
{
    cModule& m = cModule::get();
    ASSERT_NE(m.handle, nullptr) << dlerror();
    ASSERT_NE(m.hasFX, nullptr);
    ASSERT_NE(m.getFX, nullptr);
    ASSERT_NE(m.version, nullptr);
    EXPECT_EQ(m.version(), FX_INTERFACE_VERSION);
    for (const char* type : effectTypes) {
        SCOPED_TRACE(type);
        std::string upper(type);
        for (char& c : upper)
            c = char(std::toupper(c));
        EXPECT_TRUE(m.hasFX(type));
        EXPECT_TRUE(m.hasFX(upper.c_str()));   // names compare without regard to case
        // Asking with the upper case name shows that the factory ignores case too, not just hasFX.
        cEffect* e = m.getFX(upper.c_str());
        ASSERT_NE(e, nullptr);
        cEffectParams* table = e->params();
        ASSERT_NE(table, nullptr);
        EXPECT_STREQ(table->name, type);
        ASSERT_GT(table->count, 0u);
        // insert returns false in `second` for a name already present, so a param listed twice in
        // one table fails here.
        std::set<std::string> names;
        for (uint32_t i = 0; i < table->count; ++i) {
            ASSERT_NE(table->params[i], nullptr);
            ASSERT_NE(table->params[i]->name, nullptr);
            EXPECT_TRUE(names.insert(table->params[i]->name).second) << "twice: " << table->params[i]->name;
        }
        EXPECT_NE(e->renderState, nullptr);
        // This effect came straight from the factory and not through `add`, so it is not in the
        // fixture's `made` list and has to be deleted here.
        delete e;
    }
    EXPECT_FALSE(m.hasFX("nosuchfx"));
    EXPECT_EQ(m.getFX("nosuchfx"), nullptr);
    EXPECT_FALSE(m.hasFX(""));
}

// Every effect takes these tags and still draws, without a GL error; bad
// values are one log line each, naming the effect and the param.
TEST_F(EffectTest, BadParamsAreALogLineAndASaneValue)
{
    host.solidTexture("red.tga", 255, 0, 0);
    // The table below keeps only the c_str() pointer, so this string has to outlive the loop. Its
    // 100 characters exceed the 64 that the expected message says are kept.
    const std::string longName(100, 'f');
    struct {
        const char* type;
        std::vector<std::pair<const char*, const char*>> params;
        const char* logged;   // null: nothing logged
    } cases[] = {
        {"clear", {{"color", "0.2,0.3,0.4,1"}, {"gradient", "1"}, {"color2", "0,0,0,1"}}, nullptr},
        {"clear", {{"color", "nan,0,0,1"}}, "effect clear1: param color is not a number; using 0,0,0,1"},
        {"clear", {{"color", "2,0.5,-1,1"}}, "effect clear1: param color is out of range; using 1,0.5,0,1"},
        {"image", {{"texture", "red.tga"}, {"blend", "2"}, {"fade", "0.5"}, {"rotation", "45"}}, nullptr},
        {"image", {{"texture", "red.tga"}, {"blend", "9"}}, "effect image1: param blend is out of range; using 1"},
        {"image", {{"texture", "red.tga"}, {"fade", "inf"}}, "effect image1: param fade is not a number; using 1"},
        {"image", {{"texture", "red.tga"}, {"size", "-3,2,0"}}, "effect image1: param size is out of range; using 0,2,0"},
        {"object", {{"camera", "cam"}, {"p", "3"}, {"q", "5"}, {"spin", "10,20,30"}}, nullptr},
        {"object", {{"p", "0"}}, "effect object1: param p is out of range; using 2"},
        {"object", {{"scale", "-1"}}, "effect object1: param scale is out of range; using 0.001"},
        {"text", {{"text", "Tessary|\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"}, {"size", "0.2"}}, nullptr},
        {"text", {{"text", "x"}, {"font", "../../../etc/passwd"}}, "effect text1: param font must be a file name in"},
        {"text", {{"text", "x"}, {"font", "NoSuchFont.ttf"}}, "effect text1: cannot open font /usr/share/fonts/truetype/dejavu/NoSuchFont.ttf"},
        {"text", {{"text", "x"}, {"size", "0"}}, "effect text1: param size is out of range; using 0.005"},
        {"text", {{"text", "x"}, {"align", "7"}}, "effect text1: param align is out of range; using 1"},
        {"text", {{"text", "\xFF\xFE broken \xE2\x82"}}, nullptr},
        {"text", {{"text", "x"}, {"font", longName.c_str()}}, "effect text1: param font is too long; using its first 64 characters"},
        {"loadbar", {{"color", "1,1,1,1"}, {"size", "0.5,0.1"}}, nullptr},
        {"loadbar", {{"pos", "nan,nan,nan"}}, "effect loadbar1: param pos is not a number; using 0.5,0.3,0"},
        {"plasma", {{"texture", "red.tga"}, {"speed", "1e9"}}, "effect plasma1: param speed is out of range; using 100"},
        {"musicplay", {{"volume", "-2"}}, "effect musicplay1: param volume is out of range; using 0"},
        {"capture", {{"folder", "/tmp/elsewhere"}}, "effect capture1: param folder \"/tmp/elsewhere\" is refused"},
        {"capture", {{"folder", "shots/../../up"}}, "effect capture1: param folder \"shots/../../up\" is refused"},
        {"capture", {{"limit", "-4"}}, "effect capture1: param limit is out of range; using 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + (c.logged ? c.logged : "(good params)"));
        // Names repeat between rows (each clear effect is clear1), so the search is limited to
        // what this row adds to the log. The offset is taken before `add`, which configures, so
        // messages from configuring and from drawing both count.
        size_t before = log().size();
        cEffect* e = add(c.type, c.params);
        ASSERT_NE(e, nullptr);
        render(e);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::string added = log().substr(before);
        if (c.logged)
            EXPECT_NE(added.find(c.logged), std::string::npos) << added;
        else
            EXPECT_EQ(added.find("effect "), std::string::npos) << added;
        e->configure(nullptr);   // a null tag changes nothing
    }
}

TEST_F(EffectTest, ClearFillsOnlyItsViewportAndDrawsTheGradient)
{
    // Blue shows which pixels the effect left alone; on black, an undrawn pixel and one cleared to
    // black would look the same.
    fill(0, 0, 1);
    cEffect* e = add("clear", {{"color", "1,0,0,1"}});
    // Viewports are x, y, width and height as shares of the window. Half of 160 is 80 columns, so
    // x 10 lies inside and x 150 outside.
    e->viewport = {0, 0, 0.5f, 1};
    render(e);
    EXPECT_TRUE(near(pixel(10, 60), {255, 0, 0}));
    EXPECT_TRUE(near(pixel(150, 60), {0, 0, 255})) << pixel(150, 60);

    configure(e, {{"gradient", "1"}, {"color", "1,1,1,1"}, {"color2", "0,0,0,1"}});
    e->viewport = {0, 0, 1, 1};
    render(e);
    // Rows count from the bottom, so 119 is the top one, where `color` (white) belongs, and 0 has
    // `color2` (black). Row 60 is about halfway, hence roughly 128.
    cRGB top = pixel(80, 119), middle = pixel(80, 60), bottom = pixel(80, 0);
    EXPECT_GT(top.r, 240);
    EXPECT_LT(bottom.r, 15);
    EXPECT_NEAR(middle.r, 128, 10);
}

TEST_F(EffectTest, ImageDrawsItsTextureWithPositionSizeFadeAndBlend)
{
    host.solidTexture("green.tga", 0, 255, 0);
    // `pos` is the centre: 0.25 of 160 is column 40 and 0.5 of 120 is row 60. The size is 40 by 60
    // pixels, so the picture covers x 20 to 60 and y 30 to 90, which leaves x 120 and y 100
    // outside.
    cEffect* e = add("image", {{"texture", "green.tga"}, {"pos", "0.25,0.5"}, {"size", "0.25,0.5"}, {"blend", "0"}});
    render(e);
    EXPECT_TRUE(near(pixel(40, 60), {0, 255, 0})) << pixel(40, 60);      // the centre
    EXPECT_TRUE(near(pixel(120, 60), {0, 0, 0})) << pixel(120, 60);     // right of it
    EXPECT_TRUE(near(pixel(40, 100), {0, 0, 0})) << pixel(40, 100);     // above it

    // Half faded over blue with alpha blending; then added onto blue.
    fill(0, 0, 1);
    // Params not named in a tag keep their values, so the position, size and texture from `add`
    // still hold. Half of green 255 over half of blue 255 gives about 0,128,127; the wider
    // tolerance leaves room for rounding.
    configure(e, {{"fade", "0.5"}, {"blend", "1"}});
    render(e);
    EXPECT_TRUE(near(pixel(40, 60), {0, 128, 127}, 4)) << pixel(40, 60);
    fill(0, 0, 1);
    // Adding at full strength keeps the blue underneath: 0,255,0 plus 0,0,255 is 0,255,255.
    configure(e, {{"fade", "1"}, {"blend", "2"}});
    render(e);
    EXPECT_TRUE(near(pixel(40, 60), {0, 255, 255})) << pixel(40, 60);

    // Turned 90 degrees, a tall rectangle lies down.
    fill(0, 0, 0);
    // Upright, the picture would be 16 by 96 pixels, covering x 72 to 88 and y 12 to 108. So pixel
    // 40,60 is green only if it was turned, and pixel 80,80 is black only if it was.
    configure(e, {{"pos", "0.5,0.5"}, {"size", "0.1,0.8"}, {"rotation", "90"}, {"blend", "0"}});
    render(e);
    EXPECT_TRUE(near(pixel(40, 60), {0, 255, 0})) << pixel(40, 60);
    EXPECT_TRUE(near(pixel(80, 80), {0, 0, 0})) << pixel(80, 80);
}

TEST_F(EffectTest, ImageDrawsNothingForATextureWithoutGLTexture)
{
    // What a GIF becomes: registered, but refused by the texture checks.
    host.textures.push_back(std::make_unique<cTexture>());
    // The name makes the lookup succeed, but no GL texture is generated for the entry, so the
    // effect has to notice that and leave the blue as it is.
    std::snprintf(host.textures.back()->name, 32, "anim.gif");
    fill(0, 0, 1);
    cEffect* e = add("image", {{"texture", "anim.gif"}, {"blend", "0"}});
    render(e);
    EXPECT_TRUE(near(pixel(80, 60), {0, 0, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // With no params `add` skips configure altogether, so this draws with the values the effect
    // starts with.
    cEffect* none = add("image");   // no texture at all
    render(none);
    EXPECT_TRUE(near(pixel(80, 60), {0, 0, 255}));
}

// The pixels of the window that differ from black.
int litPixels(const std::vector<uint8_t>& rgb, std::set<int>* shades = nullptr)
{
    int lit = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // The bitwise or is zero only when all three channels are zero, so even a value of 1 in
        // one channel counts as lit.
        if (rgb[i] | rgb[i + 1] | rgb[i + 2]) {
            ++lit;
            // Packed as 0xRRGGBB, which lets callers take the channels apart again. The set is
            // added to and not emptied first, so a caller that reuses one gets the shades of
            // several calls together.
            if (shades)
                shades->insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
        }
    }
    return lit;
}

TEST_F(EffectTest, ObjectIsLitAndShadedAndFollowsItsCamera)
{
    // The test keeps this pointer and edits the camera between draws. The effect has to look at
    // the camera again on each draw, since it is not configured again after most of these changes.
    cCamera* camera = host.getCamera("cam");
    camera->pos = {0, 0, 6};
    camera->lookat = {0, 0, 0};
    // Zero spin keeps the knot in one pose, so pixel counts from different draws can be compared.
    cEffect* e = add("object", {{"camera", "cam"}, {"spin", "0,0,0"}});
    render(e);
    std::set<int> shades;
    int lit = litPixels(pixels(0, 0, 160, 120), &shades);
    // The window has 19200 pixels, so the knot has to cover between 1920 and 17280: neither a
    // stray speck nor a filled screen.
    EXPECT_GT(lit, 160 * 120 / 10);
    EXPECT_LT(lit, 160 * 120 * 9 / 10);
    EXPECT_GT(shades.size(), 40u);   // shaded, not flat

    // The camera's viewport becomes the effect's: only the right half is drawn.
    fill(0, 0, 0);
    // renderEffect reads e->viewport after update and before draw, so the effect has to have
    // copied the camera's viewport by then for the left 80 columns to stay black.
    camera->viewport = {0.5f, 0, 0.5f, 1};
    render(e);
    EXPECT_EQ(e->viewport.x, 0.5f);
    EXPECT_EQ(litPixels(pixels(0, 0, 80, 120)), 0);
    EXPECT_GT(litPixels(pixels(80, 0, 80, 120)), 80 * 120 / 10);

    // Moving the camera far away makes the knot small; turning it away hides it.
    camera->viewport = {0, 0, 1, 1};
    // Ten times the distance makes the knot about a tenth as wide and as high, so about a
    // hundredth of the area. The limit of a tenth below leaves plenty of margin.
    camera->pos = {0, 0, 60};
    fill(0, 0, 0);
    render(e);
    int far = litPixels(pixels(0, 0, 160, 120));
    EXPECT_GT(far, 0);
    EXPECT_LT(far, lit / 10);
    camera->pos = {0, 0, 6};
    camera->rot = {0, 180, 0};
    fill(0, 0, 0);
    render(e);
    EXPECT_EQ(litPixels(pixels(0, 0, 160, 120)), 0);

    // Depth left by earlier effects hides it, unless it clears its own.
    camera->rot = {0, 0, 0};
    // `fill` clears depth with whatever value is set here, so 0 puts the nearest possible depth
    // everywhere and the knot fails the depth test. The value goes back to 1 straight after,
    // because the effect's own clear further down would otherwise write 0 as well and hide the
    // knot again.
    glClearDepth(0);
    fill(0, 0, 0);
    glClearDepth(1);
    render(e);
    EXPECT_EQ(litPixels(pixels(0, 0, 160, 120)), 0);
    configure(e, {{"cleardepth", "1"}});
    render(e);
    EXPECT_GT(litPixels(pixels(0, 0, 160, 120)), 160 * 120 / 10);

    // Unusable camera values: one log line each, and still a picture.
    camera->rot = {0, 0, 0};
    camera->fov = 0;
    camera->znear = -1;
    // A NaN fails every ordered comparison, so a plain range check written the wrong way round
    // lets it through. The last line of this test expects x to end up as 0.
    camera->viewport = {std::nanf(""), 0, 1, 1};
    // Several frames are needed to show that the complaint is not repeated: the search that starts
    // just past the first match must find nothing.
    for (int frame = 0; frame < 3; ++frame) {
        fill(0, 0, 0);
        render(e);
    }
    EXPECT_GT(litPixels(pixels(0, 0, 160, 120)), 160 * 120 / 10);
    std::string text = log();
    const std::string once = "effect object1: camera cam has an unusable fov; using a default";
    size_t first = text.find(once);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(once, first + 1), std::string::npos) << "logged once";
    EXPECT_NE(text.find("unusable znear"), std::string::npos);
    EXPECT_EQ(e->viewport.x, 0.0f);
}

TEST_F(EffectTest, TextDrawsItsLinesWhereAndHowAsked)
{
    // Yellow has equal red and green and no blue, so a wrong colour or swapped channels show up in
    // the shades tested below.
    cEffect* e = add("text", {{"text", "MMMM"}, {"size", "0.3"}, {"color", "1,1,0,1"}, {"pos", "0.5,0.5"}});
    render(e);
    std::vector<uint8_t> all = pixels(0, 0, 160, 120);
    EXPECT_GT(litPixels(all), 300);
    EXPECT_LT(litPixels(all), 160 * 120 / 2);
    std::set<int> shades;
    litPixels(all, &shades);
    for (int shade : shades) {   // yellow, from dim edges to full
        int r = shade >> 16, g = (shade >> 8) & 0xFF, b = shade & 0xFF;
        ASSERT_LE(std::abs(r - g), 2) << shade;
        ASSERT_EQ(b, 0) << shade;
    }
    // At least one pixel has to reach the full colour, or text drawn too dim throughout would pass
    // the loop above.
    EXPECT_TRUE(shades.count(0xFFFF00));
    EXPECT_EQ(litPixels(pixels(0, 100, 160, 20)), 0);   // one line: nothing near the top

    // Left aligned at x 0.75: nothing to the left of it.
    fill(0, 0, 0);
    // 0.75 of 160 is column 120. The dark area tested is columns 0 to 118, which leaves column 119
    // free for a soft glyph edge.
    configure(e, {{"align", "0"}, {"pos", "0.75,0.5"}});
    render(e);
    EXPECT_EQ(litPixels(pixels(0, 0, 119, 120)), 0);
    EXPECT_GT(litPixels(pixels(120, 0, 40, 120)), 100);

    // Two lines reach higher and lower than one.
    fill(0, 0, 0);
    // The bar splits the text into lines. Looking at rows 80 to 119 and rows 0 to 39 skips the
    // middle of the window, where a single line would sit.
    configure(e, {{"text", "MM|MM"}, {"align", "1"}, {"pos", "0.5,0.5"}, {"size", "0.2"}});
    render(e);
    EXPECT_GT(litPixels(pixels(0, 80, 160, 40)), 50);
    EXPECT_GT(litPixels(pixels(0, 0, 160, 40)), 50);

    // Scrolling moves it up with the demo clock; `life` fades it out.
    fill(0, 0, 0);
    // `start` is the demo time at which the motion begins. At time 2 one second has passed, and
    // 0.25 of 120 rows is 30, so the line centred on row 60 moves to about row 90, clear of rows 0
    // to 69.
    configure(e, {{"text", "MM"}, {"scroll", "0.25"}, {"start", "1"}});
    host.time = 2;
    render(e);
    EXPECT_EQ(litPixels(pixels(0, 0, 160, 70)), 0);
    EXPECT_GT(litPixels(pixels(0, 75, 160, 45)), 100);
    fill(0, 0, 0);
    // The three spans add up to 1.5 seconds. `start` is still 1 from the tag before, so at time 3
    // two seconds have passed and nothing may be left to see.
    configure(e, {{"scroll", "0"}, {"life", "0.5,0.5,0.5"}});
    host.time = 3;
    render(e);
    EXPECT_EQ(litPixels(pixels(0, 0, 160, 120)), 0);
}

TEST_F(EffectTest, LoadBarShowsTheShareOfEffectsLoaded)
{
    // The loading sequence: load() on the bar, a screen, then a screen after
    // each of the four effects.
    host.effectCount = 4;
    cEffect* e = add("loadbar", {{"color", "1,0,0,1"}, {"back", "0,0,1,1"}, {"pos", "0.5,0.5"}, {"size", "1,0.2"}});
    e->load();
    // Calls update and draw directly, without the render state and viewport steps of `render`. The
    // attribute push and pop keep the bar's GL changes from leaking into the next screen.
    auto screen = [&] {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        e->update(1.0f);
        e->draw();
        glPopAttrib();
    };
    // The first screen stands for 0 of 4 loaded, so the number of screens is always one ahead of
    // the share: the third shows 2 of 4, filling to column 80, and the fifth shows 4 of 4.
    screen();
    EXPECT_TRUE(near(pixel(5, 60), {0, 0, 255})) << "nothing loaded yet";
    screen();
    screen();
    EXPECT_TRUE(near(pixel(70, 60), {255, 0, 0})) << "two of four: the left half";
    EXPECT_TRUE(near(pixel(90, 60), {0, 0, 255}));
    screen();
    screen();
    EXPECT_TRUE(near(pixel(150, 60), {255, 0, 0})) << "all loaded";
    // A second `load` starts over.
    e->load();
    screen();
    EXPECT_TRUE(near(pixel(5, 60), {0, 0, 255}));
}

TEST_F(EffectTest, PlasmaPaintsACreatedTexture)
{
    cTexture* t = host.createTexture(32, 32, 24, false, "plasma");
    ASSERT_NE(t->gl.id, 0u);
    // The SDK's upload must store texels for this to show anything.
    std::vector<uint8_t> probe(32 * 32 * 3, 77), back(32 * 32 * 3, 0);
    // The buffer read back starts as zeros and the probe is 77 throughout, so the two match only
    // if the texels really went into the texture and came out again. If they did not, the checks
    // after this would say nothing about the plasma, and the test is skipped.
    t->gl.upload(probe.data());
    glBindTexture(GL_TEXTURE_2D, t->gl.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
    if (back != probe)
        GTEST_SKIP() << "cGLTexture::upload is a stand-in on this tree";

    cEffect* e = add("plasma", {{"texture", "plasma"}, {"color", "0,0,0,1"}, {"color2", "1,1,1,1"}});
    render(e);
    // Drawing may leave another texture bound, so this one is bound again before it is read.
    glBindTexture(GL_TEXTURE_2D, t->gl.id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
    std::set<int> values(back.begin(), back.end());
    // The colours run from black to white. More than 50 distinct byte values means a smooth
    // pattern, not a flat fill or two tones.
    EXPECT_GT(values.size(), 50u);
    std::vector<uint8_t> first = back;
    host.time = 1;
    render(e);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
    EXPECT_NE(back, first) << "it moves with the clock";
}

// --- capture ------------------------------------------------------------------

struct cPng {
    // The size stays 0 by 0 unless the whole file was decoded, so a caller can test the width to
    // learn whether `rgb` holds a picture.
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // top row first
};

cPng readPng(const std::string& path)
{
    cPng out;
    png_image image{};
    // libpng's simplified API refuses an image whose version field is not set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    // The format is chosen between the two read calls: the first fills in the size from the
    // header, the second converts to this format. PNG_IMAGE_SIZE depends on it, so the buffer can
    // be sized only afterwards.
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, stored from the top down.
    if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        out.width = int(image.width);
        out.height = int(image.height);
    }
    return out;
}

TEST_F(EffectTest, CaptureWritesEveryFrameAsNumberedPngFiles)
{
    // Red above and blue below make a picture written upside down fail, which a single colour
    // would not show.
    cEffect* top = add("clear", {{"color", "1,0,0,1"}});
    top->viewport = {0, 0.5f, 1, 0.5f};
    cEffect* bottom = add("clear", {{"color", "0,0,1,1"}});
    bottom->viewport = {0, 0, 1, 0.5f};
    cEffect* capture = add("capture", {{"folder", "out/frames"}});
    for (int frame = 0; frame < 3; ++frame) {
        render(top);
        render(bottom);
        // Drawn last, because capture reads what is already in the window: both halves have to be
        // there first.
        render(capture);
    }
    EXPECT_TRUE(logHas("effect capture1: writing frames to out/frames"));
    for (const char* name : {"frame00000.png", "frame00001.png", "frame00002.png"}) {
        SCOPED_TRACE(name);
        cPng png = readPng((dir.root / "out/frames" / name).string());
        ASSERT_EQ(png.width, 160);
        ASSERT_EQ(png.height, 120);
        // The file's first row is the window's top row.
        EXPECT_EQ(png.rgb[0], 255);
        EXPECT_EQ(png.rgb[2], 0);
        // Offset of the first pixel in the bottom row: 119 rows of 160 pixels at 3 bytes each is
        // 57120.
        size_t last = (size_t(119) * 160) * 3;
        EXPECT_EQ(png.rgb[last], 0);
        EXPECT_EQ(png.rgb[last + 2], 255);
    }
    EXPECT_FALSE(dir.exists("out/frames/frame00003.png"));

    // A refused folder goes to "frames", where the count starts again; every
    // second frame, at most two files; held while not active.
    configure(capture, {{"folder", "../escape"}, {"limit", "2"}, {"every", "2"}, {"active", "0"}});
    render(capture);
    EXPECT_FALSE(dir.exists("frames"));
    // Names only `active`; folder, limit and every stay as the previous tag set them. The inactive
    // draw must not have used up a turn, or the frames picked below would shift by one.
    configure(capture, {{"active", "1"}});
    // Every second draw means draws 0, 2 and 4, and the limit of 2 drops the last. Red rises by an
    // eighth per draw, so the first file has 0 and the second has 2/8 of 255, about 64, which
    // tells which draws were kept.
    for (int frame = 0; frame < 6; ++frame) {
        fill(float(frame) / 8, 0, 0);
        render(capture);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.root.parent_path() / "escape"));
    EXPECT_EQ(readPng((dir.root / "frames/frame00000.png").string()).rgb[0], 0);
    EXPECT_EQ(readPng((dir.root / "frames/frame00001.png").string()).rgb[0], 64);   // the third frame
    EXPECT_FALSE(dir.exists("frames/frame00002.png"));
}

TEST_F(EffectTest, CaptureIntoAFolderItCannotMakeStopsWithOneLogLine)
{
    // A plain file cannot hold a subfolder, so making taken/frames fails whatever rights the test
    // runs with.
    dir.write("taken", "a file where the folder should be");
    cEffect* capture = add("capture", {{"folder", "taken/frames"}});
    for (int frame = 0; frame < 3; ++frame)
        render(capture);
    std::string text = log();
    const std::string once = "effect capture1: cannot make folder taken/frames; capture stops";
    size_t first = text.find(once);
    EXPECT_NE(first, std::string::npos) << text;
    // Three draws but one message: after the first failure the effect has to give up and not try
    // again on each frame.
    EXPECT_EQ(text.find(once, first + 1), std::string::npos);
}

// --- music --------------------------------------------------------------------

std::string sourceFile(const std::string& relative)
{
    // Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string,
    // not an error.
    std::ifstream in(std::string(TESSARY_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(EffectTest, MusicPlayStartsOnTimeFollowsSeekingAndStopsAtUnload)
{
    // The effect is given just "tessary.xm" and the file is found under data/music, so the copy
    // has to sit at that place in the scratch folder.
    dir.write("data/music/tessary.xm", sourceFile("data/music/tessary.xm"));
    // The silent device needs no sound hardware, and the position can be tested against the host's
    // clock instead of real time.
    ASSERT_TRUE(audioInit(AUDIO_DEVICE_SILENT, 44100, 0, nullptr, nullptr));
    cEffect* e = add("musicplay", {{"file", "tessary.xm"}, {"start", "2"}});
    EXPECT_EQ(e->load(), 0);
    ASSERT_EQ(musicCount(), 1);
    cMusic* music = musicAt(0);
    EXPECT_TRUE(logHas("music: tessary.xm, module"));

    // The music's position is the demo time minus `start`: at 1 there is nothing to play yet, and
    // at 2.5 it is 0.5 seconds in.
    host.time = 1;   // before its start: silent
    e->update(1);
    EXPECT_FALSE(musicIsPlaying(music));
    host.time = 2.5f;   // started, at the music's 0.5 s
    e->update(1);
    EXPECT_TRUE(musicIsPlaying(music));
    EXPECT_NEAR(musicPosition(music), 0.5, 0.01);

    // Fast-forward and rewind: every update moves the music to the clock.
    host.seeking = true;
    host.time = 22;
    e->update(100);
    EXPECT_NEAR(musicPosition(music), 20, 0.01);
    host.time = 12;
    e->update(-100);
    EXPECT_NEAR(musicPosition(music), 10, 0.01);
    // Being before the start wins over seeking: the music stops, although `seeking` is still set.
    host.time = 1;   // back before its start
    e->update(-100);
    EXPECT_FALSE(musicIsPlaying(music));
    host.seeking = false;
    host.time = 3;
    e->update(1);
    EXPECT_TRUE(musicIsPlaying(music));
    EXPECT_NEAR(musicPosition(music), 1, 0.01);

    // On the silent device the music follows the clock in every frame.
    host.time = 7.25f;
    e->update(1);
    EXPECT_NEAR(musicPosition(music), 5.25, 0.01);

    // A fast-forward while it plays, released: where it began and where the
    // music went on, one line each; then the whole story in the log.
    host.seeking = true;
    for (float t : {20.0f, 30.0f}) {
        host.time = t;
        e->update(100);
    }
    host.seeking = false;
    host.time = 30.01f;
    e->update(1);
    EXPECT_NEAR(musicPosition(music), 28.01, 0.01);
    std::vector<std::string> lines;
    for (const std::string& line : logMessages(log()))
        if (line.find("effect musicplay1: ") == 0)
            lines.push_back(line);
    // The two kinds of line use different clocks. "seeking from" gives the demo time (22.00 and
    // 20.00), while "playing from" gives the position in the music: 30.01 minus 2 is 28.01.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "effect musicplay1: playing from 0.50 s", "effect musicplay1: seeking from 22.00 s",
                         "effect musicplay1: playing from 1.00 s", "effect musicplay1: seeking from 20.00 s",
                         "effect musicplay1: playing from 28.01 s"}));

    // The music has to go before audioFree closes the device. The fixture's TearDown calls unload
    // on this effect once more, so a second call must do no harm.
    e->unload();
    EXPECT_EQ(musicCount(), 0);
    audioFree();
}

// A note is one log line per tag that gives it a text, and none while the
// demo seeks (scrubbing replays every past event in every frame).
TEST_F(EffectTest, NoteLogsItsTextExceptWhileSeeking)
{
    // `add` configures the effect with this tag, so the first expected line is already logged
    // here, before anything is drawn.
    cEffect* e = add("note", {{"text", "bank 1, key 2: the knot reshapes"}});
    configure(e, {{"other", "1"}});
    host.seeking = true;
    // A text given while seeking is dropped, not put off: it does not show up once seeking ends.
    configure(e, {{"text", "replayed"}});
    host.seeking = false;
    // An empty text still counts as a text, hence the second expected line with nothing after the
    // colon.
    configure(e, {{"text", ""}});
    render(e);
    std::vector<std::string> lines;
    for (const std::string& line : logMessages(log()))
        lines.push_back(line);
    // The whole log is compared, without a filter, so the tag without a text, the tag given while
    // seeking and the draw must add nothing at all.
    EXPECT_EQ(lines, (std::vector<std::string>{"effect note1: bank 1, key 2: the knot reshapes", "effect note1: "}));
}

TEST_F(EffectTest, MusicPlayWithAMissingOrBrokenFileIsSilent)
{
    // Begins with the marker of an Ogg page but holds no valid stream, so recognising the first
    // bytes is not enough to accept the file.
    dir.write("data/music/broken.ogg", "OggS this is not a stream");
    for (const char* file : {"missing.xm", "broken.ogg"}) {
        SCOPED_TRACE(file);
        cEffect* e = add("musicplay", {{"file", file}});
        e->load();
        // Updates go on after the failed load, as they would in a running demo, and have to cope
        // with there being no music.
        for (int frame = 0; frame < 3; ++frame) {
            host.time = float(frame);
            e->update(1);
        }
        EXPECT_EQ(musicCount(), 0);
        e->unload();
    }
    EXPECT_TRUE(logHas("ERROR music: couldn't find missing.xm"));
    EXPECT_TRUE(logHas("ERROR music: broken.ogg is not a module, Ogg Vorbis or WAV file"));
    // With no params there is no file name either. Loading and updating must then leave the music
    // list empty.
    cEffect* none = add("musicplay");   // no file at all
    none->load();
    none->update(1);
    EXPECT_EQ(musicCount(), 0);
}

} // namespace
