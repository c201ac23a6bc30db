// Key triggers by bank, the key log, the "trigger" param and key banks.
#include <filesystem>

#include "demo/fixture.h"
#include "platform/winapi.h"

namespace {

using Lines = std::vector<std::string>;

// Shared setup for the key tests: start() builds a player from a script body, press() types a key
// into it, and marks() tells which events fired since the record was last emptied.
class cKeyTest : public cDemoTest {
protected:
    std::unique_ptr<fDemo> demo;
    uint8_t keyboard[256] = {};

    void start(const std::string& body, const std::string& params = "")
    {
        // The script adds the recorder r ahead of the body, so an r tag with a mark inside an
        // event leaves a configure line when that event fires.
        read(demoWith("<add type=\"recorder\" name=\"r\"/>" + body, params));
        demo.reset(new fDemo);
        demo->apply(script->children[0].get());
        // Lines recorded while the script was applied are dropped, so marks() tells what the test
        // itself sets off.
        records->clear();
    }
    void TearDown() override
    {
        // The player goes before the base class takes down its own part. The keyboard state is not
        // a member of the player, so it is cleared by hand, or a held Shift could reach the next
        // test.
        demo.reset();
        uint8_t none[256] = {};
        setKeyboardState(none);
        cDemoTest::TearDown();
    }
    void press(int vk, bool shift = false)
    {
        // Shift is set before the key is sent because the character comes from the keyboard state:
        // the 7 key gives 7 without it and & with it.
        keyboard[VK_SHIFT] = shift ? KEY_DOWN : 0;
        setKeyboardState(keyboard);
        demo->key(vk, true);
        demo->key(vk, false);
    }
    // The marks of the events that fired, in order.
    Lines marks()
    {
        Lines out;
        // The prefix is 19 characters long and the value ends at the " | " before the time, so
        // "r:configure r mark=a2 | time=0" yields a2.
        for (const std::string& l : recorded("r:configure r mark="))
            out.push_back(l.substr(19, l.find(" | ") - 19));
        records->clear();
        return out;
    }
};

TEST_F(cKeyTest, TriggersFireByCharacterAndBankInListOrder)
{
    // No case selects bank 3, so the a3 mark must stay away. The key "&#" fires on a plain &: its
    // first character is enough.
    start("<event key=\"a\" bank=\"2\"><r mark=\"a2\"/></event><event key=\"a\"><r mark=\"a-any\"/></event>"
          "<event key=\"A\"><r mark=\"A\"/></event><event key=\"a\" bank=\"3\"><r mark=\"a3\"/></event>"
          "<event key=\"5\" time=\"99\"><r mark=\"5-timed\"/></event><event key=\"&#\"><r mark=\"amp\"/></event>");
    struct {
        const char* what;
        int bank;
        int vk;
        bool shift;
        Lines fired;
    } cases[] = {
        {"bank 0: only the every-bank trigger", 0, 'A', false, {"a-any"}},
        {"bank 2: its own, then every bank, in list order", 2, 'A', false, {"a2", "a-any"}},
        {"Shift gives the upper case, matched only as such", 2, 'A', true, {"A"}},
        {"a timeline event with a key fires on the key too", 0, '5', false, {"5-timed"}},
        {"Shift+7 gives &", 0, '7', true, {"amp"}},
        {"space and control characters fire nothing", 2, VK_SPACE, false, {}},
        {"a key without a character fires nothing", 2, VK_F1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The player keeps its bank between presses, so each case sets its own.
        demo->keyBank = c.bank;
        press(c.vk, c.shift);
        EXPECT_EQ(marks(), c.fired);
    }
}

TEST_F(cKeyTest, KeyLogAppendsTwoLinesPerPrintablePress)
{
    start("<event key=\"q\"><r mark=\"q\"/></event>");
    demo->frameStartTime = 12.34f;
    demo->keyBank = 7;
    press('Q');
    press(VK_SPACE);
    press('Q', true);
    // Three presses give two entries: space writes nothing, while the shifted Q is logged although
    // no event has that key. An entry stands for the press, not for a trigger that fired.
    EXPECT_EQ(dir.read("keylog.txt"), "\t<event time=\"12.3\" bank=\"7\" trigger=\"q\">\n\t</event>\n"
                                      "\t<event time=\"12.3\" bank=\"7\" trigger=\"Q\">\n\t</event>\n");
    size_t logged = dir.read("keylog.txt").size();
    keyLog = false;
    press('Q');
    EXPECT_EQ(dir.read("keylog.txt").size(), logged);
    // A key log that cannot be opened loses the line, not the trigger.
    keyLog = true;
    // A directory under the log's name makes opening it fail. The file has to go first, as the
    // name must be free.
    std::filesystem::remove("keylog.txt");
    std::filesystem::create_directory("keylog.txt");
    // Discards the marks of the presses above.
    marks();
    press('Q');
    EXPECT_EQ(marks(), Lines{"q"});
}

TEST_F(cKeyTest, TriggerParamPressesKeysFromTheScript)
{
    // Two triggers must stay silent. "A" would need Shift, which the param does not press. "1"
    // would show a character used directly as a virtual key code: 'a' is 0x61, which is
    // VK_NUMPAD1.
    start("<event key=\"a\"><r mark=\"a\"/></event><event key=\"1\"><r mark=\"1\"/></event>"
          "<event key=\"5\"><r mark=\"5\"/></event><event key=\"A\"><r mark=\"A\"/></event>"
          "<event key=\",\"><r mark=\",\"/></event><event key=\"/\"><r mark=\"/\"/></event>");
    struct {
        const char* value;
        Lines fired;
    } cases[] = {
        {"A", {"a"}},       // an upper-case letter presses that letter's key
        {"a", {"a"}},       // so does the lower case the key log writes
        {"5", {"5"}},       // a digit presses the digit key
        {"Apple", {"a"}},   // only the first character counts
        {",", {","}},       // unshifted punctuation presses its own key
        {"/", {"/"}},
        {" ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        demo->apply(read(std::string("<event trigger=\"") + c.value + "\"/>"));
        EXPECT_EQ(marks(), c.fired);
    }
}

TEST_F(cKeyTest, TriggersThatFireThemselvesStopAtTheRecordOnTheStack)
{
    start("<event key=\"a\" trigger=\"b\"><r mark=\"a\"/></event><event key=\"b\" trigger=\"a\"><r mark=\"b\"/></event>"
          "<event key=\"c\" trigger=\"c\"><r mark=\"c\"/></event>");
    // The param fires before the event's own children: a sets off b, b finds a still running and
    // goes no further, so b's mark is recorded first and a's after it.
    press('A');
    EXPECT_EQ(marks(), (Lines{"b", "a"}));
    press('C');
    EXPECT_EQ(marks(), Lines{"c"});
}

TEST_F(cKeyTest, KeyBanksClampOnceAfterAllParams)
{
    start("");
    // Banks run from 0 to 10, and the clamp waits for the final sum: 0 + 15 - 10 gives 5, where
    // clamping at each step would give 0. The large values leave the 32-bit range midway, so the
    // sum needs a wider type; wrapping -2147483648 - 1 would end at bank 10 instead of 0.
    struct {
        int from;
        const char* params;
        int bank;
    } cases[] = {
        {0, "set=\"12\"", 10},
        {1, "dec=\"3\"", 0},
        {0, "inc=\"15\" dec=\"10\"", 5},
        {4, "other=\"9\"", 4},
        {9, "inc=\"2147483647\" inc=\"2147483647\" dec=\"2147483647\"", 10},
        {2, "dec=\"2147483647\" dec=\"2147483647\" inc=\"2147483647\" inc=\"2147483647\"", 2},
        {0, "dec=\"2147483647\" dec=\"2147483647\" set=\"-2147483648\" dec=\"1\"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        demo->keyBank = c.from;
        demo->apply(read(std::string("<event><keybank ") + c.params + "/></event>"));
        EXPECT_EQ(demo->keyBank, c.bank);
    }
}

TEST_F(cKeyTest, EscapeClosesTheWindowOnDownAndUp)
{
    start("");
    ASSERT_NE(demo->hwnd, nullptr);
    demo->key(VK_ESCAPE, true);
    EXPECT_EQ(demo->hwnd, nullptr);
    // The key comes up when the window is already gone, which must do no harm.
    demo->key(VK_ESCAPE, false);
    EXPECT_EQ(demo->hwnd, nullptr);
}

TEST_F(cDemoTest, KeyLogPastedIntoAScriptReplaysTheSamePresses)
{
    const std::string triggers =
        "<add type=\"recorder\" name=\"r\"/><event key=\"a\"><r mark=\"a\"/></event>"
        "<event key=\"7\"><r mark=\"7\"/></event><event key=\"z\" bank=\"1\"><r mark=\"z1\"/></event>";
    read(demoWith(triggers));
    {
        fDemo demo;
        demo.apply(script->children[0].get());
        demo.key('A', true);
        // The log keeps one decimal, so 0.02 is written as 0.0 and the replay reaches this press
        // before its exit at 0.05.
        demo.frameStartTime = 0.02f;
        demo.key('7', true);
        demo.keyBank = 1;
        demo.key('Z', true);
    }
    Lines live = recorded("r:configure");
    records->clear();
    std::string log = dir.read("keylog.txt");
    std::filesystem::remove("keylog.txt");
    // Bank 1 is selected up front because z's trigger needs it; a and 7 name no bank and fire in
    // bank 1 too.
    play(demoWith(triggers + "<keybank set=\"1\"/>" + log + "<event time=\"0.05\"><exit/></event><load/><run/>",
                  "lockfps=\"1\""));
    Lines replayed = recorded("r:configure");
    // The sizes are asserted first, so the loop below cannot index past either list.
    ASSERT_EQ(live.size(), 3u);
    ASSERT_EQ(replayed.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(replayed[i].substr(0, replayed[i].find(" | ")), live[i].substr(0, live[i].find(" | ")));
}

} // namespace
