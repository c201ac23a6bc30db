// "video": plays a video file of data/videos/ (`file`: .mp4 .mkv .webm .avi
// .mpg .mov and the other container formats FFmpeg reads) into a texture
// that other effects use by its name (`texture`, the instance name when not
// given), and draws it itself unless `show` is 0.
//
// The frame at demo time T is the clip's frame at (T - `start`) x `speed`
// seconds: before that the first frame, after the end the last one, or with
// `loop` the clip again from its start. The effect must stay in the draw
// order for the texture to follow the clock. A worker thread decodes ahead;
// with `exact` (the default) every frame waits for its own picture, as an
// offline render ("lockfps") needs; with `exact` 0 a frame not decoded yet
// is shown late rather than waited for, except just after a jump of the
// clock (a seek, `--start`, a loop), where the right frame is waited for.
// While the demo fast-forwards or rewinds nothing is waited for.
//
// The texture is created at the first configure (8 x 8, black) and gets the
// size of the powers of two nearest to the video's sides when the file
// opens (at `load`, or at the first update after `file` changes); the video
// is scaled into it whole. The file is looked up there, and its decoder
// opened on a thread of its own: with `exact`, in an offline render and in a
// check the first update waits for it; otherwise frames go on and the
// texture keeps what it showed until the clip is open. A `load` of a clip
// that is open and has not changed opens nothing.
//
// Drawing is as the `image` effect draws: `pos` the centre and `size` the
// width and height as fractions of the viewport, `rotation` in degrees,
// `color` tints, `fade` scales the alpha, `blend` 0 opaque, 1 alpha, 2
// additive, 3 multiply.
//
// A file that is missing, refused (a name leaving data/), over the byte
// budget or the media effects' total, not a video, without a video stream,
// with a codec that has no decoder here, over 4096 pixels a side, truncated
// so that no frame decodes, or whose decoding stalls (no frame in 5 s),
// gives one log line, the same as an error at the tag; the texture stays
// black.
#include <cmath>
#include <future>

#include "media.h"
#include "video_source.h"

namespace {

constexpr double VIDEO_STALL_SECONDS = 5.0;

// A clip's decoder being opened on a thread of its own; letting go of it
// waits for the thread.
struct cVideoOpening {
    std::unique_ptr<cVideoSource> source;   // set by the thread, read once `done` is ready
    std::string error;
    std::future<void> done;

    ~cVideoOpening()
    {
        if (done.valid())
            done.wait();
    }
};

class cVideo : public cMediaEffect {
public:
    cVideo() : cMediaEffect("video")
    {
        file = table.addText("file", "", 255);
        textureName = table.addText("texture", "", 255);
        start = table.addFloat("start", 0, -1e6f, 1e6f);
        speed = table.addFloat("speed", 1, -100, 100);
        loop = table.addBool("loop", false);
        exact = table.addBool("exact", true);
        show = table.addBool("show", true);
        pos = table.addVec3("pos", {0.5f, 0.5f, 0}, -100, 100);
        size = table.addVec3("size", {1, 1, 0}, 0, 100);
        rotation = table.addFloat("rotation", 0, -1e6f, 1e6f);
        fade = table.addFloat("fade", 1, 0, 1);
        color = table.addVec4("color", {1, 1, 1, 1}, 0, 1);
        blend = table.addInt("blend", FX_BLEND_NONE, FX_BLEND_NONE, FX_BLEND_MULTIPLY);
        state.setDepth(false, false);
    }

    void configured() override
    {
        state.setBlend(uint8_t(blend->value.i));
        if (*file != openedFile || loop->value.b != openedLoop)
            reopen = true;   // at the next load or update
        ensureTexture();
    }

    int load() override
    {
        open();
        return 0;
    }

    void unload() override
    {
        opening.reset();
        source.reset();
        attempted = false;
        reopen = true;
    }

    void update(float) override
    {
        if (reopen)
            open();
        takeIn(exact->value.b || offline());
        if (!source)
            return;
        double seconds = (double(demoTime()) - double(start->value.f)) * double(speed->value.f);
        // A thousandth of a frame of slack, for clocks summed from steps.
        int64_t index = int64_t(std::floor(seconds * source->fps() + 1e-3));
        cVideoWait wait = host && host->isSeeking() ? cVideoWait::NEVER
                        : exact->value.b            ? cVideoWait::ALWAYS
                                                    : cVideoWait::AFTER_JUMP;
        cVideoFrame frame = source->want(index, wait, VIDEO_STALL_SECONDS);
        if (!frame.pixels) {
            std::string why = source->stalled();
            if (!why.empty()) {
                fileFault("video", openedFile, why, "the texture stays black");
                source.reset();
                attempted = false;   // the next load tries again
                fillBlack();
            }
            return;
        }
        if (frame.index != uploaded) {
            upload(frame.pixels, source->width(), source->height());
            uploaded = frame.index;
        }
    }

    void draw() override
    {
        if (!show->value.b || !texture || texture->gl.id == 0 || fade->value.f <= 0)
            return;
        GLint v[4] = {0, 0, 1, 1};
        glGetIntegerv(GL_VIEWPORT, v);
        float w = float(v[2] > 0 ? v[2] : 1), h = float(v[3] > 0 ? v[3] : 1);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, w, 0, h, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        texture->gl.bind();
        glEnable(GL_TEXTURE_2D);
        const vec4f& c = color->value.v4;
        glColor4f(c.x, c.y, c.z, c.w * fade->value.f);
        glTranslatef(pos->value.v3.x * w, pos->value.v3.y * h, 0);
        glRotatef(std::fmod(rotation->value.f, 360.0f), 0, 0, 1);
        float x = size->value.v3.x * w * 0.5f, y = size->value.v3.y * h * 0.5f;
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-x, -y);
        glTexCoord2f(1, 0);
        glVertex2f(x, -y);
        glTexCoord2f(1, 1);
        glVertex2f(x, y);
        glTexCoord2f(0, 1);
        glVertex2f(-x, y);
        glEnd();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }

private:
    // The texture other effects find by name, made once per name.
    void ensureTexture()
    {
        if (!host)
            return;
        std::string wanted = textureName->empty() ? std::string(name) : *textureName;
        if (texture && wanted == madeName)
            return;
        texture = host->createTexture(8, 8, 32, false, wanted.c_str());
        madeName = wanted;
        uploaded = -1;
        fillBlack();
    }

    // Looks the file up and starts opening its decoder, unless the clip is
    // the one open (or being opened) and has not changed since.
    void open()
    {
        ensureTexture();
        reopen = false;
        cFileStamp stamp = file->empty() ? cFileStamp{} : stampDataFile(*file);
        if (attempted && *file == openedFile && loop->value.b == openedLoop && stamp == openedStamp) {
            if (offline())
                takeIn(true);
            return;
        }
        opening.reset();
        source.reset();
        openedFile = *file;
        openedLoop = loop->value.b;
        openedStamp = stamp;
        attempted = !file->empty();
        uploaded = -1;
        if (file->empty()) {
            fillBlack();
            return;
        }
        std::string error;
        std::unique_ptr<cStream> stream = openMediaWindow(*file, cVideoLimits{}.fileBytes, &error);
        if (!stream) {
            fileFault("video", openedFile, error, "the texture stays black");
            fillBlack();
            return;
        }
        opening = std::make_unique<cVideoOpening>();
        cVideoOpening* into = opening.get();
        bool loops = openedLoop;
        opening->done = std::async(std::launch::async, [into, loops, in = std::move(stream)]() mutable {
            callMediaLoadHook();
            into->source = cVideoSource::open(std::move(in), loops, cVideoLimits{}, &into->error);
        });
        if (offline())
            takeIn(true);
    }

    // Takes in the decoder once it is open (waiting for it with `wait`),
    // and sizes the texture for it.
    void takeIn(bool wait)
    {
        if (!opening || (!wait && opening->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready))
            return;
        opening->done.wait();
        source = std::move(opening->source);
        std::string error = opening->error;
        opening.reset();
        uploaded = -1;
        if (!source) {
            fileFault("video", openedFile, error, "the texture stays black");
            fillBlack();
            return;
        }
        if (texture && (texture->gl.width != source->width() || texture->gl.height != source->height() ||
                        texture->gl.bytesPerPixel != 4))
            texture->gl.create(source->width(), source->height(), 32);
        fillBlack();
    }

    void fillBlack()
    {
        if (!texture || texture->gl.id == 0)
            return;
        std::vector<uint8_t> black(size_t(texture->gl.width) * size_t(texture->gl.height) * 4, 0);
        upload(black.data(), texture->gl.width, texture->gl.height);
        uploaded = -1;
    }

    // Replaces the texels without touching the binding other effects see.
    void upload(const uint8_t* pixels, int w, int h)
    {
        if (!texture || texture->gl.id == 0 || w != texture->gl.width || h != texture->gl.height ||
            texture->gl.bytesPerPixel != 4)
            return;
        GLint bound = 0, alignment = 4;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glBindTexture(GL_TEXTURE_2D, texture->gl.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    }

    std::string* file;
    std::string* textureName;
    cEffectParam* start;
    cEffectParam* speed;
    cEffectParam* loop;
    cEffectParam* exact;
    cEffectParam* show;
    cEffectParam* pos;
    cEffectParam* size;
    cEffectParam* rotation;
    cEffectParam* fade;
    cEffectParam* color;
    cEffectParam* blend;

    cTexture* texture = nullptr;
    std::string madeName;
    std::unique_ptr<cVideoOpening> opening;   // the clip being opened
    std::unique_ptr<cVideoSource> source;
    std::string openedFile;
    cFileStamp openedStamp;
    bool attempted = false;   // openedFile was opened (or refused) as stamped
    bool openedLoop = false;
    bool reopen = true;
    int64_t uploaded = -1;
};

} // namespace

cEffect* makeVideo()
{
    return new cVideo;
}

