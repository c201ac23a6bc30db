/*
 * Turns the JSON text of a shader site's export into a list of cSitePass records. readSiteProject
 * hands the text to a cReader, whose recursive descent builds a tree of cValue nodes, and then
 * walks that tree to fill the passes. The tree copies the strings it needs and is freed when
 * readSiteProject returns, so the passes hold their own copies as well. Broken JSON and a broken
 * project layout both end in a false return with a message in error, while optional parts that are
 * absent become empty strings.
 */
#include "site.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// A JSON value: what the project reader needs of it.
struct cValue {
    enum eKind {
        NUL,
        BOOLEAN,
        NUMBER,
        STRING,
        ARRAY,
        OBJECT
    } kind = NUL;
    bool boolean = false;
    double number = 0;
    std::string text;                                                       // STRING; NUMBER as written
    std::vector<std::unique_ptr<cValue>> items;                             // ARRAY
    std::vector<std::pair<std::string, std::unique_ptr<cValue>>> members;   // OBJECT

    // The first member of that name, so the earlier of two duplicates wins. Null when there is
    // none, and for a value that is not an object, since its members stay empty. The node remains
    // owned by this value.
    const cValue* at(const char* key) const
    {
        for (const auto& m : members)
            if (m.first == key)
                return m.second.get();
        return nullptr;
    }
};

// Reads one document in one pass. The helpers move a shared position forward and do not go back,
// so an object serves for a single call of document().
class cReader {
public:
    // Keeps a reference, so the string must outlive the reader; the finished tree does not depend
    // on it.
    explicit cReader(const std::string& t) : text(t) {}
    std::string error;

    std::unique_ptr<cValue> document()
    {
        std::unique_ptr<cValue> v = value(0);
        blanks();
        // Without this check a valid value followed by leftovers, such as "{} x", would pass.
        if (v && at < text.size())
            fail("text after the document");
        return error.empty() ? std::move(v) : nullptr;
    }

private:
    const std::string& text;
    // The next byte to read. It stays at or below text.size(), which word() relies on: compare()
    // throws for a start past the end.
    size_t at = 0;

    // Keeps only the first error, the one closest to the cause, and returns null so that callers
    // can fail in a single statement.
    std::unique_ptr<cValue> fail(const char* what)
    {
        if (error.empty())
            error = std::string(what) + " at byte " + std::to_string(at);
        return nullptr;
    }
    void blanks()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }
    // Steps over w only when it stands here in full; on a mismatch the position is untouched, so
    // another word can be tried. Near the end compare() sees a shorter piece, which is unequal.
    bool word(const char* w)
    {
        size_t n = std::strlen(w);
        if (text.compare(at, n, w) != 0)
            return false;
        at += n;
        return true;
    }
    // Appends a code point as one to four bytes: U+00E9 becomes C3 A9. Surrogates are dealt with
    // by string() before they get here.
    static void utf8(std::string& out, uint32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    bool hex4(uint32_t& c)
    {
        if (at + 4 > text.size())
            return false;
        c = 0;
        for (int i = 0; i < 4; ++i) {
            char h = text[at++];
            int d = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
            if (d < 0)
                return false;
            c = c * 16 + uint32_t(d);
        }
        return true;
    }
    // Expects the position on the opening quote and appends the decoded text to out. It sets no
    // error itself: on false, out may hold part of the string and value() reports the failure.
    bool string(std::string& out)
    {
        ++at;   // the opening quote
        while (at < text.size()) {
            // Unsigned, because where char is signed the bytes of UTF-8 text would be negative and
            // be refused below as control characters.
            unsigned char c = static_cast<unsigned char>(text[at++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (at >= text.size())
                return false;
            char e = text[at++];
            const char* plain = "\"\\/bfnrt";
            const char* meant = "\"\\/\b\f\n\r\t";
            // strchr also finds the terminating zero, so a zero byte after the backslash has to be
            // excluded by testing e.
            if (const char* p = std::strchr(plain, e); p && e) {
                out += meant[p - plain];
            } else if (e == 'u') {
                uint32_t c1 = 0;
                if (!hex4(c1))
                    return false;
                // A high surrogate counts only with a low one escaped right after it: D83D DE00
                // gives 10000 + (3D << 10) + 200 = 1F600, all in hex. Either half alone breaks the
                // string.
                if (c1 >= 0xD800 && c1 < 0xDC00) {
                    uint32_t c2 = 0;
                    if (!word("\\u") || !hex4(c2) || c2 < 0xDC00 || c2 >= 0xE000)
                        return false;
                    c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
                } else if (c1 >= 0xDC00 && c1 < 0xE000) {
                    return false;
                }
                utf8(out, c1);
            } else {
                return false;
            }
        }
        return false;
    }
    std::unique_ptr<cValue> value(int depth)
    {
        // Bounds the recursion, and with it the stack used by hostile or damaged nesting; the
        // outermost value has depth 0.
        if (depth > SITE_DEPTH_MAX)
            return fail("nesting too deep");
        blanks();
        if (at >= text.size())
            return fail("the text ends where a value should be");
        auto v = std::make_unique<cValue>();
        char c = text[at];
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            v->kind = object ? cValue::OBJECT : cValue::ARRAY;
            ++at;
            blanks();
            // Empty containers are settled here, before the loop, so a closing bracket after a
            // comma is an error: in "[1,]" the loop asks for another value and finds none.
            if (at < text.size() && text[at] == (object ? '}' : ']')) {
                ++at;
                return v;
            }
            for (;;) {
                std::string key;
                if (object) {
                    blanks();
                    if (at >= text.size() || text[at] != '"' || !string(key))
                        return fail("a member name should be here");
                    blanks();
                    if (at >= text.size() || text[at] != ':')
                        return fail("':' should follow a member name");
                    ++at;
                }
                std::unique_ptr<cValue> item = value(depth + 1);
                if (!item)
                    return nullptr;
                if (object)
                    v->members.emplace_back(std::move(key), std::move(item));
                else
                    v->items.push_back(std::move(item));
                blanks();
                if (at < text.size() && text[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < text.size() && text[at] == (object ? '}' : ']')) {
                    ++at;
                    return v;
                }
                return fail(object ? "',' or '}' should be here" : "',' or ']' should be here");
            }
        }
        if (c == '"') {
            v->kind = cValue::STRING;
            if (!string(v->text))
                return fail("a broken string");
            return v;
        }
        if (word("true") || word("false")) {
            v->kind = cValue::BOOLEAN;
            // Tells the two words apart by their ends, the position being just past them: "true"
            // ends in "ue", "false" in "se".
            v->boolean = text[at - 1] == 'e' && text[at - 2] == 'u';
            return v;
        }
        if (word("null"))
            return v;
        size_t start = at;
        if (at < text.size() && text[at] == '-')
            ++at;
        // Takes the whole run of characters a number may contain and leaves the judging to strtod,
        // which must use all of it: "1-2" stops at the minus and is refused, and "1e999" is
        // refused as infinite.
        while (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.' ||
                                    text[at] == 'e' || text[at] == 'E' || text[at] == '+' || text[at] == '-'))
            ++at;
        if (at == start)
            return fail("no value here");
        v->kind = cValue::NUMBER;
        v->text = text.substr(start, at - start);
        char* end = nullptr;
        v->number = std::strtod(v->text.c_str(), &end);
        if (!end || *end || !std::isfinite(v->number))
            return fail("a broken number");
        return v;
    }
};

// A scalar as text, numbers just as written, so an id of 257 gives "257". Absent, null, array and
// object values all give an empty string, which callers cannot tell apart.
std::string textOf(const cValue* v)
{
    if (!v)
        return {};
    if (v->kind == cValue::STRING || v->kind == cValue::NUMBER)
        return v->text;
    if (v->kind == cValue::BOOLEAN)
        return v->boolean ? "true" : "false";
    return {};
}

}   // namespace

// After a false return passes may still hold the entries read before the bad one, so the result
// has to be checked first. error is written only on failure.
bool readSiteProject(const std::string& text, std::vector<cSitePass>& passes, std::string& error)
{
    passes.clear();
    if (text.size() > SITE_PROJECT_MAX) {
        error = "larger than the 4 MB a project may have";
        return false;
    }
    cReader reader(text);
    std::unique_ptr<cValue> root = reader.document();
    if (!root) {
        error = "not JSON: " + reader.error;
        return false;
    }
    const cValue* project = root.get();
    // The project may be wrapped in an array, of which only the first element is read, in an
    // object under "Shader", or in both. These pointers look into root, which must stay alive
    // through the loop.
    if (project->kind == cValue::ARRAY && !project->items.empty())
        project = project->items[0].get();
    if (project->kind == cValue::OBJECT && project->at("Shader"))
        project = project->at("Shader");
    const cValue* list = project->kind == cValue::OBJECT ? project->at("renderpass") : nullptr;
    if (!list || list->kind != cValue::ARRAY || list->items.empty()) {
        error = "no renderpass list (not a shader site's export)";
        return false;
    }
    static const char* const TYPES[] = {"image", "buffer", "common", "cubemap", "sound"};
    for (size_t i = 0; i < list->items.size(); ++i) {
        const cValue& p = *list->items[i];
        const std::string where = "renderpass " + std::to_string(i);
        if (p.kind != cValue::OBJECT) {
            error = where + " is not an object";
            return false;
        }
        cSitePass pass;
        pass.type = textOf(p.at("type"));
        pass.name = textOf(p.at("name"));
        const cValue* code = p.at("code");
        if (!code || code->kind != cValue::STRING) {
            error = where + " has no code";
            return false;
        }
        pass.code = code->text;
        bool known = false;
        for (const char* t : TYPES)
            known = known || pass.type == t;
        if (!known) {
            error = where + " is of type \"" + pass.type + "\", not image, buffer, common, cubemap or sound";
            return false;
        }
        if (const cValue* inputs = p.at("inputs"); inputs && inputs->kind == cValue::ARRAY) {
            for (const auto& item : inputs->items) {
                // An entry that is not an object is skipped, whereas an object with a bad channel
                // fails the whole project.
                if (item->kind != cValue::OBJECT)
                    continue;
                cSiteInput in;
                const cValue* channel = item->at("channel");
                // The range is tested before the cast to int, and floor() refuses fractions such
                // as 1.5. A channel written as a string is refused too.
                if (!channel || channel->kind != cValue::NUMBER || channel->number < 0 || channel->number > 3 ||
                    channel->number != std::floor(channel->number)) {
                    error = where + " has an input whose channel is not 0 to 3";
                    return false;
                }
                in.channel = int(channel->number);
                in.ctype = textOf(item->at("ctype"));
                in.id = textOf(item->at("id"));
                in.src = textOf(item->at("src"));
                if (const cValue* s = item->at("sampler"); s && s->kind == cValue::OBJECT) {
                    in.filter = textOf(s->at("filter"));
                    in.wrap = textOf(s->at("wrap"));
                    // Accepts both the string "true" and the JSON boolean, since textOf gives the
                    // same text for them; anything else, or nothing, means false.
                    in.vflip = textOf(s->at("vflip")) == "true";
                }
                pass.inputs.push_back(in);
            }
        }
        // Only the first output counts; without one the output stays as cSitePass sets it.
        if (const cValue* outputs = p.at("outputs"); outputs && outputs->kind == cValue::ARRAY &&
                                                     !outputs->items.empty() &&
                                                     outputs->items[0]->kind == cValue::OBJECT)
            pass.output = textOf(outputs->items[0]->at("id"));
        passes.push_back(std::move(pass));
    }
    return true;
}
