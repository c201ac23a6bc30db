// "text": lines of text (`text`, lines split at "|" or line breaks) drawn
// with FreeType in a DejaVu font from the system's font folder (`font`, a
// plain file name there). `size` is the line height as a fraction of the
// viewport height, `pos` the anchor in viewport fractions (origin lower
// left): x is the left edge, centre or right edge of the block by `align`
// (0, 1, 2), y its middle. `color` and `fade` colour it; `scroll` moves it
// up by that many viewport heights per second after demo time `start`
// (credits); `life` (fade-in, hold, fade-out seconds from `start`) fades it
// in and out when any of them is set.
#include <algorithm>
#include <cmath>

#include "basic.h"
#include "font.h"

namespace {

const char* const FONT_FOLDER = "/usr/share/fonts/truetype/dejavu/";
const char* const DEFAULT_FONT = "DejaVuSans-Bold.ttf";

// A plain file name: no folder part, nothing hidden, nothing above.
bool plainFileName(const std::string& name)
{
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos
        && name.find('\\') == std::string::npos;
}

class cText : public cBasicEffect {
public:
    cText() : cBasicEffect("text")
    {
        text = table.addText("text", "", 2047, "the lines, split at \"|\" or at line breaks");
        font = table.addText("font", DEFAULT_FONT, 64,
                             "a font file of /usr/share/fonts/truetype/dejavu/, a plain file name");
        size = table.addFloat("size", 0.08f, 0.005f, 1, "the line height, as a fraction of the viewport's height");
        pos = table.addVec3("pos", {0.5f, 0.5f, 0}, -100, 100,
                            "its anchor as fractions of the viewport (origin lower left): x the left edge, centre "
                            "or right edge by align, y the middle");
        align = table.addInt("align", 1, 0, 2, "0 left, 1 centre, 2 right");
        color = table.addVec4("color", {1, 1, 1, 1}, 0, 1, "its colour, red, green, blue, alpha from 0 to 1");
        fade = table.addFloat("fade", 1, 0, 1, "a factor on its alpha, 0 to 1");
        scroll = table.addFloat("scroll", 0, -100, 100,
                                "upward movement, in viewport heights per second of demo time after start");
        start = table.addFloat("start", 0, -1e6f, 1e6f, "the demo time, in seconds, that scroll and life count from");
        life = table.addVec3("life", {0, 0, 0}, 0, 1e5f,
                             "fade-in, hold and fade-out, in seconds from start; all 0: always shown");
        spacing = table.addFloat("spacing", 1.25f, 0.5f, 4,
                                 "the distance of lines, as a factor on the line height (0.5 to 4)");
        state.setDepth(false, false);
        state.setBlend(FX_BLEND_ALPHA);
    }

    void configured() override
    {
        if (!plainFileName(*font)) {
            finding(FX_WARNING, nullptr, "effect %s: param font must be a file name in %s; using %s", name, FONT_FOLDER,
                    DEFAULT_FONT);
            *font = DEFAULT_FONT;
        }
        dirty = true;
    }

    void configure(cTag* tag) override
    {
        if (tag && (tag->findParam("font") || tag->findParam("text")))
            fontTag = tag;
        cBasicEffect::configure(tag);
    }

    // The font is tried at load as well, so that a check hears of one that
    // cannot be used; the text itself is made at the first draw.
    int load() override
    {
        if (text->empty())
            return 0;
        cTextBitmap probe;
        std::string error;
        if (rasterizeText({"x"}, FONT_FOLDER + *font, 16, 0, 1, &probe, &error))
            return 0;
        // The draw's log line follows; the finding is told once.
        if (host)
            host->report(FX_ERROR, fontTag, "effect %s: %s; the text is not drawn", name, error.c_str());
        return 0;
    }

    void unload() override
    {
        if (texture)
            glDeleteTextures(1, &texture);
        texture = 0;
        dirty = true;
    }

    void draw() override
    {
        if (text->empty())
            return;
        float alpha = color->value.v4.w * fade->value.f * lifeAlpha();
        if (alpha <= 0)
            return;
        cPixelSpace space;
        int pixels = std::max(4, int(std::lround(size->value.f * float(space.height))));
        if (pixels != rasterHeight)
            dirty = true;
        if (dirty)
            rasterize(pixels);
        if (!texture || bitmapWidth == 0)
            return;

        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        const vec4f& c = color->value.v4;
        glColor4f(c.x, c.y, c.z, alpha);

        float w = float(bitmapWidth), h = float(bitmapHeight);
        float x = pos->value.v3.x * float(space.width);
        x += align->value.i == 0 ? w / 2 : align->value.i == 2 ? -w / 2 : 0;
        float y = pos->value.v3.y * float(space.height);
        float since = demoTime() - start->value.f;
        if (since > 0)
            y += scroll->value.f * float(space.height) * since;
        // Whole pixels keep the glyphs sharp.
        glTranslatef(std::floor(x - w / 2), std::floor(y - h / 2), 0);
        float u = w / float(textureWidth), v = h / float(textureHeight);
        glBegin(GL_QUADS);   // the bitmap's top row is texture row 0
        glTexCoord2f(0, v);
        glVertex2f(0, 0);
        glTexCoord2f(u, v);
        glVertex2f(w, 0);
        glTexCoord2f(u, 0);
        glVertex2f(w, h);
        glTexCoord2f(0, 0);
        glVertex2f(0, h);
        glEnd();
    }

private:
    float lifeAlpha()
    {
        const vec3f& l = life->value.v3;
        if (l.x + l.y + l.z <= 0)
            return 1;
        float t = demoTime() - start->value.f;
        if (t < 0)
            return 0;
        if (t < l.x)
            return t / l.x;
        if (t < l.x + l.y)
            return 1;
        if (t < l.x + l.y + l.z)
            return 1 - (t - l.x - l.y) / l.z;
        return 0;
    }

    void rasterize(int pixels)
    {
        dirty = false;
        rasterHeight = pixels;
        cTextBitmap bitmap;
        std::string error;
        if (!rasterizeText(splitLines(*text), FONT_FOLDER + *font, pixels, align->value.i, spacing->value.f,
                           &bitmap, &error)) {
            finding(FX_ERROR, fontTag, "effect %s: %s; the text is not drawn", name, error.c_str());
            bitmapWidth = 0;
            return;
        }
        bitmapWidth = bitmap.width;
        bitmapHeight = bitmap.height;
        textureWidth = powerOfTwo(bitmap.width);
        textureHeight = powerOfTwo(bitmap.height);
        std::vector<uint8_t> texels(size_t(textureWidth) * size_t(textureHeight), 0);
        for (int row = 0; row < bitmap.height; ++row)
            std::copy_n(&bitmap.coverage[size_t(row) * size_t(bitmap.width)], bitmap.width,
                        &texels[size_t(row) * size_t(textureWidth)]);
        if (!texture)
            glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, textureWidth, textureHeight, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                     texels.data());
    }

    std::string* text;
    std::string* font;
    cEffectParam* size;
    cEffectParam* pos;
    cEffectParam* align;
    cEffectParam* color;
    cEffectParam* fade;
    cEffectParam* scroll;
    cEffectParam* start;
    cEffectParam* life;
    cEffectParam* spacing;
    const cTag* fontTag = nullptr;   // the tag that gave the font or the text
    GLuint texture = 0;
    bool dirty = true;
    int rasterHeight = 0;
    int bitmapWidth = 0, bitmapHeight = 0;
    int textureWidth = 1, textureHeight = 1;
};

} // namespace

cEffect* makeText()
{
    return new cText;
}
