// The audio device and message boxes in a headless run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/audio.h"
#include "platform/messagebox.h"
#include "platform/window.h"

namespace {

// The tests never touch a real sound card (CTest's environment may not say so).
const bool dummyAudio = setenv("SDL_AUDIODRIVER", "dummy", 0) == 0;

TEST(Audio, DefaultDeviceElseTheSilentOne)
{
    ASSERT_TRUE(dummyAudio);
    freeAudio();
    EXPECT_EQ(audioState(), AUDIO_CLOSED);
    EXPECT_TRUE(audioInit(AUDIO_DEVICE_DEFAULT, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(audioState(), AUDIO_OPEN);
    EXPECT_GT(audioFrequency(), 0u);
    EXPECT_FALSE(audioInit(AUDIO_DEVICE_DEFAULT, 44100, 0, nullptr, nullptr));   // already open
    EXPECT_TRUE(audioStop());
    EXPECT_TRUE(audioFree());
    EXPECT_EQ(audioState(), AUDIO_CLOSED);
    EXPECT_FALSE(audioFree());

    EXPECT_FALSE(audioInit(7, 44100, 0, nullptr, nullptr));
    EXPECT_TRUE(audioInit(AUDIO_DEVICE_SILENT, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(audioState(), AUDIO_SILENT);
    freeAudio();
    EXPECT_EQ(audioState(), AUDIO_CLOSED);

    cWindowHandle none = nullptr;
    initAudio(&none);
    EXPECT_EQ(audioState(), AUDIO_OPEN);
    initAudio(nullptr);   // already open: both calls refused, nothing reported
    EXPECT_EQ(audioState(), AUDIO_OPEN);
    freeAudio();
}

TEST(MessageBox, HeadlessGoesToTheErrorStreamAndReturns)
{
    testing::internal::CaptureStderr();
    messageBox("Window Creation Error.", "ERROR", MESSAGE_ICON_EXCLAMATION);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Window Creation Error.\n");
}

} // namespace
