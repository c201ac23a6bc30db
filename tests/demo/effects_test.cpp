// Plug-in modules and effect instances through the dispatcher: loadplugin,
// add, the params listing, lookups by name.
#include "demo/fixture.h"

#include <cstring>

#include "demo/plugin.h"

namespace {

using Lines = std::vector<std::string>;

// demoWith() loads fxrecord.so ahead of the given tags, which is why the log opens with it. The
// bare effect leaves none of the lines looked for, and an effect nobody makes is reported by its
// instance name, n, not by its type.
TEST_F(cDemoTest, AddAsksModulesInOrderAndListsParamsByteForByte)
{
    play(demoWith("<add type=\"recorder\" name=\"r1\" extra=\"x\"/>"
                  "<add type=\"oddtable\" name=\"odd\"/><add type=\"bare\" name=\"b\"/>"
                  "<add type=\"nosuch\" name=\"n\"/>"));
    EXPECT_EQ(logWith({"loadlibrary", "effect", "param"}),
              (Lines{"loadlibrary: fxrecord.so", "effect:recorder params:3\n", "param00 name:tex type:texture\n",
                     "param01 name:cam type:camera\n", "param02 name:speed type:float\n",
                     // a null table name or entry lists as empty text
                     "effect: params:2\n", "param00 name:speed type:float\n", "param01 name: type:\n",
                     "could not find effect: n"}));
    // Created before it has a host; host, name and type set before params().
    Lines calls = recorded();
    // The first four calls belong to r1: the module is asked, then told to make it, and params()
    // comes after construction with the host already set.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 4),
              (Lines{"fxrecord hasFX recorder", "fxrecord getFX recorder", "new recorder", "r1:params host=1"}));
}

TEST_F(cDemoTest, ParamListingNumbersPastNinetyNineAndNamesUnknownTypes)
{
    play(demoWith("<add type=\"lister\" name=\"l\"/>"));
    Lines lines;
    for (const std::string& line : logLines())
        if (line.rfind("param", 0) == 0)
            lines.push_back(line);
    // Entries 0 to 100. The number is padded to two digits and grows when it needs more, so 6
    // prints as param06 and 100 as param100.
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[0], "param00 name:p type:texture\n");
    EXPECT_EQ(lines[6], "param06 name:p type:float\n");
    EXPECT_EQ(lines[7], "param07 name:p type:text\n");
    EXPECT_EQ(lines[8], "param08 name:p type:unknown\n");
    EXPECT_EQ(lines[9], "param09 name:p type:unknown\n");
    EXPECT_EQ(lines[100], "param100 name:p type:texture\n");
}

TEST_F(cDemoTest, ModulesLoadInOrderAndTheFirstThatMakesATypeWins)
{
    // The file parameter is found in any case and its last value counts, so FILE="fxrecord.so"
    // wins over fxsecond.so. The name limit is passed by 60 + 11 = 71 characters, and the refused
    // name is still logged in full.
    struct {
        const char* what;
        std::string body;
        Lines log;
        Lines made;   // "new ..." lines of each module: fxrecord, fxsecond
        Lines secondMade;
    } cases[] = {
        {"no module: add fails with the instance name", "<add type=\"recorder\" name=\"r\"/>",
         {"could not find effect: r"}, {}, {}},
        {"the first module that offers a type makes it",
         "<loadplugin file=\"fxrecord.so\"/><loadplugin file=\"fxsecond.so\"/><add type=\"recorder\" name=\"r\"/>",
         {"loadlibrary: fxrecord.so", "loadlibrary: fxsecond.so"}, {"new recorder"}, {}},
        {"a module that declines with null passes the type on",
         "<loadplugin file=\"fxrecord.so\"/><loadplugin file=\"fxsecond.so\"/><add type=\"decline\" name=\"d\"/>",
         {"loadlibrary: fxrecord.so", "loadlibrary: fxsecond.so"}, {}, {"new decline"}},
        {"a type only the second offers", "<loadplugin file=\"fxrecord.so\"/><loadplugin file=\"fxsecond.so\"/>"
                                          "<add type=\"second\" name=\"s\"/>",
         {"loadlibrary: fxrecord.so", "loadlibrary: fxsecond.so"}, {}, {"new second"}},
        {"two file params: the last counts", "<loadplugin file=\"fxsecond.so\" FILE=\"fxrecord.so\"/>",
         {"loadlibrary: fxrecord.so"}, {}, {}},
        {"no file param: nothing, not even a line", "<loadplugin name=\"fxrecord.so\"/>", {}, {}, {}},
        {"a missing library", "<loadplugin file=\"nosuch.so\"/>", {"ERROR loadlibrary: nosuch.so not found"}, {},
         {}},
        {"a library without getFX is closed again", "<loadplugin file=\"fxhalf.so\"/><add type=\"recorder\" name=\"r\"/>",
         {"ERROR loadlibrary: fxhalf.so not found", "could not find effect: r"}, {}, {}},
        {"another interface version is refused", "<loadplugin file=\"fxfuture.so\"/>",
         {"ERROR loadlibrary: fxfuture.so was built for effect interface version 2, this player has version 1"}, {},
         {}},
        {"a name over 63 characters is refused, never cut",
         "<loadplugin file=\"" + std::string(60, 'x') + "fxrecord.so\"/>",
         {"ERROR loadlibrary: file name longer than 63 characters, not loaded: " + std::string(60, 'x') +
          "fxrecord.so"},
         {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorders outlive a row, so they are emptied first; otherwise creations of the row
        // before would count again.
        records->clear();
        secondRecords->clear();
        // The demo tag is written out here instead of using demoWith(), which would load
        // fxrecord.so first and spoil the rows that need no module or another order.
        play("<demo width=\"64\" height=\"64\">" + c.body + "</demo>");
        EXPECT_EQ(logWith({"loadlibrary", "could not find"}), c.log);
        Lines made, secondMade;
        // The questions to hasFX and getFX are recorded as well; only creations tell which module
        // won. For decline, fxrecord leaves nothing here and fxsecond has "new decline".
        for (auto& l : *records)
            if (l.rfind("new ", 0) == 0)
                made.push_back(l);
        for (auto& l : *secondRecords)
            if (l.rfind("new ", 0) == 0)
                secondMade.push_back(l);
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(secondMade, c.secondMade);
    }
}

TEST_F(cDemoTest, AddRefusesWhatCouldNeverBeAddressed)
{
    // Limits are tried from both sides for the name: 15 characters give one effect, 16 give none.
    // A refused type is not logged itself; the line names the instance.
    struct {
        const char* what;
        std::string tag;
        std::string line;   // the log line; empty when the effect is made
        size_t count;
    } cases[] = {
        {"15 characters fit", "<add type=\"recorder\" name=\"abcdefghijklmno\"/>", "", 1},
        {"16 do not", "<add type=\"recorder\" name=\"abcdefghijklmnop\"/>",
         "ERROR add: instance name longer than 15 characters, not added: abcdefghijklmnop", 0},
        {"a type over 31", "<add type=\"" + std::string(32, 't') + "\" name=\"r\"/>",
         "ERROR add: type name longer than 31 characters, r not added", 0},
        {"no type", "<add name=\"r\"/>", "ERROR add: an add tag needs a type and a name, nothing added", 0},
        {"no name", "<add type=\"recorder\"/>", "ERROR add: an add tag needs a type and a name, nothing added", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        read(demoWith(c.tag));
        fDemo demo;
        demo.apply(script->children[0].get());
        EXPECT_EQ(demo.effectCount, c.count);
        Lines errors = logWith({"ERROR add"});
        // An empty line field demands that no add error was logged at all, not just a different
        // one.
        EXPECT_EQ(errors, c.line.empty() ? Lines{} : Lines{c.line});
    }
}

TEST_F(cDemoTest, TheStoredTypeIsCutToFifteenCharacters)
{
    // This name has exactly 31 characters, the longest type an add tag accepts, so the effect is
    // made although only 15 are stored.
    read(demoWith("<add type=\"AVeryLongTypeName_31_characters\" name=\"r\"/>"));
    fDemo demo;
    demo.apply(script->children[0].get());
    ASSERT_EQ(demo.effectCount, 1u);
    EXPECT_STREQ(demo.effects[0]->type, "AVeryLongTypeNa");
    EXPECT_STREQ(demo.effects[0]->name, "r");
    // The cast matters: a base class pointer can differ in address from the demo's own, so like is
    // compared with like.
    EXPECT_EQ(demo.effects[0]->host, static_cast<cDemoHost*>(&demo));
}

TEST_F(cDemoTest, CapacitiesAreKeptAndEachOverflowSaysSo)
{
    // One demo tag overfills four tables by one each: 49 adds for 48 places, 49 draw entries for
    // 48, 4097 events for 4096, 17 modules for 16.
    std::string body;
    for (int i = 0; i < 49; ++i)
        body += "<add type=\"recorder\" name=\"e" + std::to_string(i) + "\"/>";
    std::string order = "<draworder";
    // The names wrap at 48, so the 49th entry is e0 again: an effect that exists, refused only
    // because the list is full.
    for (int i = 0; i < 49; ++i)
        order += " effect=\"e" + std::to_string(i % 48) + "\"";
    body += order + "/>";
    // Times run from 1000 to 5096; the last event kept, at index 4095, is that of 5095.
    for (int i = 0; i < 4097; ++i)
        body += "<event time=\"" + std::to_string(i + 1000) + "\"/>";
    // The same file again takes a new place each time: fxrecord and 15 of these fill the 16, and
    // the last is refused.
    for (int i = 0; i < 16; ++i)   // the 17th module with fxrecord
        body += "<loadplugin file=\"fxsecond.so\"/>";
    read(demoWith(body));
    fDemo demo;
    records->clear();
    demo.apply(script->children[0].get());
    EXPECT_EQ(demo.effectCount, 48u);
    EXPECT_STREQ(demo.effects[47]->name, "e47");
    EXPECT_EQ(demo.drawCount, 48u);
    EXPECT_EQ(demo.eventCount, 4096u);
    EXPECT_FLOAT_EQ(demo.events[4095]->time, 5095.0f);
    EXPECT_EQ(demo.pluginCount, 16u);
    EXPECT_EQ(logWith({"ERROR"}),
              (Lines{"ERROR add: 48 effects already, e48 not added", "ERROR draworder: 48 entries already, effect e0 left out",
                     "ERROR event: 4096 events and key triggers already, further events are refused",
                     "ERROR loadlibrary: fxsecond.so not loaded, 16 modules are loaded already"}));
    // The 49th add never reached a module.
    for (const auto& line : *records)
        EXPECT_EQ(line.find("e48"), std::string::npos) << line;
}

TEST_F(cDemoTest, ChildTagsNamedLikeAnEffectGoToItsConfigureBeforeCommands)
{
    // Both effects bear the name of the run command, and the tag Run matches them without regard
    // to case. The draworder puts run into the frame, so a started loop would show as run:update.
    play(demoWith("<add type=\"recorder\" name=\"run\"/><add type=\"recorder\" name=\"RUN\"/>"
                  "<Run speed=\"2\"/><draworder effect=\"run\"/>"));
    // The first of two like-named effects takes the tag; no frame loop ran.
    EXPECT_EQ(recorded("run:configure"), (Lines{"run:configure Run speed=2 | time=0 seeking=0"}));
    EXPECT_TRUE(recorded("RUN:configure").empty());
    EXPECT_TRUE(recorded("run:update").empty());
}

} // namespace

TEST(BuildRecord, DifferencesNameEachSharedTypeAndTheLibrary)
{
    // The base of every row: a module record is a copy of this with a few fields changed, so the
    // expected text holds only those.
    const cFxBuild player = fxThisBuild();
    struct {
        const char* what;
        void (*change)(cFxBuild& module);
        std::string expected;
    } cases[] = {
        {"the same build", [](cFxBuild&) {}, ""},
        {"one size",
         [](cFxBuild& m) { m.texture -= 24; },
         "cTexture " + std::to_string(player.texture - 24) + " bytes (this player: " +
             std::to_string(player.texture) + ")"},
        {"two sizes and the library, in record order",
         [](cFxBuild& m) {
             // Camera is changed before tag, yet cTag comes first in the expected text: the order
             // is that of the record.
             m.camera += 8;
             m.tag += 16;
             std::strcpy(m.cxxLibrary, "libstdc++ old ABI");
         },
         "cTag " + std::to_string(player.tag + 16) + " bytes (this player: " + std::to_string(player.tag) +
             "), cCamera " + std::to_string(player.camera + 8) + " bytes (this player: " +
             std::to_string(player.camera) + "), C++ library libstdc++ old ABI (this player: " + FX_CXX_LIBRARY +
             ")"},
        {"an older, shorter record (up to cTag) compares only what it holds",
         [](cFxBuild& m) {
             // bytes ends the record right after tag. The zeroed texture and the emptied library
             // text lie beyond it and must not be reported, though they differ from the player's.
             m.bytes = uint32_t(offsetof(cFxBuild, tag) + sizeof(uint32_t));
             m.tag += 8;
             m.texture = 0;
             m.cxxLibrary[0] = 0;
         },
         "cTag " + std::to_string(player.tag + 8) + " bytes (this player: " + std::to_string(player.tag) + ")"},
        {"a library text without its terminator is read to the field's end",
         [](cFxBuild& m) { std::memset(m.cxxLibrary, 'x', sizeof m.cxxLibrary); },
         "C++ library " + std::string(sizeof player.cxxLibrary, 'x') + " (this player: " + FX_CXX_LIBRARY + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cFxBuild module = player;
        c.change(module);
        EXPECT_EQ(buildDifferences(module, player), c.expected);
    }
}
