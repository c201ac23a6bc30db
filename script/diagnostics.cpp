// Findings about a script: told once, printed as compilers print, or kept
// and sorted for --check.
#include "script/diagnostics.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <strings.h>
#include <unordered_map>
#include <utility>

#include "script/script.h"

namespace {

// The stack of tags being worked on, innermost at the back, each paired with the subject it works
// for. cDiagnosticScope pushes and pops it, and only the back entry is read. Like the two tables
// below, it is built on first use, so start-up order does not matter, and it has no lock: one
// thread only.
std::vector<std::pair<const cTag*, const void*>>& scopes()
{
    static std::vector<std::pair<const cTag*, const void*>> stack;
    return stack;
}

// The tags that spoke to each subject, in the order they were first noted. The key is a bare
// address that says nothing of whether the subject still exists.
std::unordered_map<const void*, std::vector<const cTag*>>& subjects()
{
    static std::unordered_map<const void*, std::vector<const cTag*>> table;
    return table;
}

// The texts put before and after a missing file's message, innermost at the back. The strings are
// copies, so the caller's may end before the scope does.
std::vector<std::pair<std::string, std::string>>& lookups()
{
    static std::vector<std::pair<std::string, std::string>> stack;
    return stack;
}

// Fits the reader's hook type. The null key means reader notices are never held back as repeats.
void readerNotice(const cScriptLocation& where, eNoticeKind kind, const char* message)
{
    diagnostics().report(where, kind, nullptr, message);
}

// The param of `tag` whose value names `value`: equal to it, or the end of a
// path ("data/textures/a.png" is named by "a.png"), in any case.
const cTagParam* paramNaming(const cTag* tag, const char* value)
{
    if (!tag || !value)
        return nullptr;
    size_t length = std::strlen(value);
    for (const auto& param : tag->params) {
        const char* named = param->value;
        size_t n = std::strlen(named);
        // An empty value would otherwise count as the tail of a path that ends in '/'.
        if (n == 0)
            continue;
        if (strcasecmp(named, value) == 0)
            return param.get();
        // The '/' just before the tail keeps matches to whole path parts: "a.png" names
        // "textures/a.png" but not "textures/data.png". Testing n < length first keeps the index
        // from going below zero.
        if (n < length && value[length - n - 1] == '/' && strcasecmp(value + length - n, named) == 0)
            return param.get();
    }
    return nullptr;
}

// The number of inserted, dropped or changed letters between two words, ignoring case, worked out
// with a single row: after round i, row[j] is the distance from the first i letters of a to the
// first j of b. "txt" to "text" gives 1.
size_t editDistance(const char* a, const char* b)
{
    size_t n = std::strlen(a), m = std::strlen(b);
    std::vector<size_t> row(m + 1);
    for (size_t j = 0; j <= m; ++j)
        row[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            // Saved before row[j] is overwritten, because the next column needs the previous
            // round's value as its diagonal.
            size_t above = row[j];
            bool same = std::tolower((unsigned char)a[i - 1]) == std::tolower((unsigned char)b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[m];
}

// Skips blanks as scanf does before a number.
const char* skipBlanks(const char* at)
{
    // The cast matters: isspace is undefined for negative values, which a plain char above 127 can
    // be.
    while (*at && std::isspace((unsigned char)*at))
        ++at;
    return at;
}

} // namespace

std::string cFinding::text() const
{
    const char* word = kind == NOTICE_ERROR ? "error" : "warning";
    std::string place = file.empty() ? std::string("tessary") : file;
    if (!file.empty() && line > 0)
        place += ":" + std::to_string(line);
    return place + ": " + word + ": " + message;
}

cDiagnostics& diagnostics()
{
    static cDiagnostics instance;
    return instance;
}

void cDiagnostics::listenToReader()
{
    setScriptNoticeHook(readerNotice);
}

// The order counts: repeats are dropped first, then the finding is counted, then it is kept or
// printed. So a repeat changes no count, while a warning silenced by quiet or a finding kept for
// later is still counted.
void cDiagnostics::report(const cScriptLocation& where, eNoticeKind kind, const void* key, const std::string& message)
{
    cFinding finding;
    finding.file = where.file ? where.file : "";
    finding.line = where.line;
    finding.column = where.column;
    finding.kind = kind;
    finding.message = message;
    std::string text = finding.text();
    // Address and text together make the entry, so the same message about two tags is told twice,
    // and two messages about one tag are both told. The text includes the place. Entries stay
    // until reset(), even when the tag is gone.
    if (key) {
        char address[32];
        std::snprintf(address, sizeof address, "%p ", key);
        if (!told.insert(address + text).second)
            return;
    }
    if (kind == NOTICE_ERROR) {
        errorCount += 1;
        lastError = text;
    } else
        warningCount += 1;
    if (collecting) {
        findings.push_back(std::move(finding));
        return;
    }
    if (kind == NOTICE_ERROR || !quiet) {
        std::fflush(stdout);   // the console's own lines come first
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void cDiagnostics::tell(const cTag* tag, const cTagParam* param, eNoticeKind kind, const char* format, va_list args)
{
    char message[1024];
    // Longer messages are cut to 1023 characters and stay terminated.
    std::vsnprintf(message, sizeof message, format, args);
    cScriptLocation where = param ? locationOf(param) : cScriptLocation{};
    // A param without a record borrows its tag's place, yet stays the key below, so two such
    // params of one tag do not silence each other.
    if (!where)
        where = locationOf(tag);
    report(where, kind, param ? static_cast<const void*>(param) : tag, message);
}

// Picks the tag in steps: the one given, then the innermost scope's, then the first one noted for
// the subject. If none is found, the finding is still told, without a script place.
void cDiagnostics::fromEffect(eNoticeKind kind, const cTag* tag, const void* subject, const char* file, uint32_t line,
                              const char* text)
{
    // The tag the host works on for this effect (a configure, a load); not
    // one it works on for itself, such as the run whose frame draws it.
    if (!tag && !scopes().empty() && (!subject || !scopes().back().second || scopes().back().second == subject)) {
        const auto& scope = scopes().back();
        // A scope without a subject does not speak for a given one: its tag is passed over here
        // and the subject's first tag is used further down. With no subject given, the scope's tag
        // is taken, or its subject's first tag when the scope has none.
        if (scope.first && (!subject || scope.second == subject))
            tag = scope.first;
        else if (scope.second)
            tag = subjectFirstTag(scope.second);
    }
    if (!tag)
        tag = subjectFirstTag(subject);
    cScriptLocation at = locationOf(tag);
    std::string message = text ? text : "";
    cScriptLocation where = at;
    if (file && *file) {
        where = cScriptLocation{file, line, 0};
        if (at)
            message += " (" + std::string(at.file) + ":" + std::to_string(at.line) + ")";
    }
    // Its address serves as a key when there is no tag; a null key would tell the same text again
    // on each call.
    static const char unnamed = 0;
    report(where, kind, tag ? static_cast<const void*>(tag) : &unnamed, message);
}

void cDiagnostics::warn(const cTag* tag, const cTagParam* param, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    tell(tag, param, NOTICE_WARNING, format, args);
    va_end(args);
}

void cDiagnostics::error(const cTag* tag, const cTagParam* param, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    tell(tag, param, NOTICE_ERROR, format, args);
    va_end(args);
}

void cDiagnostics::printCollected(FILE* out) const
{
    std::vector<const cFinding*> sorted;
    // Quiet also applies here: warnings stay in the collected list but are not printed.
    for (const cFinding& f : findings)
        if (f.kind == NOTICE_ERROR || !quiet)
            sorted.push_back(&f);
    // Sorts pointers, so the list itself keeps its order of arrival. Findings without a file come
    // first, as the empty name sorts lowest.
    std::stable_sort(sorted.begin(), sorted.end(), [](const cFinding* a, const cFinding* b) {
        if (a->file != b->file)
            return a->file < b->file;
        if (a->line != b->line)
            return a->line < b->line;
        return a->column < b->column;
    });
    for (const cFinding* f : sorted)
        std::fprintf(out, "%s\n", f->text().c_str());
}

// The quiet and collecting settings stay as they are, and so do the open scopes and the noted
// subject tags.
void cDiagnostics::reset()
{
    errorCount = 0;
    warningCount = 0;
    findings.clear();
    told.clear();
    lastError.clear();
}

cDiagnosticScope::cDiagnosticScope(const cTag* tag, const void* subject)
{
    scopes().emplace_back(tag, subject);
}

// Removes whatever is at the back without checking that it is its own entry, so scopes must end in
// the reverse order of their making, as local variables do.
cDiagnosticScope::~cDiagnosticScope()
{
    scopes().pop_back();
}

// A tag noted again keeps its first position, so the front stays the first tag that spoke. Only
// the pointer is stored and namedBy() reads the tag's params through it, so a tag must live as
// long as it is listed here.
void noteSubjectTag(const void* subject, const cTag* tag)
{
    if (!subject || !tag)
        return;
    std::vector<const cTag*>& tags = subjects()[subject];
    if (std::find(tags.begin(), tags.end(), tag) == tags.end())
        tags.push_back(tag);
}

// Must run before the subject's address can be used again, or a new object there would inherit the
// old one's tags. An unknown subject is no problem.
void forgetSubject(const void* subject)
{
    subjects().erase(subject);
}

const cTag* subjectFirstTag(const void* subject)
{
    auto at = subjects().find(subject);
    return at == subjects().end() || at->second.empty() ? nullptr : at->second.front();
}

cNamedBy namedBy(const char* value)
{
    if (scopes().empty())
        return {};
    const cTag* tag = scopes().back().first;
    const void* subject = scopes().back().second;
    if (const cTagParam* param = paramNaming(tag, value))
        return {tag, param};
    auto at = subjects().find(subject);
    if (subject && at != subjects().end()) {
        const std::vector<const cTag*>& tags = at->second;
        // Newest first: when several tags name the same file, the one noted last gets the finding.
        for (auto t = tags.rbegin(); t != tags.rend(); ++t)
            if (const cTagParam* param = paramNaming(*t, value))
                return {*t, param};
    }
    // No param fits, so the finding falls back to the scope's tag, or to the first tag of its
    // subject.
    return {tag ? tag : subjectFirstTag(subject), nullptr};
}

cLookupScope::cLookupScope(const std::string& what, const std::string& after)
{
    lookups().emplace_back(what, after);
}

cLookupScope::~cLookupScope()
{
    lookups().pop_back();
}

namespace {
// A finding about a data file, at the tag and param that named it.
void reportAtNamer(const char* path, eNoticeKind kind, const std::string& message)
{
    cNamedBy by = namedBy(path);
    cScriptLocation where = by.param ? locationOf(by.param) : cScriptLocation{};
    if (!where)
        where = locationOf(by.tag);
    // Without a tag to name, the text alone makes it once (a file an effect
    // asks for every frame).
    static const char unnamed = 0;
    const void* key = by.param ? static_cast<const void*>(by.param)
                    : by.tag   ? static_cast<const void*>(by.tag)
                               : static_cast<const void*>(&unnamed);
    diagnostics().report(where, kind, key, message);
}
}   // namespace

// Silent while a script is being read, since the reader reports those files itself. Only the
// innermost lookup scope adds its texts.
void reportMissingFile(const char* path)
{
    if (!path || isReadingScript())
        return;
    std::string what, after;
    if (!lookups().empty()) {
        what = lookups().back().first + ": ";
        after = lookups().back().second;
    }
    reportAtNamer(path, NOTICE_ERROR, what + "file " + path + " not found" + after);
}

void reportCaseMatchedFile(const char* asked, const char* found)
{
    if (!asked || !found)
        return;
    // Looks up the name asked for, not the one found, because that is what the param holds.
    reportAtNamer(asked, NOTICE_WARNING,
                  std::string("file ") + asked + " not found; loaded " + found + ", whose name differs only in case");
}

const char* valueKindText(eValueKind kind)
{
    switch (kind) {
    case VALUE_TEXT: return "text";
    case VALUE_INTEGER: return "integer";
    case VALUE_FLAG: return "boolean";
    case VALUE_FLOAT: return "float";
    case VALUE_VEC3: return "vec3f";
    case VALUE_VEC4: return "vec4f";
    case VALUE_KEY: return "character";
    case VALUE_NAME: return "name";
    }
    // Reached only by a number outside the enum.
    return "text";
}

// Each text continues a sentence that begins with the param, hence "is ..." or "has ...". A null
// value is no problem to report.
std::string valueProblem(eValueKind kind, const char* value)
{
    if (!value)
        return std::string();
    switch (kind) {
    case VALUE_INTEGER:
    case VALUE_FLAG: {
        const char* at = skipBlanks(value);
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // be taken for this value's.
        errno = 0;
        long long number = std::strtoll(at, &end, 10);
        if (end == at)
            return std::string("is not a number (read as 0") + (kind == VALUE_FLAG ? ", off)" : ")");
        // Blanks after the number are fine, other text is not: "12px" is reported as read as 12,
        // and "1.5" as read as 1.
        if (*skipBlanks(end))
            return "is not a whole number (read as " + std::to_string(std::atoi(value)) + ")";
        // Two limits: 3000000000 fits a long long but not 32 bits, while a number beyond long long
        // shows only through ERANGE.
        if (errno == ERANGE || number > INT32_MAX || number < INT32_MIN)
            return "is too large for a whole number";
        return std::string();
    }
    case VALUE_FLOAT: {
        const char* at = skipBlanks(value);
        char* end = nullptr;
        double number = std::strtod(at, &end);
        if (end == at)
            return "is not a number (read as 0)";
        if (*skipBlanks(end))
            return "has text after its number";
        // strtod accepts "nan" and "inf", and turns "1e999" into infinity.
        if (!std::isfinite(number))
            return "is not a finite number";
        return std::string();
    }
    case VALUE_VEC3:
    case VALUE_VEC4: {
        int wanted = kind == VALUE_VEC3 ? 3 : 4;
        const char* at = value;
        // Fewer numbers than wanted are fine: "1,2" passes as a vec3. "1,2," fails for want of a
        // number after the comma, and "1,2,3," leaves the loop and counts as holding too many.
        for (int i = 0; i < wanted; ++i) {
            at = skipBlanks(at);
            char* end = nullptr;
            double number = std::strtod(at, &end);
            if (end == at) {
                if (i == 0)
                    return "is not a list of numbers separated by commas (read as 0" +
                           std::string(wanted == 3 ? ",0,0)" : ",0,0,0)");
                return "has no number after a comma (the numbers from there on are read as 0)";
            }
            if (!std::isfinite(number))
                return "holds a number that is not finite";
            at = end;
            // Looks past the blanks without moving, so trailing blanks pass but "1 ,2" fails the
            // comma test below.
            if (*skipBlanks(at) == 0)
                return std::string();
            if (*at != ',')
                return "has text after number " + std::to_string(i + 1) +
                       " (a ',' must follow each number directly; the rest is read as 0)";
            ++at;
        }
        return "holds more than " + std::to_string(wanted) + " numbers (the rest is not read)";
    }
    case VALUE_KEY:
        return value[0] ? std::string() : std::string("is empty: no key");
    case VALUE_TEXT:
    case VALUE_NAME:
        break;
    }
    return std::string();
}

std::string shown(const char* value)
{
    std::string out;
    size_t count = 0;
    for (const char* c = value ? value : ""; *c; ++c, ++count) {
        // Counts characters read, not written, so a line break counts once though it shows as two.
        // A value of exactly 40 is shown whole; the 41st brings the dots.
        if (count == 40) {
            out += "...";
            break;
        }
        if (*c == '\n')
            out += "\\n";
        else if (*c == '\t')
            out += "\\t";
        else if ((unsigned char)*c < 32)
            out += '?';
        else
            out += *c;
    }
    return out;
}

const char* closestWord(const char* word, const std::vector<const char*>& words)
{
    if (!word || !*word)
        return nullptr;
    size_t length = std::strlen(word);
    // Short words get one edit, since two would turn "text" into quite unrelated words.
    size_t allowed = length <= 4 ? 1 : 2;
    const char* best = nullptr;
    // One above the limit, so the test below lets in distances up to the limit itself; on a tie
    // the earlier word stays.
    size_t bestDistance = allowed + 1;
    for (const char* candidate : words) {
        if (!candidate)
            continue;
        size_t d = editDistance(word, candidate);
        // Distance 0 is the word itself, perhaps in another case, and is no suggestion.
        if (d > 0 && d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    if (best || length < 3)
        return best;
    // A word cut short, or run on ("file" for "filename").
    for (const char* candidate : words) {
        size_t n = candidate ? std::strlen(candidate) : 0;
        size_t shorter = std::min(n, length);
        // A null candidate has length 0 and fails the minimum before strncasecmp would read it.
        // "file" is 4 edits from "filename", too far for the first pass, but shares its first 4
        // letters; of several such words the shortest wins.
        if (n != length && shorter >= 3 && strncasecmp(candidate, word, shorter) == 0 &&
            (!best || n < std::strlen(best)))
            best = candidate;
    }
    return best;
}

std::string didYouMean(const char* word, const std::vector<const char*>& words, const char* open, const char* close)
{
    const char* best = closestWord(word, words);
    return best ? std::string(" (did you mean ") + open + best + close + "?)" : std::string();
}
