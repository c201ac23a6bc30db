// The records of where tags and params came from, and the reader's notices.
// Part of the SDK library, beside the reader that fills them.
#include "script/location.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "script/script.h"

namespace {

// Never destroyed: a tag that outlives static destruction (a tree held by a
// global) still finds the table when it forgets its record.
std::unordered_map<const void*, cScriptLocation>& records()
{
    static auto* table = new std::unordered_map<const void*, cScriptLocation>;
    return *table;
}

const char* intern(const char* file)
{
    static auto* names = new std::unordered_set<std::string>;
    return names->insert(file ? file : "").first->c_str();
}

cScriptLocation find(const void* node)
{
    if (!node)
        return {};
    auto& table = records();
    auto at = table.find(node);
    return at == table.end() ? cScriptLocation{} : at->second;
}

void record(const void* node, const char* file, uint32_t line, uint32_t column)
{
    if (node)
        records()[node] = cScriptLocation{intern(file), line, column};
}

tScriptNotice noticeHook = nullptr;
int readingDepth = 0;

} // namespace

cScriptLocation locationOf(const cTag* tag) { return find(tag); }
cScriptLocation locationOf(const cTagParam* param) { return find(param); }

void setLocation(const cTag* tag, const char* file, uint32_t line, uint32_t column)
{
    record(tag, file, line, column);
}

void setLocation(const cTagParam* param, const char* file, uint32_t line, uint32_t column)
{
    record(param, file, line, column);
}

void forgetLocation(const cTag* tag)
{
    auto& table = records();
    if (!tag || table.empty())
        return;
    table.erase(tag);
    for (const auto& param : tag->params)
        table.erase(param.get());
}

bool isReadingScript() { return readingDepth > 0; }
void beginScriptReading() { readingDepth += 1; }
void endScriptReading() { readingDepth -= 1; }

void setScriptNoticeHook(tScriptNotice hook) { noticeHook = hook; }

void scriptNotice(const cScriptLocation& where, eNoticeKind kind, const char* format, ...)
{
    if (!noticeHook)
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    noticeHook(where, kind, message);
}
