#include "script/script.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/stream.h"
#include "script/location.h"
#include "script/param_values.h"

namespace {

char scriptErrorText[SCRIPT_ERROR_MAX + 1];

// How many included files and how many levels of tags are being read right
// now; both bound the reader's recursion.
int includeDepth = 0;
int tagDepth = 0;

struct cDepthGuard {
    int& depth;
    explicit cDepthGuard(int& counter) : depth(counter) { ++depth; }
    ~cDepthGuard() { --depth; }
};

// What one load has built and read so far, against the budgets. Once a budget
// is passed, its message stays the error text: the enclosing levels do not
// replace it with their own, as it names no fault of theirs.
struct cLoadBudget {
    uint64_t treeBytes = 0;
    uint64_t textBytes = 0;
    int fileLoads = 0;
    bool exceeded = false;
};
cLoadBudget* activeBudget = nullptr;

// The memory a tag or param takes in the tree: the object, its slot in the
// parent's list, the allocator's bookkeeping and its location record.
constexpr uint64_t LOCATION_COST = 64;
constexpr uint64_t TAG_COST = sizeof(cTag) + sizeof(std::unique_ptr<cTag>) + 16 + LOCATION_COST;
constexpr uint64_t PARAM_COST = sizeof(cTagParam) + sizeof(std::unique_ptr<cTagParam>) + 16 + LOCATION_COST;

void setError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(scriptErrorText, sizeof scriptErrorText, format, args);
    va_end(args);
}

// Name characters: underscore, digits, ASCII letters.
bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameChar(char c)
{
    return c == '_' || isAlnum(c);
}

// The first ten characters at `at` (fewer near the end), for messages.
struct cExcerpt {
    char text[11];
    cExcerpt(const char* at, const char* end)
    {
        size_t n = at < end ? size_t(end - at) : 0;
        if (n > 10)
            n = 10;
        std::memcpy(text, at, n);
        text[n] = 0;
    }
};

// Copies at most `limit` characters into a zero-terminated field.
void copyCut(char* field, int limit, const char* text, size_t length)
{
    size_t n = length < size_t(limit) ? length : size_t(limit);
    std::memcpy(field, text, n);
    field[n] = 0;
}

const char* find(const char* from, const char* end, char c)
{
    if (from >= end)
        return nullptr;
    return static_cast<const char*>(std::memchr(from, c, size_t(end - from)));
}

bool isParamStop(char c)
{
    return c == '\t' || c == '>' || c == '<' || c == '/';
}

// The text of one file and what its searches have found so far. The searches
// for the next letter or digit, and for a tab, ">", "<" or "/" anywhere ahead,
// run to the end of the text when there is none; remembering their answers
// keeps reading linear in the text, with the same results. So does the line
// count, which moves forward with the reading.
struct cText {
    const char* begin;
    const char* end;
    const char* fileName;
    const char* located;   // the file name for locations; null: none kept
    // No letter or digit stands in [alnumFrom, alnumAt); alnumAt is one, or end.
    const char* alnumFrom = nullptr;
    const char* alnumAt = nullptr;
    // No tab, ">", "<" or "/" stands in [noStopFrom, end); lastStop is the
    // last one of the text once found.
    const char* noStopFrom;
    const char* lastStop = nullptr;
    // Lines counted up to lineScan; the current line starts at lineStart.
    const char* lineScan;
    const char* lineStart;
    uint32_t lineNumber = 1;

    cText(const char* textBegin, const char* textEnd, const char* name)
        : begin(textBegin), end(textEnd), fileName(name ? name : ""), located(name), noStopFrom(textEnd),
          lineScan(textBegin), lineStart(textBegin)
    {
    }

    // The first letter or digit at or after `from`, or end.
    const char* nextAlnum(const char* from)
    {
        if (alnumFrom && from >= alnumFrom && from <= alnumAt)
            return alnumAt;
        const char* at = from;
        while (at < end && !isAlnum(*at))
            ++at;
        alnumFrom = from;
        alnumAt = at;
        return at;
    }

    // Whether a tab, ">", "<" or "/" stands at or after `from`.
    bool stopAhead(const char* from)
    {
        if (!lastStop) {
            while (noStopFrom > from && !isParamStop(noStopFrom[-1]))
                --noStopFrom;
            if (noStopFrom <= from)
                return false;
            lastStop = noStopFrom - 1;
        }
        return from <= lastStop;
    }

    // File, line and column of a place in the text (empty without a file).
    cScriptLocation at(const char* place)
    {
        if (!located || !begin)
            return {};
        if (place > end)
            place = end;
        if (place < lineScan) {
            lineScan = lineStart = begin;
            lineNumber = 1;
        }
        for (; lineScan < place; ++lineScan) {
            if (*lineScan == '\n') {
                lineNumber += 1;
                lineStart = lineScan + 1;
            }
        }
        return {located, lineNumber, uint32_t(place - lineStart) + 1};
    }

    void recordTag(const cTag* tag, const char* place)
    {
        cScriptLocation l = at(place);
        setLocation(tag, l.file, l.line, l.column);
    }
    void recordParam(const cTagParam* param, const char* place)
    {
        cScriptLocation l = at(place);
        setLocation(param, l.file, l.line, l.column);
    }

    // Tells the notice hook about a place in this file.
    template <class... A>
    void notice(const char* place, eNoticeKind kind, const char* format, A... args)
    {
        if (located)
            scriptNotice(at(place), kind, format, args...);
    }
};

// The stop of a load past a budget, for the notice hook (a file named only).
void budgetNotice(const char* fileName, const char* what)
{
    if (fileName && *fileName)
        scriptNotice(cScriptLocation{fileName, 0, 0}, NOTICE_ERROR, "reading stops: %s", what);
}

// Counts what a load builds or reads against its budget; false, with the
// error text naming the file, once a budget is passed.
bool charge(uint64_t treeBytes, uint64_t textBytes, const char* fileName)
{
    cLoadBudget* budget = activeBudget;
    if (!budget)
        return true;
    if (budget->exceeded)
        return false;
    budget->treeBytes += treeBytes;
    budget->textBytes += textBytes;
    if (budget->treeBytes > SCRIPT_TREE_BUDGET) {
        setError("XML Error script tree larger than %llu MB [%.180s]\n",
                 (unsigned long long)(SCRIPT_TREE_BUDGET >> 20), fileName);
        budget->exceeded = true;
        budgetNotice(fileName, "the script and its includes make a tree larger than 128 MB");
    } else if (budget->textBytes > SCRIPT_TEXT_BUDGET) {
        setError("XML Error script text larger than %llu MB [%.180s]\n",
                 (unsigned long long)(SCRIPT_TEXT_BUDGET >> 20), fileName);
        budget->exceeded = true;
        budgetNotice(fileName, "the script and its includes hold more than 256 MB of text");
    }
    return !budget->exceeded;
}

// Counts one more file load; false, with the error text, past the limit.
bool chargeFileLoad(const char* fileName)
{
    cLoadBudget* budget = activeBudget;
    if (!budget)
        return true;
    if (budget->exceeded)
        return false;
    if (++budget->fileLoads > SCRIPT_FILE_LOADS_MAX) {
        setError("XML Error more than %d file loads [%.180s]\n", SCRIPT_FILE_LOADS_MAX, fileName);
        budget->exceeded = true;
        budgetNotice(fileName, "the script and its includes load more than 4096 files");
    }
    return !budget->exceeded;
}

// A message of an enclosing level, unless a budget message must stay.
bool budgetExceeded()
{
    return activeBudget && activeBudget->exceeded;
}

// Makes a budget active for the outermost reading call and ends it there.
struct cBudgetScope {
    cLoadBudget own;
    bool outermost;
    cBudgetScope() : outermost(activeBudget == nullptr)
    {
        if (outermost) {
            activeBudget = &own;
            beginScriptReading();
        }
    }
    ~cBudgetScope()
    {
        if (outermost) {
            activeBudget = nullptr;
            endScriptReading();
        }
    }
};

int readParamsIn(cTag& tag, cText& text, const char* start, int length);
int readLevel(cTag& tag, cDataFile* file, cText& text, bool* closed);

} // namespace

const char* getScriptError()
{
    return scriptErrorText;
}

cTag::~cTag()
{
    forgetLocation(this);
    // Children are taken apart one at a time from a list rather than by
    // recursion, so that no depth of nesting can exhaust the stack.
    std::vector<std::unique_ptr<cTag>> pending;
    pending.swap(children);
    while (!pending.empty()) {
        std::unique_ptr<cTag> tag = std::move(pending.back());
        pending.pop_back();
        for (std::unique_ptr<cTag>& child : tag->children)
            pending.push_back(std::move(child));
        tag->children.clear();
    }
}

cTag* cTag::addChild(const char* childName)
{
    std::unique_ptr<cTag> tag(new cTag);
    if (childName)
        copyCut(tag->name, TAG_NAME_MAX, childName, std::strlen(childName));
    tag->parent = this;
    children.push_back(std::move(tag));
    return children.back().get();
}

cTagParam* cTag::addParam(const char* paramName, const char* paramValue)
{
    std::unique_ptr<cTagParam> param(new cTagParam);
    if (paramName)
        copyCut(param->name, PARAM_NAME_MAX, paramName, std::strlen(paramName));
    if (paramValue)
        copyCut(param->value, PARAM_VALUE_MAX, paramValue, std::strlen(paramValue));
    params.push_back(std::move(param));
    return params.back().get();
}

int cTag::readParams(const char* text, int length)
{
    if (!text)
        return 0;
    const char* end = text + (length > 0 ? length : 0);
    return readParams(text, length, end + std::strlen(end));
}

int cTag::readParams(const char* text, int length, const char* end)
{
    if (!text || length <= 0)
        return 0;
    const char* stop = text + length;
    cText whole(text, !end || end < stop ? stop : end, nullptr);
    return readParamsIn(*this, whole, text, length);
}

namespace {

// Reads the params of `tag` from `length` characters at `start`, which end
// at the tag's ">"; searches may run on to the end of the text.
int readParamsIn(cTag& tag, cText& text, const char* start, int length)
{
    if (!start || length <= 0)
        return 0;
    const char* stop = start + length;   // the tag's ">"
    const char* end = text.end;

    // The first letter or digit starts the params.
    const char* at = text.nextAlnum(start);
    if (at == end)
        return 0;
    if (!text.stopAhead(at)) {
        std::printf("hit that code I thought I wouldn't hit...\n");
        return 0;
    }
    if (at >= stop)
        return 0;

    for (;;) {
        const char* p = at;
        while (p < end && *p != '"' && *p != '>' && *p != '<' && *p != '=' && *p != '/')
            ++p;
        if (p == end || *p == '/' || *p == '>')
            return 0;
        if (*p == '"' || *p == '<') {
            // Tests pin this line's text: tests/e2e/demo_data.h (a clean play has none).
            std::printf("**** ILLEGAL ****\n");
            if (*p == '"')
                text.notice(p, NOTICE_ERROR, "stray '\"' in the params of <%s>: a quote is missing before it, "
                            "or a name and its \"=\"", tag.name);
            else
                text.notice(p, NOTICE_ERROR, "'<' inside <%s>: the tag has no '>' of its own", tag.name);
            return -1;
        }
        // "=": the name is the run of name characters from the first letter
        // or digit on; the value lies between the next two quotes. The
        // opening quote must stand inside the tag, the closing one may not.
        const char* nameStart = text.nextAlnum(at);
        const char* nameEnd = nameStart;
        while (nameEnd < end && isNameChar(*nameEnd))
            ++nameEnd;
        const char* open = find(p + 1, stop, '"');
        const char* close = open ? find(open + 1, end, '"') : nullptr;
        if (!close) {
            setError("XML Error expected \" [%s]\n", cExcerpt(p, end).text);
            if (open)
                text.notice(open, NOTICE_ERROR, "the value of \"%.*s\" in <%s> has no closing quote",
                            int(nameEnd - nameStart), nameStart, tag.name);
            else
                text.notice(nameStart, NOTICE_ERROR, "the value of \"%.*s\" in <%s> is not in double quotes",
                            int(nameEnd - nameStart), nameStart, tag.name);
            return -1;
        }
        if (!charge(PARAM_COST, 0, text.fileName))
            return -1;
        std::unique_ptr<cTagParam> param(new cTagParam);
        copyCut(param->name, PARAM_NAME_MAX, nameStart, size_t(nameEnd - nameStart));
        copyCut(param->value, PARAM_VALUE_MAX, open + 1, size_t(close - open - 1));
        if (text.located)
            text.recordParam(param.get(), nameStart);
        if (close > stop) {
            // The tag ended at the first ">" after its "<", inside this value.
            uint32_t breaks = 0;
            for (const char* c = open + 1; (c = find(c, close, '\n')) != nullptr; ++c)
                breaks += 1;
            if (breaks)
                text.notice(open, NOTICE_WARNING, "the value of \"%s\" in <%s> runs on to line %u: is its closing "
                            "quote missing?", param->name, tag.name, unsigned(text.at(open).line + breaks));
            else
                text.notice(open, NOTICE_WARNING, "the '>' in the value of \"%s\" ends <%s> there (a tag ends at "
                            "its first '>'): write the value without '>'", param->name, tag.name);
        }
        tag.params.push_back(std::move(param));
        at = close + 1;
        if (at >= stop)
            return 0;
    }
}

} // namespace

int cTag::readChildren(cDataFile* file)
{
    if (!file || !file->handle)
        return 0;
    cBudgetScope scope;
    const char* begin = static_cast<const char*>(file->handle);
    cText text(begin, begin + file->getSize(), nullptr);
    bool closed = false;
    return readLevel(*this, file, text, &closed);
}

namespace {

// Reads an included file as part of `tag`'s level; `param` is the include's
// "file" param, for the notices.
int readIncluded(cTag& tag, const char* fileName, const cTagParam* param)
{
    if (includeDepth >= SCRIPT_INCLUDE_DEPTH_MAX) {
        setError("XML Error include nested deeper than %d files [%.180s]\n", SCRIPT_INCLUDE_DEPTH_MAX,
                 fileName);
        scriptNotice(locationOf(param), NOTICE_ERROR, "includes nest deeper than %d files: does \"%s\" include "
                     "itself?", SCRIPT_INCLUDE_DEPTH_MAX, fileName);
        return -1;
    }
    if (!chargeFileLoad(fileName))
        return -1;
    cDataFile included(fileName);
    if (!included.handle) {
        char path[DATA_PATH_MAX + 1] = "";
        resolveDataPath(fileName, path);
        scriptNotice(locationOf(param), NOTICE_ERROR, "cannot include \"%s\": %s is missing or empty", fileName,
                     path);
        return 0;
    }
    if (!charge(0, uint32_t(included.getSize()), fileName))
        return -1;
    cDepthGuard guard(includeDepth);
    const char* begin = static_cast<const char*>(included.handle);
    cText text(begin, begin + included.getSize(), fileName);
    bool closed = false;
    return readLevel(tag, &included, text, &closed);
}

// The mismatched closing tag, in words: which tag is open, and whether the
// closing one belongs to a tag further out (an opening tag missing its "/").
void mismatchNotice(cText& text, const char* place, const cTag& level, const char* closingName)
{
    cScriptLocation opened = locationOf(&level);
    for (const cTag* outer = level.parent; outer; outer = outer->parent) {
        if (strcasecmp(outer->name, closingName) == 0) {
            text.notice(place, NOTICE_ERROR, "</%s> comes while <%s> (line %u) is still open: is the '/' of "
                        "<%s .../> missing?", closingName, level.name, unsigned(opened.line), level.name);
            return;
        }
    }
    text.notice(place, NOTICE_ERROR, "</%s> closes no open tag: the tag open here is <%s> (line %u)", closingName,
                level.name, unsigned(opened.line));
}

// Reads the children of `level` from the file's read position on. `closed`
// tells whether the level ended at its closing tag (rather than at the end
// of the file).
int readLevel(cTag& level, cDataFile* file, cText& text, bool* closed)
{
    const char* begin = static_cast<const char*>(file->handle);
    const char* end = text.end;
    *closed = false;

    while (!file->eof()) {
        const char* at = begin + uint32_t(file->tell());
        const char* open = find(at, end, '<');
        if (!open)
            return 0;
        const char* close = find(open + 1, end, '>');
        if (!close) {
            setError("XML Error expected > [%s]\n", cExcerpt(at, end).text);
            text.notice(open, NOTICE_ERROR, "'<' without a '>' after it");
            return -1;
        }
        bool selfClosing = close[-1] == '/';
        bool closing = open[1] == '/' && !selfClosing;
        file->seek(int(close + 1 - at), SEEK_FROM_HERE);

        // The name must stand between the "<" and the ">".
        const char* nameStart = open + 1;
        while (nameStart < close && !isNameChar(*nameStart))
            ++nameStart;
        const char* nameEnd = nameStart;
        while (nameEnd < close && isNameChar(*nameEnd))
            ++nameEnd;
        if (nameEnd == nameStart) {
            setError("XML Error[%s]\n", cExcerpt(open + 1, end).text);
            text.notice(open, NOTICE_ERROR, "'<' is not followed by a tag name");
            return -1;
        }
        char tagName[TAG_NAME_MAX + 1];
        copyCut(tagName, TAG_NAME_MAX, nameStart, size_t(nameEnd - nameStart));

        if (closing) {
            if (!level.parent) {
                if (find(close + 1, end, '<'))
                    text.notice(open, NOTICE_WARNING, "</%s> closes no open tag: the rest of the file is not read",
                                tagName);
                *closed = true;
                return 0;
            }
            if (strcasecmp(level.name, tagName) == 0) {
                *closed = true;
                return 0;
            }
            setError("XML Error </?> not equal to parent <?> ! [%.10s]\n", tagName);
            mismatchNotice(text, open, level, tagName);
            return -1;
        }
        bool markup = open[1] == '!' || open[1] == '?';
        if (markup)
            text.notice(open, NOTICE_WARNING, "\"<%c\" is read as a tag named <%s>, not as a comment or "
                        "declaration: text between tags needs no marks", open[1], tagName);

        int paramsLength = int(close - nameEnd);
        if (strcasecmp(tagName, "include") == 0) {
            cTag include;
            readParamsIn(include, text, nameEnd, paramsLength);
            if (budgetExceeded())
                return -1;
            for (const std::unique_ptr<cTagParam>& param : include.params) {
                if (strcasecmp(param->name, "file") != 0)
                    continue;
                if (readIncluded(level, param->value, param.get()) != 0)
                    return -1;
            }
            continue;
        }

        if (tagDepth >= SCRIPT_TAG_DEPTH_MAX) {
            setError("XML Error tags nested deeper than %d levels [%s]\n", SCRIPT_TAG_DEPTH_MAX,
                     cExcerpt(open + 1, end).text);
            text.notice(open, NOTICE_ERROR, "tags nest deeper than %d levels here", SCRIPT_TAG_DEPTH_MAX);
            return -1;
        }
        if (!charge(TAG_COST, 0, text.fileName))
            return -1;
        std::unique_ptr<cTag> owned(new cTag);
        std::memcpy(owned->name, tagName, sizeof tagName);
        owned->parent = &level;
        level.children.push_back(std::move(owned));
        cTag* tag = level.children.back().get();
        if (text.located)
            text.recordTag(tag, open);
        if (readParamsIn(*tag, text, nameEnd, paramsLength) != 0) {
            if (!budgetExceeded())
                setError("ERROR: tag [%s] couldn't be read params", tag->name);
            return -1;
        }
        if (!selfClosing) {
            cDepthGuard guard(tagDepth);
            bool tagClosed = false;
            if (readLevel(*tag, file, text, &tagClosed) != 0) {
                if (!budgetExceeded())
                    setError("ERROR: tag [%s] couldn't be read", tag->name);
                return -1;
            }
            // The file ended inside the tag: whatever followed became its
            // children, which is seldom what the writer meant.
            if (!tagClosed && !markup && !tag->children.empty() && text.located)
                scriptNotice(locationOf(tag), NOTICE_WARNING, "<%s> is not closed before the file ends: the %zu "
                             "tag%s after it became its children (is the '/' of <%s .../> missing?)", tag->name,
                             tag->children.size(), tag->children.size() == 1 ? "" : "s", tag->name);
        }
    }
    return 0;
}

} // namespace

int cScript::load(const char* fileName)
{
    cBudgetScope scope;
    chargeFileLoad(fileName ? fileName : "");
    cDataFile file(fileName);
    if (file.eof() || file.getSize() < 4) {
        setError("couldn't find %s", fileName ? fileName : "");
        char path[DATA_PATH_MAX + 1] = "";
        if (fileName && resolveDataPath(fileName, path))
            scriptNotice(cScriptLocation{fileName, 0, 0}, NOTICE_ERROR, "cannot read the script: %s is %s", path,
                         file.handle ? "shorter than 4 bytes" : "missing or empty");
        return -1;
    }
    if (!charge(0, uint32_t(file.getSize()), fileName))
        return -1;
    const char* begin = static_cast<const char*>(file.handle);
    cText text(begin, begin + file.getSize(), fileName);
    bool closed = false;
    return readLevel(*this, &file, text, &closed) == 0 ? 0 : -1;
}

const cTagParam* cTag::findParam(const char* paramName) const
{
    if (!paramName)
        return nullptr;
    size_t count = params.size();
    for (size_t i = 0; i < count; ++i)
        if (strcasecmp(params[i]->name, paramName) == 0)
            return params[i].get();
    return nullptr;
}

void cTag::getString(const char* paramName, const char** out) const
{
    const cTagParam* param = findParam(paramName);
    *out = param ? param->value : nullptr;
}

void cTag::getInt(const char* paramName, int32_t* out) const
{
    const cTagParam* param = findParam(paramName);
    *out = param ? paramInt(param->value) : 0;
}

void cTag::getFloat(const char* paramName, float* out) const
{
    const cTagParam* param = findParam(paramName);
    *out = param ? paramFloat(param->value) : 0.0f;
}

void cTag::getVec3(const char* paramName, vec3f* out) const
{
    if (const cTagParam* param = findParam(paramName))
        *out = paramVec3(param->value);
}

void cTag::getVec4(const char* paramName, vec4f* out) const
{
    if (const cTagParam* param = findParam(paramName))
        *out = paramVec4(param->value);
}
