// The window title under --watch and --edit shows the latest error the demo
// was told of, an effect's as the script's, until a reload that has none;
// a later reload tells its findings afresh.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/xplayer.h"

namespace {

using namespace xplayer;

class TitleFindings : public XPlayerTest {
protected:
    std::string title() { return xdotool({"getwindowname", window}); }
    bool titleHas(const std::string& text)
    {
        return waitUntil(EVENT_SECONDS, [&] { return title().find(text) != std::string::npos; });
    }
};

std::string script(const std::string& reporterParams)
{
    return "<demo name=\"findings\" width=\"160\" height=\"120\">\n"
           "<loadplugin file=\"libfx_basic.so\"/>\n"
           "<loadplugin file=\"./fxreport.so\"/>\n"
           "<add type=\"note\" name=\"note\"/>\n"
           "<add type=\"reporter\" name=\"r\"/>\n"
           "<r " +
           reporterParams +
           "/>\n"
           "<draworder effect=\"note\" effect=\"r\"/>\n"
           "<event time=\"0\"><note text=\"ready\"/></event>\n"
           "<event time=\"120\"><exit/></event>\n"
           "<load/>\n<run/>\n</demo>\n";
}

TEST_F(TitleFindings, TheLatestErrorShowsUntilAReloadWithoutOne)
{
    for (const char* option : {"--watch", "--edit"}) {
        SCOPED_TRACE(option);
        std::filesystem::copy_file(std::string(TESSARY_BUILD_DIR) + "/tests/fxreport.so", folder / "fxreport.so",
                                   std::filesystem::copy_options::overwrite_existing);
        startPlayer("findings.*", script("error=\"the thing is broken\" warning=\"odd\""), "effect note: ready",
                    {option, "--mute"});
        EXPECT_TRUE(titleHas(" - script.txt:6: error: the thing is broken")) << title();
        EXPECT_EQ(title().find("odd"), std::string::npos) << "warnings stay off the title";
        // The fix, saved: the reloaded demo has no error to show.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        writeFile(folder / "data/script.txt", script("warning=\"odd\""));
        EXPECT_TRUE(waitUntil(EVENT_SECONDS, [&] {
            return player->output().find("tessary: reloaded script.txt") != std::string::npos;
        })) << player->output();
        EXPECT_TRUE(waitUntil(EVENT_SECONDS, [&] { return title().find("error") == std::string::npos; })) << title();
        // Broken again: told and shown again, though it was told before.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        writeFile(folder / "data/script.txt", script("error=\"the thing is broken\""));
        EXPECT_TRUE(titleHas(" - script.txt:6: error: the thing is broken")) << title();
        std::string out = player->output();
        size_t told = 0;
        for (size_t at = out.find("script.txt:6: error: the thing is broken"); at != std::string::npos;
             at = out.find("script.txt:6: error: the thing is broken", at + 1))
            told += 1;
        EXPECT_EQ(told, 2u) << out;
        player.reset();
    }
}

}   // namespace
