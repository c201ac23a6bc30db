// shader.h - private to the shader effect library: the effect's state, shared
// by shader.cpp (its params, building the program, the draw) and inputs.cpp
// (what the shader sees each frame: uniforms, channels and the camera).
#pragma once
#include <chrono>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "fx/effect.h"
#include "gl.h"
#include "platform/audio/analysis.h"
#include "program.h"
#include "site.h"
#include "spectrum.h"

// Text params: the SDK's code, listed as "text".
constexpr uint32_t PARAM_TEXT = FX_PARAM_TEXT;
constexpr int CHANNELS = 4;
constexpr double POLL_SECONDS = 1.0;
// u_* params that name no uniform of the program: told one by one up to
// this many, then counted.
constexpr int UNDECLARED_REPORTED = 20;
// Shader effects that draw into a named output at once.
constexpr int PASSES_MAX = 8;
// What the two float targets of @previous (or of an output) may take together.
constexpr int64_t FEEDBACK_BYTES_MAX = int64_t(2) << 30;

enum cChannelKind {
    CHANNEL_NONE,
    CHANNEL_TEXTURE,
    CHANNEL_MUSIC,
    CHANNEL_FRAME,
    CHANNEL_PREVIOUS,
    CHANNEL_KEYBOARD,
    CHANNEL_CUBE,
    CHANNEL_UNKNOWN
};

// The @keyboard texture: one texel a key code (the browsers' keyCode, 65
// for A), row 0 held, row 1 pressed since the last frame, row 2 toggled by
// each press; 255 or 0.
constexpr int KEYBOARD_KEYS = 256;

struct cChannel {
    std::string value;
    cChannelKind kind = CHANNEL_NONE;
    cTexture* texture = nullptr;
    const cTag* tag = nullptr;   // the tag that named it
    // A shader site's sampler settings (imported projects): filter nearest,
    // linear or mipmap; wrap clamp or repeat. Empty: the texture's own.
    std::string filter, wrap;
    GLuint sampler = 0;   // a GL sampler object of those settings, made at first use
    // @cube: the pictures (one, or six faces), and the cube map made of them.
    std::vector<std::string> pictures;
    GLuint cube = 0;
    int faceSize = 0;
    bool cubeTried = false;
};

// The largest side of a cube map's face, in texels.
constexpr int CUBE_FACE_MAX = 2048;

// A u_* param: its values and where the program wants them.
struct cUniformParam {
    std::string name;
    float values[4] = {0, 0, 0, 0};
    int count = 1;
    GLint location = -1;
    int components = 0;   // of the uniform in the program; 0: not set
    const cTag* tag = nullptr;   // the tag that gave it last
};

struct cLocations {
    GLint resolution, time, globalTime, timeDelta, frameRate, frame, mouse, date, sampleRate, channelTime,
        channelResolution;
    GLint channel[CHANNELS];
    GLint cameraPos, cameraView, cameraProjection, cameraFov, origin;
};

// A texture the effect owns.
struct cOwnTexture {
    GLuint id = 0;
    int width = 0, height = 0;

    // Makes it width x height of that format when it is not that size yet
    // (its texels undefined); true when it was (re)made.
    bool ensure(int w, int h, GLint internalFormat, GLenum format, GLenum type)
    {
        if (id && w == width && h == height)
            return false;
        if (!id)
            glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        width = w;
        height = h;
        return true;
    }
    void release()
    {
        if (id)
            glDeleteTextures(1, &id);
        id = 0;
        width = height = 0;
    }
};

class cShader : public cEffect {
public:
    cShader();
    ~cShader() override;
    cEffectParams* params() override { return &listed; }
    void configure(cTag* tag) override;
    int load() override;
    void unload() override;
    void update(float step) override;
    void draw() override;
    void mouse(int32_t, uint32_t buttons, float* position) override;

private:
    static void readText(cTag* tag, const char* param, std::string& out);
    // A finding for the demo maker, through the host beside the log line.
    void report(int kind, const cTag* at, const char* format, ...) __attribute__((format(printf, 4, 5)));
    bool uses(cChannelKind kind) const;
    // The tag that named the first channel of that kind.
    const cTag* channelTag(cChannelKind kind) const;
    // Every u_* param of the tag, kept across tags.
    void readUniformParams(cTag* tag);
    void readChannels(cTag* tag);
    // Reads, wraps, compiles and links the files; the program changes only
    // when that succeeds.
    void build();
    void findLocations();
    // Where each u_* param goes, by the type the program declares for it.
    void bindUniformParams();
    void openMusic();
    // The demo time at which the music's time 0 falls.
    float musicStart();
    // iChannelTime: a channel's own clock at demo time `time` (the music's
    // for @music, a video effect's clip time for its texture), else `time`.
    float channelTime(const cChannel& c, float time);
    void updateMusic();
    // The keys as the player's window has them now, into the texture.
    void updateKeyboard();
    // The texture of a channel and its size.
    GLuint channelTexture(const cChannel& c, float size[3]);
    // The channels' textures on units 0 to 3; without `bind` the cube maps
    // taken off again, so that no later effect finds one bound.
    void bindChannels(bool bind = true);
    // A channel's sampler settings for the active unit: a sampler object
    // where the GL has them (two channels may share a texture), else on the
    // texture itself. `unit` 0 to 3; false: taken off again.
    static void applySampler(cChannel& c, int unit, bool on);
    // The frame's pass over the viewport vp at demo time `time`, onto the
    // screen or into the output; without `toScreen` (a frame not drawn)
    // only what feeds later frames, @previous or the output, is drawn.
    void drawPass(const GLint vp[4], float time, bool toScreen);
    // The pass of a frame that was updated and not drawn.
    void drawHidden();
    // The @previous targets ready and bound for this frame; false, told
    // once, when they are past their budget or the GL refuses them.
    bool feedbackTargets(int width, int height);
    void setUniforms(const GLint vp[4], bool ownTarget, float time);
    // The camera as the object effect sees it (see the opening comment).
    void setCamera(const GLint vp[4]);
    // The viewport's quad in clip space (generic attribute 0), with texture
    // coordinates from 0 to 1.
    static void quad();

    void readOutput(cTag* tag);
    // site="project.json": every pass of a shader site's export, the
    // buffers run by this effect before its own image pass.
    void importSite(cTag* tag, const char* file);
    // Findings of a pass made by an import stand at the import's tag.
    void adoptTag(const cTag* tag);
    // The shader effect of the demo whose output has that name, or null.
    cShader* passNamed(const std::string& name) const;
    // A texture channel that names a pass's output: this one's own (its
    // previous frame) or another's.
    void resolvePass(cChannel& c);
    // Where this pass draws: its viewport in the window, or the whole
    // output texture.
    void passViewport(GLint vp[4]) const;

    static constexpr size_t PARAM_COUNT = 15;
    cRenderState state;
    cEffectParam params_[PARAM_COUNT];
    cEffectParam* pointers[PARAM_COUNT];
    cEffectParams listed;

    std::string fragmentName, vertexName, commonName, musicName, outputName;
    // A pass of an imported project: its code and the project's common code,
    // in place of files.
    std::string inlineSource, inlineCommon;
    bool siteTried = false;
    std::vector<std::unique_ptr<cShader>> sitePasses;   // the buffers, in order
    std::vector<std::unique_ptr<cTag>> siteTags;        // what configured them
    cTexture* outputTexture = nullptr;   // registered with the host under outputName
    GLuint outputOwnId = 0;              // the id it came with, given back at unload
    cChannel channels[CHANNELS];
    std::vector<cUniformParam> uniformParams;
    std::unordered_map<std::string, size_t> uniformIndex;   // uniformParams by name
    const cTag *fragmentTag = nullptr, *vertexTag = nullptr, *musicTag = nullptr, *outputTag = nullptr,
               *commonTag = nullptr;
    bool channelError = false, uniformsStale = false, musicStartGiven = false;

    GLuint program = 0;
    bool needsBuild = true;
    cLocations loc{};
    cFileStamp fragmentStamp, vertexStamp, commonStamp;
    // The files are looked at again once the demo's steps add up to
    // POLL_SECONDS, never by the wall clock, so that an offline render reads
    // them at the same demo times however long its frames take. Only a
    // frame that does not move the clock (paused) polls by the wall clock.
    double sincePoll = 0;   // hundredths of a second
    std::chrono::steady_clock::time_point lastPoll;

    float timeDelta = 0;
    // iFrame: the demo frames this effect was updated in before this one,
    // drawn or not, so that a render of a range counts as a whole one does.
    int frame = 0, updates = 0;
    bool drawPending = false;   // updated, and not drawn since
    float pendingTime = 0;      // the demo time of that update
    int stillFrames = 0;        // updates in a row whose step was 0
    float mouseAt[4] = {0, 0, 0, 0};
    std::set<std::string> warned;   // the camera values said to be unusable

    cOwnTexture frameCopy, musicTexture, keyboardTexture, feedback[2];
    uint8_t keys[3][KEYBOARD_KEYS] = {};   // the @keyboard rows
    // Keys pressed since the last frame, told by the window's events (a
    // press and release between two frames counts too); watched while a
    // @keyboard channel is in use.
    uint8_t pressedSince[KEYBOARD_KEYS] = {};
    bool watchingKeys = false;
    static int keyEvent(void* self, union SDL_Event* event);
    void watchKeys(bool on);
    // Makes the cube map of a @cube channel from its pictures, once; an
    // error told at the channel's tag when they do not make one.
    void makeCube(cChannel& c, int index);
    // The GL objects a channel made (its cube map, its sampler).
    static void releaseChannel(cChannel& c);
    // Bit i: channel i is a cube map.
    unsigned cubeChannels() const;
    unsigned builtCubes = 0;   // as the program was built for
    int current = 0;   // the feedback target drawn this frame
    GLuint framebuffer = 0;
    bool feedbackWarned = false;

    cMusicAnalysis* analysis = nullptr;
    bool musicTried = false, musicWarned = false;
    double musicTime = -1e30;
    cSpectrum spectrum;
    std::vector<float> samples, texels;
};
