// The script reader on real files in a scratch data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "platform/stream.h"
#include "script/script.h"
#include "support/child_memory.h"
#include "support/tempdir.h"

namespace {

// A compact picture of a tree: name(param=value;...){child child}.
std::string dump(const cTag& tag)
{
    // Children are joined by blanks and nested ones go in braces, so <a><b/></a><c/> gives "a{b}
    // c". One string comparison then checks names, order, params and nesting.
    std::string out;
    for (size_t i = 0; i < tag.children.size(); ++i) {
        const cTag& child = *tag.children[i];
        if (i)
            out += ' ';
        out += child.name;
        // Checked here so that every test that dumps a tree also checks the upward links, which
        // the text does not show.
        EXPECT_EQ(child.parent, &tag);
        if (!child.params.empty()) {
            out += '(';
            for (size_t p = 0; p < child.params.size(); ++p) {
                if (p)
                    out += ';';
                out += child.params[p]->name;
                out += '=';
                // Appended as a C string, so it ends at the first NUL. That is why the row whose
                // value is 1 followed by a NUL byte expects just x=1.
                out += child.params[p]->value;
            }
            out += ')';
        }
        // Recurses once for each level of tags, so it suits only shallow trees; the depth test
        // walks its tree with a loop instead.
        if (!child.children.empty())
            out += '{' + dump(child) + '}';
    }
    return out;
}

struct cLoadCase {
    const char* what;
    // A std::string rather than a character pointer, so that a row can hold NUL bytes inside its
    // text.
    std::string text;
    int result;
    // Null in the budget rows, whose loop does not dump the tree.
    const char* tree;
    const char* error;   // checked when the load fails
};

class ScriptReader : public ::testing::Test {
protected:
    cTempDir dir;

    // Each call overwrites the same t.txt, which is why the expected messages name that file.
    int load(const std::string& text, cScript& script)
    {
        dir.write("data/t.txt", text);
        return script.load("t.txt");
    }
};

TEST_F(ScriptReader, LoadsTextIntoTree)
{
    using namespace std::string_literals;
    // Failing rows give a tree too, because what was read before the fault stays in the script.
    // Four bytes are the least that load: "abcd" succeeds with no tags, "<a>" counts as not found.
    // A fault below a tag is reported with the name of the outermost open tag, so a mismatch in
    // <b> within <demo> names demo.
    const cLoadCase cases[] = {
        {"4 bytes without a tag", "abcd", 0, "", ""},
        {"text between tags is ignored", "hello <a/>\nworld\n<b/> bye", 0, "a b", ""},
        {"upper-case letters kept", "<Jumper/>", 0, "Jumper", ""},
        {"blank after <", "< demo name=\"x\"/>", 0, "demo(name=x)", ""},
        {"odd separators", "<a x=\"1\",y=\"2\";z=\"3\"\n\tw=\"4\"|v=\"5\"/>", 0, "a(x=1;y=2;z=3;w=4;v=5)", ""},
        {"blanks around =", "<a x = \"1\"  y =\"2\" z= \"3\"/>", 0, "a(x=1;y=2;z=3)", ""},
        {"leading underscore dropped", "<a _x=\"1\" b_c=\"2\"/>", 0, "a(x=1;b_c=2)", ""},
        {"bare word at the end ignored", "<a x=\"1\" flag/><b y=\"2\" on></b>", 0, "a(x=1) b(y=2)", ""},
        {"repeated names kept in order", "<a w=\"1\" w=\"2\"/>", 0, "a(w=1;w=2)", ""},
        {"value holds / < = and line breaks", "<a v=\"x/y<z=w\nq\"/><b/>", 0, "a(v=x/y<z=w\nq) b", ""},
        {"> inside a value ends the tag there", "<a v=\"x>y\"/><b/>", 0, "a(v=x>y){b}", ""},
        {"> inside a value of a self-closed tag", "<a v=\"x/>y\"/><b/>", 0, "a(v=x/>y) b", ""},
        {"nesting and closing in any case", "<Demo><a><b/></A>text<c/></DEMO><d/>", 0, "Demo{a{b} c} d", ""},
        {"unclosed tags at the end", "<a><b><c/>", 0, "a{b{c}}", ""},
        {"stray closing tag at the root ends the file", "<a/></z><b/>", 0, "a", ""},
        {"comment becomes an opening tag", "<!-- note --><demo/>", 0, "note{demo}", ""},
        {"XML declaration holds the rest", "<?xml version=\"1.0\"?>\n<demo/>", 0, "xml(version=1.0){demo}", ""},
        {"NUL bytes are ordinary text", "<a x=\"1\0\"/>\0<b/>"s, 0, "a(x=1) b", ""},
        {"3 bytes", "<a>", -1, "", "couldn't find t.txt"},
        {"empty file", "", -1, "", "couldn't find t.txt"},
        {"no > after <", "<a/> <b x=\"1\"", -1, "a", "XML Error expected > [ <b x=\"1\"]\n"},
        {"no > near the end", "<a/><b", -1, "a", "XML Error expected > [<b]\n"},
        {"tag without a name at the root", "<a/>< /><b/>", -1, "a", "XML Error[ /><b/>]\n"},
        {"empty tag at the end", "<a/><>", -1, "a", "XML Error[>]\n"},
        {"tag without a name inside", "<demo><x><\"-\"></x></demo>", -1, "demo{x}", "ERROR: tag [demo] couldn't be read"},
        {"mismatch deep inside names the outer tag", "<demo><a><b></a></b></demo>", -1, "demo{a{b}}",
         "ERROR: tag [demo] couldn't be read"},
        {"mismatch in a top-level tag", "<a></b>", -1, "a", "ERROR: tag [a] couldn't be read"},
        {"stray quote in params", "<a x\"1\"/>", -1, "a", "ERROR: tag [a] couldn't be read params"},
        {"stray < in params", "<a x<\"1\"/>", -1, "a", "ERROR: tag [a] couldn't be read params"},
        {"stray quote inside a demo", "<demo><a x\"1\"/></demo>", -1, "demo{a}", "ERROR: tag [demo] couldn't be read"},
        {"value without closing quote", "<a/><b x=\"1/>", -1, "a b", "ERROR: tag [b] couldn't be read params"},
        {"value without opening quote", "<a x=1/><b y=\"2\"/>", -1, "a", "ERROR: tag [a] couldn't be read params"},
        {"closing include tag counts as closing", "<demo><include file=\"none.txt\"></include></demo>", -1, "demo",
         "ERROR: tag [demo] couldn't be read"},
    };
    for (const cLoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        cScript script;
        EXPECT_EQ(load(c.text, script), c.result);
        // Compared whether or not the load failed, so a change to what a failed load leaves behind
        // shows up here.
        EXPECT_EQ(dump(script), c.tree);
        if (c.result) {
            EXPECT_STREQ(getScriptError(), c.error);
        }
    }
}

TEST_F(ScriptReader, MissingFileFailsWithItsName)
{
    cScript script;
    EXPECT_EQ(script.load("nothing.txt"), -1);
    EXPECT_STREQ(getScriptError(), "couldn't find nothing.txt");
}

TEST_F(ScriptReader, IncludesReadInPlace)
{
    dir.write("data/i1.txt", "<x n=\"1\"/><y/>");
    dir.write("data/i2.txt", "<z/>");
    dir.write("data/empty.txt", "");
    // The tags of an included file take the place of the include tag among its parent's children.
    // The include tag never appears in the tree, and a tag written after an opening one becomes
    // its sibling.
    const cLoadCase cases[] = {
        {"inside a demo tag, in place", "<demo><a/><include file=\"i1.txt\"/><b/></demo>", 0, "demo{a x(n=1) y b}", ""},
        {"two file params in order", "<include file=\"i2.txt\" file=\"i1.txt\"/><c/>", 0, "z x(n=1) y c", ""},
        {"other params ignored", "<INCLUDE name=\"q\" FILE=\"i2.txt\"/>", 0, "z", ""},
        {"opening include tag has no children", "<include file=\"i2.txt\"><a/>", 0, "z a", ""},
        {"missing and empty files add nothing", "<include file=\"gone.txt\"/><include file=\"empty.txt\"/><a/>", 0,
         "a", ""},
    };
    for (const cLoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        cScript script;
        EXPECT_EQ(load(c.text, script), c.result);
        EXPECT_EQ(dump(script), c.tree);
    }
}

TEST_F(ScriptReader, IncludedFileErrorSurvivesOnlyAtTheRoot)
{
    // <x/> is complete but <y has no '>', so the file adds one tag before it fails.
    dir.write("data/bad.txt", "<x/><y");
    cScript atRoot;
    EXPECT_EQ(load("<a/><include file=\"bad.txt\"/><b/>", atRoot), -1);
    EXPECT_STREQ(getScriptError(), "XML Error expected > [<y]\n");
    // The tag before the include and the one read from the bad file stay. <b/> is missing because
    // the failure stops the including file too.
    EXPECT_EQ(dump(atRoot), "a x");

    cScript inDemo;
    EXPECT_EQ(load("<demo><include file=\"bad.txt\"/></demo>", inDemo), -1);
    // The enclosing tag's own message replaces the precise one, so the name of the faulty file is
    // lost from the error text.
    EXPECT_STREQ(getScriptError(), "ERROR: tag [demo] couldn't be read");
}

TEST_F(ScriptReader, SelfIncludeStopsAtDepthLimit)
{
    // Directly, and through a second file.
    dir.write("data/self.txt", "<a/><include file=\"self.txt\"/>");
    // p.txt and q.txt take turns: p is read at even depths and q at odd ones. The first include
    // past the limit is at depth 33, hence q.txt in the message below.
    dir.write("data/p.txt", "<p/><include file=\"q.txt\"/>");
    dir.write("data/q.txt", "<q/><include file=\"p.txt\"/>");
    cScript direct;
    EXPECT_EQ(direct.load("self.txt"), -1);
    EXPECT_STREQ(getScriptError(), "XML Error include nested deeper than 32 files [self.txt]\n");
    // The script itself and 32 nested includes each add one <a/> before the next include is
    // refused.
    EXPECT_EQ(direct.children.size(), 33u);

    cScript cycle;
    EXPECT_EQ(cycle.load("p.txt"), -1);
    EXPECT_STREQ(getScriptError(), "XML Error include nested deeper than 32 files [q.txt]\n");

    cScript inDemo;
    EXPECT_EQ(load("<demo><include file=\"self.txt\"/></demo>", inDemo), -1);
    // Unlike the budget messages tested further down, the depth message does not survive inside a
    // tag.
    EXPECT_STREQ(getScriptError(), "ERROR: tag [demo] couldn't be read");
}

TEST_F(ScriptReader, IncludeChainUpToTheLimitReads)
{
    // f0 includes f1 ... includes fN; N = 32 nested includes is the most.
    auto chain = [&](int n) {
        // Writes n + 1 files, f0 to fn. The last has no include and ends the chain.
        for (int i = 0; i <= n; ++i)
            dir.write("data/f" + std::to_string(i) + ".txt",
                      "<t" + std::to_string(i) + "/>" +
                          (i < n ? "<include file=\"f" + std::to_string(i + 1) + ".txt\"/>" : ""));
    };
    // With 32 this makes f0 to f32: 33 files with one tag each, which is the child count expected
    // below.
    chain(SCRIPT_INCLUDE_DEPTH_MAX);
    cScript ok;
    EXPECT_EQ(ok.load("f0.txt"), 0);
    EXPECT_EQ(ok.children.size(), size_t(SCRIPT_INCLUDE_DEPTH_MAX) + 1);
    // Rewrites f32.txt so that it now includes f33.txt, the 33rd nested include and the one that
    // the message names.
    chain(SCRIPT_INCLUDE_DEPTH_MAX + 1);
    cScript over;
    EXPECT_EQ(over.load("f0.txt"), -1);
    EXPECT_STREQ(getScriptError(), "XML Error include nested deeper than 32 files [f33.txt]\n");
}

TEST_F(ScriptReader, TagDepthIsLimited)
{
    // The tags are never closed. The reader accepts tags still open at the end of a file, so the
    // text tests depth alone.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<t" + std::to_string(i) + ">";
        return text;
    };
    cScript ok;
    EXPECT_EQ(load(nested(SCRIPT_TAG_DEPTH_MAX), ok), 0);
    // Follows the first child down from the script, which is not counted itself, so the result is
    // the number of nested tags.
    int depth = 0;
    for (const cTag* t = &ok; !t->children.empty(); t = t->children[0].get())
        ++depth;
    EXPECT_EQ(depth, SCRIPT_TAG_DEPTH_MAX);

    cScript over;
    EXPECT_EQ(load(nested(100000), over), -1);
    // The fault lies deep inside, but each enclosing tag puts its own message over it, which
    // leaves the outermost, t0.
    EXPECT_STREQ(getScriptError(), "ERROR: tag [t0] couldn't be read");
}

TEST(ScriptTree, DestroysVeryDeepTreesWithoutRecursion)
{
    // Only the root is held by pointer. Each tag owns its children, so deleting the root must free
    // all 200,000 levels.
    cTag* root = new cTag;
    cTag* t = root;
    for (int i = 0; i < 200000; ++i)
        t = t->addChild("deep");
    t->addParam("x", "1");
    delete root;   // would overflow the stack if destruction recursed
}

TEST_F(ScriptReader, LongNamesAndValuesAreCut)
{
    std::string tagName(100, 'T'), paramName(40, 'p'), value(3000, 'v');
    cScript script;
    // The closing tag has the full 100 letters while the stored name is cut, and the two must
    // still match. If they did not, the load would fail or <d/> would end up inside the long tag.
    ASSERT_EQ(load("<" + tagName + " " + paramName + "=\"" + value + "\"><c/></" + tagName + "><d/>", script), 0);
    ASSERT_EQ(script.children.size(), 2u);
    const cTag& tag = *script.children[0];
    // The limit is used as a count of characters, without the ending NUL.
    EXPECT_EQ(std::string(tag.name), tagName.substr(0, TAG_NAME_MAX));
    ASSERT_EQ(tag.params.size(), 1u);
    EXPECT_EQ(std::string(tag.params[0]->name), paramName.substr(0, PARAM_NAME_MAX));
    EXPECT_EQ(std::string(tag.params[0]->value), value.substr(0, PARAM_VALUE_MAX));
    EXPECT_EQ(tag.children.size(), 1u);

    // The message is cut as well: the prefix and 400 letters are compared only up to
    // SCRIPT_ERROR_MAX.
    std::string longFile(400, 'f');
    EXPECT_EQ(script.load(longFile.c_str()), -1);
    EXPECT_EQ(std::string(getScriptError()), ("couldn't find " + longFile).substr(0, SCRIPT_ERROR_MAX));
}

TEST(ScriptLevel, ReadsOneLevelFromAStream)
{
    // readChildren on a named tag: its closing tag ends the level and reading
    // goes on after it; a wrong closing tag gives the mismatch text.
    const char text[] = "<a/><b x=\"1\"></b>pad</parent><c/>";
    // Less 1 so that the literal's ending NUL is not part of the data.
    cDataFile file(text, int(sizeof text - 1));
    cTag parentTag;
    std::snprintf(parentTag.name, sizeof parentTag.name, "parent");
    cTag root;
    // Only the upward link is set. root must not list parentTag among its children, because it
    // would then delete an object that lives on the stack.
    parentTag.parent = &root;
    EXPECT_EQ(parentTag.readChildren(&file), 0);
    EXPECT_EQ(dump(parentTag), "a b(x=1)");
    // The level ends just behind </parent>, at offset 29: 4 for <a/>, 13 for the b pair, 3 for pad
    // and 9 for the closing tag. <c/> is left for the caller to read.
    EXPECT_EQ(file.tell(), int(std::string(text).find("<c/>")));

    const char wrong[] = "<a/></somethinglong>";
    cDataFile wrongFile(wrong, int(sizeof wrong - 1));
    // Left without a name, so the closing tag cannot match it. The message quotes only the first
    // ten characters of the closing name.
    cTag other;
    other.parent = &root;
    EXPECT_EQ(other.readChildren(&wrongFile), -1);
    EXPECT_STREQ(getScriptError(), "XML Error </?> not equal to parent <?> ! [somethingl]\n");
}

TEST(ScriptParams, ReadsAStretchOfText)
{
    struct {
        const char* text;
        // The stretch bounds where a param may begin, not where its value ends. With length 5, the
        // stretch in " a=\"x>y\">" ends after x, yet the value is read on to its closing quote at
        // index 7. The text must therefore go on, or end in a NUL, beyond the length.
        int length;
        int result;
        const char* params;
    } cases[] = {
        {"", 0, 0, ""},
        {" - ", 3, 0, ""},
        {" a=\"1\" b=\"2\">", 12, 0, "a=1;b=2"},
        {" a=\"1\" b=\"2\">", 6, 0, "a=1"},   // stops at the stretch end
        {" a=\"x>y\">", 5, 0, "a=x>y"},       // closing quote beyond the stretch
        {" a=\"1\"", 6, 0, ""},                // no tab, <, > or / after it: no params
        {" a=\"1>", 5, -1, ""},                // no closing quote anywhere
        {" a=1 >", 5, -1, ""},                 // no opening quote in the stretch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cTag tag;
        EXPECT_EQ(tag.readParams(c.text, c.length), c.result);
        std::string got;
        for (const auto& p : tag.params)
            got += (got.empty() ? "" : ";") + std::string(p->name) + "=" + p->value;
        EXPECT_EQ(got, c.params);
    }
    // Repeats the row without a closing quote on its own, because the loop ends on a different
    // fault and would leave that one's message.
    cTag tag;
    EXPECT_EQ(tag.readParams(" a=\"1>", 5), -1);
    EXPECT_STREQ(getScriptError(), "XML Error expected \" [=\"1>]\n");
}

} // namespace

namespace {

std::string repeat(const std::string& piece, size_t count)
{
    std::string out;
    // Some of these texts run to megabytes, so the space is reserved once instead of growing piece
    // by piece.
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// The budgets of one load. A budget's message names the file being read and
// stays the error text, also inside tags.
TEST_F(ScriptReader, BudgetsStopALoadWithTheirMessage)
{
    // One param record takes about 2 KB, so 128 MB hold some 60,000.
    dir.write("data/params.txt", "<a " + repeat("a=\"\" ", 1000) + "/>");
    // Read in full, this file would make a million param records, about 2 GB. The tree budget ends
    // it after some sixty includes, while params.txt is being read, which is why the message names
    // that file.
    dir.write("data/thousand.txt", repeat("<include file=\"params.txt\"/>", 1000));
    // Blanks cost text but hardly any tree, so the text budget is reached first. Each file is 2 MB
    // plus the 4 bytes of <t/>, so 128 of them already pass 256 MB and 130 leave a margin.
    std::string overText(2 << 20, ' ');
    dir.write("data/two_mb.txt", "<t/>" + overText);
    dir.write("data/e.txt", "<e/>");
    // The script itself counts as a file load: 4095 includes make exactly 4096 and pass, one more
    // fails. The row inside <demo> expects the same text as the one at the root, since a budget's
    // message is not replaced by the enclosing tag's.
    const cLoadCase cases[] = {
        {"params past the tree budget", "<a " + repeat("a=\"\" ", 100000) + "/>", -1, nullptr,
         "XML Error script tree larger than 128 MB [t.txt]\n"},
        {"the same inside a demo tag", "<demo><a " + repeat("a=\"\" ", 100000) + "/></demo>", -1, nullptr,
         "XML Error script tree larger than 128 MB [t.txt]\n"},
        {"tags past the tree budget", repeat("<_/>", 1000000), -1, nullptr,
         "XML Error script tree larger than 128 MB [t.txt]\n"},
        {"includes of includes past the tree budget", "<demo>" + repeat("<include file=\"thousand.txt\"/>", 2) + "</demo>",
         -1, nullptr, "XML Error script tree larger than 128 MB [params.txt]\n"},
        {"text past its budget", repeat("<include file=\"two_mb.txt\"/>", 130), -1, nullptr,
         "XML Error script text larger than 256 MB [two_mb.txt]\n"},
        {"4096 file loads with the script itself", repeat("<include file=\"e.txt\"/>", 4095), 0, nullptr, ""},
        {"one load more", repeat("<include file=\"e.txt\"/>", 4096), -1, nullptr,
         "XML Error more than 4096 file loads [e.txt]\n"},
    };
    for (const cLoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        cScript script;
        EXPECT_EQ(load(c.text, script), c.result);
        if (c.result) {
            EXPECT_STREQ(getScriptError(), c.error);
        }
    }
    // Each load has budgets of its own.
    cScript again;
    // Runs straight after loads that used up their budgets, at the largest allowed count, so a
    // counter carried over from any of them would make it fail.
    EXPECT_EQ(load(repeat("<include file=\"e.txt\"/>", 4095), again), 0);
    EXPECT_EQ(again.children.size(), 4095u);
}

// The hostile scripts of the budgets, loaded in a child: each stops with its
// message, within its budget of memory.
TEST_F(ScriptReader, HostileScriptsStayWithinTheirMemory)
{
    dir.write("data/params.txt", "<a " + repeat("a=\"\" ", 1000) + "/>");
    dir.write("data/thousand.txt", repeat("<include file=\"params.txt\"/>", 1000));
    // The first row repeats a 5-byte param 2,097,152 times, about 10 MB of text in one tag. The
    // second needs only a tiny script, because the includes multiply it.
    struct {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"10 MB of params", "<a " + repeat("a=\"\" ", 2 << 20) + "/>",
         "XML Error script tree larger than 128 MB [t.txt]\n"},
        {"1,000 includes of 1,000 params, twice", repeat("<include file=\"thousand.txt\"/>", 2),
         "XML Error script tree larger than 128 MB [params.txt]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("data/t.txt", c.text);
        // A process of its own keeps this load's memory apart from what earlier tests took. The
        // error text has to come back as the answer, since the child's state is not visible here;
        // an empty answer means the load succeeded.
        cChildRun run = runInChild([] {
            cScript script;
            return script.load("t.txt") == 0 ? std::string() : std::string(getScriptError());
        });
        // Checked first, because the answer and the memory figure mean nothing if the child did
        // not finish.
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.answer, c.error);
        // Where memory cannot be measured, the row still checks the message.
        if (MEMORY_MEASURABLE) {
            // The tree's budget, the text, and the allocator's share.
            EXPECT_LE(run.grownKB / 1024, 128 + 10 + 48);
        }
    }
}

// Each file including the next twice, 32 deep, would load 2^32 files.
TEST_F(ScriptReader, IncludeTreeStopsAtTheLoadLimit)
{
    // f0 to f31 include their successor twice and f32 is the leaf. A depth of 32 is still allowed,
    // so it is the count of loads that has to stop this.
    for (int i = 0; i < 32; ++i) {
        std::string next = "<include file=\"f" + std::to_string(i + 1) + ".txt\"/>";
        dir.write("data/f" + std::to_string(i) + ".txt", "<t/>" + next + next);
    }
    dir.write("data/f32.txt", "<t/>");
    cScript script;
    EXPECT_EQ(script.load("f0.txt"), -1);
    EXPECT_STREQ(getScriptError(), "XML Error more than 4096 file loads [f32.txt]\n");
    // Every file loaded adds one <t/> to the root, so the number of children cannot exceed the
    // number of loads.
    EXPECT_LE(script.children.size(), size_t(SCRIPT_FILE_LOADS_MAX));
}

// An included FIFO or folder adds nothing, like a missing file, and does not
// wait for a writer.
TEST_F(ScriptReader, IncludedNonRegularFilesAddNothing)
{
    // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
    // does here, so a reader that simply opened it would hang the test.
    ASSERT_EQ(mkfifo("data/pipe.txt", 0600), 0);
    std::filesystem::create_directories("data/folder.txt");
    cScript script;
    EXPECT_EQ(load("<a/><include file=\"pipe.txt\"/><include file=\"folder.txt\"/><b/>", script), 0);
    EXPECT_EQ(dump(script), "a b");
    cScript fifo;
    // As the script itself, a FIFO fails the load with the same error as a missing file, whereas
    // as an include it is skipped.
    EXPECT_EQ(fifo.load("pipe.txt"), -1);
    EXPECT_STREQ(getScriptError(), "couldn't find pipe.txt");
}

} // namespace
