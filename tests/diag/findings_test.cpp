// The pieces of the checker in-process: findings told once and sorted, the
// reading of values by kind, suggestions, the vocabulary against the camera
// handler that reads it, the missing-texture checker and the audio line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "demo/vocabulary.h"
#include "platform/audio/audio.h"
#include "platform/log.h"
#include "scene/gl_fixture.h"
#include "scene/resources.h"
#include "script/diagnostics.h"
#include "script/location.h"
#include "script/script.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

// Collecting keeps findings in the order they were told, while printing sorts them. The tags are
// therefore told out of order, against both file name and line.
TEST(Findings, ToldOncePerTagAndSortedByFileAndLine)
{
    cTag root;
    cTag* late = root.addChild("late");
    cTag* early = root.addChild("early");
    cTag* other = root.addChild("other");
    setLocation(late, "b.txt", 9, 1);
    setLocation(early, "b.txt", 2, 5);
    setLocation(other, "a.txt", 30, 1);

    cDiagnostics told;
    told.setCollecting(true);
    // Three rounds leave one warning and one error. What counts as the same finding is the tag
    // with its formatted text, so "late 2" below is new although its format string is not.
    for (int replay = 0; replay < 3; ++replay) {   // a tag run again says nothing new
        told.warn(late, nullptr, "late %d", 1);
        told.error(early, nullptr, "early");
    }
    told.warn(late, nullptr, "late %d", 2);   // another finding of the same tag
    told.warn(other, nullptr, "other");
    // An empty location has no file to name, so the text starts with the program's name instead.
    told.report({}, NOTICE_WARNING, nullptr, "no place");
    EXPECT_EQ(told.errors(), 1);
    // The four are late 1, late 2, other and the one without a place.
    EXPECT_EQ(told.warnings(), 4);

    std::vector<std::string> texts;
    for (const cFinding& f : told.collected())
        texts.push_back(f.text());
    EXPECT_EQ(texts, (std::vector<std::string>{"b.txt:9: warning: late 1", "b.txt:2: error: early",
                                               "b.txt:9: warning: late 2", "a.txt:30: warning: other",
                                               "tessary: warning: no place"}));

    char* buffer = nullptr;
    size_t size = 0;
    // The buffer and its size are valid after the stream is flushed or closed, so they are read
    // after fclose. The buffer then belongs to the caller, who frees it.
    FILE* out = open_memstream(&buffer, &size);
    // Quiet filters the printing and not the collection: the first print gives the error alone,
    // the second all five findings, with the placeless one ahead of the files.
    told.setQuiet(true);   // errors only
    told.printCollected(out);
    told.setQuiet(false);
    told.printCollected(out);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, size), "b.txt:2: error: early\n"
                                         "tessary: warning: no place\n"
                                         "a.txt:30: warning: other\n"
                                         "b.txt:2: error: early\n"
                                         "b.txt:9: warning: late 1\n"
                                         "b.txt:9: warning: late 2\n");
    std::free(buffer);
}

TEST(Findings, ValuesReadAsTheirKind)
{
    // Blanks are allowed around a number and after a comma, but not before one: "1, 2, 3" reads,
    // while "1 ,2,3" has text after number 1. A vector may hold fewer numbers than its kind, not
    // more.
    struct {
        eValueKind kind;
        const char* value;
        const char* problem;   // the start of it; empty: reads
    } cases[] = {
        {VALUE_INTEGER, " 640 ", ""},
        {VALUE_INTEGER, "-3", ""},
        {VALUE_INTEGER, "big", "is not a number (read as 0)"},
        {VALUE_INTEGER, "1.5", "is not a whole number (read as 1)"},
        {VALUE_INTEGER, "99999999999", "is too large"},
        {VALUE_FLAG, "yes", "is not a number (read as 0, off)"},
        {VALUE_FLOAT, "0.25", ""},
        {VALUE_FLOAT, "1e3", ""},
        {VALUE_FLOAT, "soon", "is not a number"},
        {VALUE_FLOAT, "1.5s", "has text after its number"},
        {VALUE_FLOAT, "nan", "is not a finite number"},
        {VALUE_VEC3, "0.5,0.5", ""},   // the components left out are 0
        {VALUE_VEC3, "1, 2, 3", ""},
        {VALUE_VEC3, "big", "is not a list of numbers"},
        {VALUE_VEC3, "1 ,2,3", "has text after number 1"},
        {VALUE_VEC3, "1,2,3,4", "holds more than 3 numbers"},
        {VALUE_VEC4, "1,,3", "has no number after a comma"},
        {VALUE_VEC4, "0.5,0.5,0.5,1/>\n<c", "has text after number 4"},
        {VALUE_KEY, "", "is empty"},
        {VALUE_TEXT, "anything <at all>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string problem = valueProblem(c.kind, c.value);
        // Compares as many characters as the case gives, so a row can name just the start of a
        // message.
        EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem);
        // An empty expectation would match any message as a prefix, so this line checks that a
        // good value gives no problem at all.
        EXPECT_EQ(problem.empty(), std::string(c.problem).empty()) << problem;
    }
    // Line breaks and tabs are written out as escapes, which keeps a finding on one line; text
    // beyond 40 characters is cut and marked with dots.
    EXPECT_EQ(shown("a\nb\tc"), "a\\nb\\tc");
    EXPECT_EQ(shown(std::string(50, 'x').c_str()), std::string(40, 'x') + "...");
}

TEST(Findings, SuggestionsAreLikelyTyposOnly)
{
    // color and color2 are both listed, so "colour2" has to pick the nearer one: color2 is one
    // letter away, color two.
    const std::vector<const char*> words = {"draworder", "add", "texture", "color", "color2", "filename", "orbit"};
    struct {
        const char* word;
        const char* suggested;   // null: none
    } cases[] = {
        {"draworderr", "draworder"}, {"ad", "add"},       {"TEXTURE2", "texture"}, {"colour", "color"},
        {"colour2", "color2"},       {"file", "filename"}, {"fyl", nullptr},       {"banana", nullptr},
        {"fi", nullptr},             {"add", nullptr},   // the word itself is no typo
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const char* got = closestWord(c.word, words);
        EXPECT_STREQ(got ? got : "(none)", c.suggested ? c.suggested : "(none)");
    }
}

// Every camera param the vocabulary lists is one the camera tag's handler
// reads: set alone, it changes the camera; a key param changes the key.
TEST(Findings, TheCameraWordsAreTheOnesTheHandlerReads)
{
    // Puts the camera's values into one text, so a single comparison notices a change in any of
    // them. A param that sets a field missing here would look as if it were not read.
    auto snapshot = [](const cCamera& c) {
        char text[512];
        std::snprintf(text, sizeof text, "%g %g %g %g,%g,%g %g,%g,%g %g,%g,%g %g,%g,%g,%g %g %g %g %d %g %g", c.fov,
                      c.znear, c.zfar, c.pos.x, c.pos.y, c.pos.z, c.rot.x, c.rot.y, c.rot.z, c.lookat.x, c.lookat.y,
                      c.lookat.z, c.viewport.x, c.viewport.y, c.viewport.z, c.viewport.w, c.speed, c.loopStart,
                      c.loopEnd, c.loopMode, c.frame, c.direction);
        return std::string(text);
    };
    const cCommand* camera = findCommand("camera");
    // The loops below go through this pointer, so the test stops here if the command is unknown.
    ASSERT_NE(camera, nullptr);
    for (const cWord& word : camera->params) {
        // The snapshot holds no name, so that param could not show a difference.
        if (std::string(word.name) == "mode" || std::string(word.name) == "name")
            continue;
        SCOPED_TRACE(word.name);
        // Two separate sets of resources, so the second camera tag makes a camera of its own
        // instead of changing the first.
        cResources plain, set;
        cTag tags;
        cTag* without = tags.addChild("camera");
        without->addParam("name", "c");
        cTag* with = tags.addChild("camera");
        with->addParam("name", "c");
        // One value serves the different kinds: four components for a vec4, and a leading 2 for a
        // single number. A param whose default is already 2 would show no change.
        with->addParam(word.name, "2,3,4,5");
        cameraTag(&plain, without);
        cameraTag(&set, with);
        ASSERT_EQ(set.cameras.size(), 1u);
        EXPECT_NE(snapshot(*plain.cameras[0]), snapshot(*set.cameras[0]));
    }
    for (const cWord& word : camera->childParams) {
        SCOPED_TRACE(word.name);
        cCamera a, b;
        cTag key;
        // The same tag is used twice, so this key has to be added before the param is put on the
        // tag.
        a.addKey(&key);
        key.addParam(word.name, "2,3,4,5");
        testing::internal::CaptureStdout();   // the fov line
        b.addKey(&key);
        testing::internal::GetCapturedStdout();
        const cCameraKey& x = a.keys[0];
        const cCameraKey& y = b.keys[0];
        // Comparing x is enough for the vectors, as the first component of the value goes there.
        bool changed = x.t != y.t || x.fov != y.fov || x.pos.x != y.pos.x || x.rot.x != y.rot.x ||
                       x.lookat.x != y.lookat.x || x.viewport.x != y.viewport.x;
        EXPECT_TRUE(changed);
    }
}

// Adds nothing to GLTest and gives the test below a group name of its own.
class MissingTexture : public GLTest {};

// A picture that is missing shows as a magenta-and-black checker of 2 x 2
// texel squares, not as whatever the texture memory held.
TEST_F(MissingTexture, IsAMagentaAndBlackChecker)
{
    cResources resources;
    cTexture* missing = nullptr;
    printed([&] { missing = resources.getTexture("gone.png"); });
    ASSERT_NE(missing, nullptr);
    ASSERT_NE(missing->gl.id, 0u);
    ASSERT_EQ(missing->gl.bytesPerPixel, 3);
    glBindTexture(GL_TEXTURE_2D, missing->gl.id);
    // 0x55 is neither 0 nor 255, so a byte that was not read back from the texture fails the
    // check.
    std::vector<uint8_t> texels(8 * 8 * 3, 0x55);
    // Rows are read without padding, as the index (y * 8 + x) * 3 below expects.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Writes the whole level without knowing the buffer's size: the vector is large enough for a
    // texture of 8 x 8 texels and no larger.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, texels.data());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const uint8_t* t = &texels[size_t(y * 8 + x) * 3];
            // Halving the coordinates makes the squares two texels wide: (0,0) and (2,2) have even
            // sums and are magenta, (2,0) gives 1 + 0 and is black.
            uint8_t on = (x / 2 + y / 2) % 2 == 0 ? 255 : 0;
            EXPECT_EQ(t[0], on);   // blue
            EXPECT_EQ(t[1], 0);    // green
            EXPECT_EQ(t[2], on);   // red
        }
    }
    // A texture made on purpose keeps what it is given: no checker there.
    cTexture* made = resources.createTexture(8, 8, 24, false, "made");
    // Sized for 8 x 8 texels at 24 bits, three bytes each, as the texture was created.
    std::vector<uint8_t> grey(8 * 8 * 3, 0x80);
    made->gl.upload(grey.data());
    glBindTexture(GL_TEXTURE_2D, made->gl.id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, texels.data());
    // The read above overwrote the checker left in the buffer, so a match means that the grey came
    // from the texture.
    EXPECT_EQ(texels, grey);
}

// No output device: one log line with the reason, and the music is silent
// (the silent device still opens).
TEST(AudioDevice, ADeviceThatDoesNotOpenIsOneLogLine)
{
    cTempDir dir;
    cLog* log = getLog();
    // The name is relative and the file is read back through dir, so the temporary directory has
    // to be the working directory.
    log->setFile("log.txt");
    log->setOutputs(LOG_TO_FILE);
    log->setEnabled(true);
    // The variable holds for the whole process: after the test it stays at "dummy", the value set
    // next.
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    EXPECT_FALSE(audioInit(AUDIO_DEVICE_DEFAULT, 44100, 0, nullptr, nullptr));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Has to succeed after the failed attempt, so a failure must leave the audio code ready for
    // another call.
    EXPECT_TRUE(audioInit(AUDIO_DEVICE_SILENT, 44100, 0, nullptr, nullptr));
    audioFree();
    // The log is shared by the process, so it is switched off again before the test ends.
    log->setEnabled(false);
    std::vector<std::string> messages = logMessages(dir.read("log.txt"));
    // Comparing the whole list also proves that opening the silent device logged nothing. The part
    // in brackets is SDL's own error text, so the test depends on its wording.
    EXPECT_EQ(messages, std::vector<std::string>{"ERROR audio: no output device could be opened (Audio target "
                                                 "'nosuchdriver' not available); the music is silent"});
}

// The sound library's own error lines stay off the console when a device
// cannot be opened (ALSA, asked for a device that does not exist).
TEST(AudioDevice, TheSoundLibraryKeepsItsNoiseToItself)
{
    cTempDir dir;
    dir.write("data/t.txt", "<demo width=\"64\" height=\"48\"><event time=\"0\"><exit/></event><run/></demo>");
    // ALSA prints from inside the process, past the program's log, so the player runs as a child
    // whose output can be searched. The variables are handed to that run and leave this process
    // alone.
    cRunResult run = cProcess::run({TESSARY_BINARY, "t.txt"}, dir.root.string(), 60,
                                   {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=alsa", "AUDIODEV=nosuchdevice"});
    // Missing sound is no failure: the demo still plays to its exit event and ends with 0.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("ALSA lib"), std::string::npos) << run.output;
    std::string log = dir.read("log.txt");
    // The reason in brackets depends on the machine's sound library, so just the text on either
    // side of it is checked.
    EXPECT_NE(log.find("ERROR audio: no output device could be opened ("), std::string::npos) << log;
    EXPECT_NE(log.find("); the music is silent"), std::string::npos);
}

} // namespace
