// Where tags and params came from, and what the reader tells while it reads:
// the precise fault of a failed read and the text that reads but means
// something else, each at its file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/location.h"
#include "script/script.h"
#include "support/tempdir.h"

namespace {

// One notice as the hook received it. listen() appends these in the order the reader reports them,
// and the tests compare that order as well as the text.
struct cHeard {
    std::string place;   // file:line:column
    eNoticeKind kind;
    std::string message;
};

std::vector<cHeard>& heard()
{
    // The list is a function-local static because listen() is installed as a plain function with
    // no object to hold state. It therefore outlives each test and has to be cleared before it is
    // counted.
    static std::vector<cHeard> notices;
    return notices;
}

void listen(const cScriptLocation& where, eNoticeKind kind, const char* message)
{
    heard().push_back({std::string(where.file ? where.file : "") + ":" + std::to_string(where.line) + ":" +
                           std::to_string(where.column),
                       kind, message});
}

// Turns a location into "file:line:column" so that one comparison checks all three. A null file
// reads "(none)", which cannot be mistaken for a real place in a failure message.
std::string place(cScriptLocation l)
{
    return std::string(l.file ? l.file : "(none)") + ":" + std::to_string(l.line) + ":" + std::to_string(l.column);
}

class ScriptLocation : public ::testing::Test {
protected:
    cTempDir dir;
    void SetUp() override
    {
        // Clearing comes before installing the hook, so that no notice left by an earlier test in
        // this process is counted.
        heard().clear();
        setScriptNoticeHook(listen);
    }
    // The hook is global: left installed, it would go on filling heard() during tests that do not
    // use this fixture.
    void TearDown() override { setScriptNoticeHook(nullptr); }
};

TEST_F(ScriptLocation, TagsAndParamsKnowTheirFileLineAndColumn)
{
    dir.write("data/part.txt", "text\n  <b y=\"2\"\n     z=\"3\"/>\n");
    dir.write("data/main.txt", "<demo>\n\t<a x=\"1\"/>\n<include file=\"part.txt\"/>  <c/>\n</demo>\n");
    cScript script;
    ASSERT_EQ(script.load("main.txt"), 0) << getScriptError();
    const cTag& demo = *script.children[0];
    // The include tag is not a child itself; the three are a, b from the included file, and c. The
    // assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(demo.children.size(), 3u);
    const cTag& a = *demo.children[0];
    const cTag& b = *demo.children[1];
    const cTag& c = *demo.children[2];
    EXPECT_EQ(place(locationOf(&demo)), "main.txt:1:1");
    EXPECT_EQ(place(locationOf(&a)), "main.txt:2:2");
    EXPECT_EQ(place(locationOf(a.params[0].get())), "main.txt:2:5");
    // The included file's tags name the included file, params on their own line.
    EXPECT_EQ(place(locationOf(&b)), "part.txt:2:3");
    EXPECT_EQ(place(locationOf(b.params[0].get())), "part.txt:2:6");
    EXPECT_EQ(place(locationOf(b.params[1].get())), "part.txt:3:6");
    // Back in the main file after the include.
    EXPECT_EQ(place(locationOf(&c)), "main.txt:3:29");
    EXPECT_TRUE(heard().empty());

    // Tags made by code have no place; a destroyed tree leaves no records.
    cTag made;
    EXPECT_FALSE(locationOf(made.addChild("x")));
    // Kept past the life of its tree, only to be passed to locationOf. No tag is created between
    // the destruction and the second query, so the address cannot belong to a newer tag.
    const cTag* gone = nullptr;
    {
        cScript other;
        ASSERT_EQ(other.load("main.txt"), 0);
        gone = other.children[0].get();
        EXPECT_TRUE(locationOf(gone));
    }
    EXPECT_FALSE(locationOf(gone));
}

TEST_F(ScriptLocation, TheReaderNamesTheFaultAndTheSurprises)
{
    dir.write("data/broken.txt", "<x/>\n<y v=\"1/>\n");
    // Each row is a script and the exact notices it must give. In the first row the quote before
    // name= closes at column 25, pic follows at 26 to 28, and the quote at 29 is the stray one.
    struct {
        const char* what;
        std::string text;
        std::vector<std::string> notices;   // place, kind (e/w), words of the message
    } cases[] = {
        {"a missing quote in a tag", "<demo>\n  <add type=\"image name=\"pic\"/>\n</demo>",
         {"t.txt:2:29 e stray '\"' in the params of <add>"}},
        {"a value without quotes", "<demo>\n<a x=1/>\n</demo>",
         {"t.txt:2:4 e the value of \"x\" in <a> is not in double quotes"}},
        {"no > after <", "<a/>\n\n <b", {"t.txt:3:2 e '<' without a '>'"}},
        {"no name after <", "<a/>\n< />", {"t.txt:2:1 e '<' is not followed by a tag name"}},
        {"an opening tag missing its /", "<demo>\n<texture mode=\"load\">\n<run/>\n</demo>",
         {"t.txt:4:1 e </demo> comes while <texture> (line 2) is still open"}},
        {"a closing tag of nothing", "<demo>\n<a/></b>\n</demo>", {"t.txt:2:5 e </b> closes no open tag"}},
        {"a fault in an included file names that file", "<demo>\n<include file=\"broken.txt\"/>\n</demo>",
         {"broken.txt:2:6 e the value of \"v\" in <y> has no closing quote"}},
        {"a missing include", "<demo>\n  <include file=\"gone.txt\"/>\n</demo>",
         {"t.txt:2:12 e cannot include \"gone.txt\": data/gone.txt is missing or empty"}},
        {"a closing quote that runs on", "<c color=\"0.5,1/>\n<d x=\"1\"/>",
         {"t.txt:1:10 w the value of \"color\" in <c> runs on to line 2: is its closing quote missing?"}},
        {"a > inside a value", "<a v=\"x>y\"/><b/>",
         {"t.txt:1:6 w the '>' in the value of \"v\" ends <a> there",
          "t.txt:1:1 w <a> is not closed before the file ends: the 1 tag after it became its children"}},
        {"a comment", "<!-- the intro -->\n<demo/>", {"t.txt:1:1 w \"<!\" is read as a tag named <the>"}},
        {"a tag the file ends in", "<demo>\n<texture mode=\"load\">\n<run/>",
         {"t.txt:2:1 w <texture> is not closed before the file ends: the 1 tag after it became its children",
          "t.txt:1:1 w <demo> is not closed before the file ends: the 1 tag after it"}},
        {"a stray closing tag with more after it", "<a/>\n</z>\n<b/>",
         {"t.txt:2:1 w </z> closes no open tag: the rest of the file is not read"}},
        {"fine text tells nothing", "<demo>\n<a x=\"1\" y=\"a/b<c=d\"/></demo>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list grows over loads, so each row has to start from an empty one for its count to
        // hold.
        heard().clear();
        dir.write("data/t.txt", c.text);
        cScript script;
        // The result is left unchecked because the rows mix failing loads with ones that only
        // warn; the notices are what is compared.
        script.load("t.txt");
        // Must be an assertion: the loop below indexes heard() by the expected count. A wrong
        // count ends the whole test, later rows included.
        ASSERT_EQ(heard().size(), c.notices.size());
        for (size_t i = 0; i < c.notices.size(); ++i) {
            const cHeard& h = heard()[i];
            std::string got = h.place + (h.kind == NOTICE_ERROR ? " e " : " w ") + h.message;
            // Compares only as much as the row gives, so a row may stop partway through a message,
            // as "the 1 tag after it" does. The full text is printed on a mismatch.
            EXPECT_EQ(got.substr(0, c.notices[i].size()), c.notices[i]) << got;
        }
    }
}

TEST_F(ScriptLocation, AScriptThatCannotBeReadIsNamed)
{
    cScript script;
    EXPECT_EQ(script.load("nothing.txt"), -1);
    EXPECT_STREQ(getScriptError(), "couldn't find nothing.txt");   // the log's text stays
    ASSERT_EQ(heard().size(), 1u);
    // A script that was not read has no position, so line and column are both 0. The place uses
    // the name as passed to load, while the message has the path with data/.
    EXPECT_EQ(heard()[0].place, "nothing.txt:0:0");
    EXPECT_EQ(heard()[0].message, "cannot read the script: data/nothing.txt is missing or empty");
}

} // namespace
