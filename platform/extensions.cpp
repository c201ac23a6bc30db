// extensions.cpp - the OpenGL extension registry: version and extension
// probes, the group tables, and the WGL functions this platform emulates.
#include "platform/extensions.h"

#include <SDL.h>

#include <cctype>
#include <cstring>
#include <iterator>

cExtensionFlags extensionFlags = {};

const char* (*wglGetExtensionsStringARB)(void*) = nullptr;
const char* (*wglGetExtensionsStringEXT)() = nullptr;

#define GL_GROUP(flag)
#define GL_GROUP_IF(part, flag, condition)
#define WGL_GROUP(flag)
#define GL_ENTRY(group, ret, name, params)
#define WGL_ENTRY(group, ret, name, params) ret(*name) params = nullptr;
#define SHARED_ENTRY(group, name)
#include "platform/gl_entry_points.inc"
#undef WGL_ENTRY
#undef GL_ENTRY

namespace ext {
#define GL_ENTRY(group, ret, name, params) ret(APIENTRYP name) params = nullptr;
#define WGL_ENTRY(group, ret, name, params)
#include "platform/gl_entry_points.inc"
#undef GL_GROUP
#undef GL_GROUP_IF
#undef WGL_GROUP
#undef GL_ENTRY
#undef WGL_ENTRY
#undef SHARED_ENTRY
} // namespace ext

// Entry points are stored through untyped slot addresses; that needs a
// function pointer and an object pointer to have the same size.
static_assert(sizeof(void*) == sizeof(void (*)()), "function pointers fit in void*");

namespace {

// --- The WGL functions this platform offers -------------------------------

const char WGL_EXTENSION_TEXT[] = "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_EXT_swap_control";

const char* emulatedGetExtensionsStringARB(void*)
{
    return WGL_EXTENSION_TEXT;
}

const char* emulatedGetExtensionsStringEXT()
{
    return WGL_EXTENSION_TEXT;
}

int emulatedSwapInterval(int interval)
{
    return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0;
}

int emulatedGetSwapInterval()
{
    return SDL_GL_GetSwapInterval();
}

// The nearest thing to a current device context: the window whose context
// is current.
void* currentDeviceContext()
{
    return SDL_GL_GetCurrentWindow();
}

struct cEmulated {
    const char* name;
    void* address;
};

const cEmulated EMULATED_WGL[] = {
    {"wglGetExtensionsStringARB", reinterpret_cast<void*>(&emulatedGetExtensionsStringARB)},
    {"wglGetExtensionsStringEXT", reinterpret_cast<void*>(&emulatedGetExtensionsStringEXT)},
    {"wglSwapIntervalEXT", reinterpret_cast<void*>(&emulatedSwapInterval)},
    {"wglGetSwapIntervalEXT", reinterpret_cast<void*>(&emulatedGetSwapInterval)},
};

// --- Where text and entry points come from --------------------------------

const char* platformVersionText()
{
    return reinterpret_cast<const char*>(glGetString(GL_VERSION));
}

const char* platformExtensionText()
{
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

const cExtensionSource PLATFORM_SOURCE = {platformVersionText, platformExtensionText, platformGetProcAddress};
cExtensionSource source = PLATFORM_SOURCE;

// --- Extension-name matching ----------------------------------------------

bool usableName(const char* name)
{
    return name && *name && !std::strchr(name, ' ');
}

// 1 when `name` occurs in `text` as a whole blank-separated word. An
// occurrence that is part of a longer word does not count; the search goes
// on after it.
int findExtension(const char* text, const char* name)
{
    if (!text)
        return 0;
    const size_t length = std::strlen(name);
    const char* from = text;
    while (const char* where = std::strstr(from, name)) {
        const char* end = where + length;
        if ((where == text || where[-1] == ' ') && (*end == ' ' || *end == '\0'))
            return 1;
        from = end;
    }
    return 0;
}

// --- Version probe ----------------------------------------------------------

// Reads "major.minor" at the first digit of the version text.
void probeVersion(const char* text)
{
    extensionFlags.version12 = 0;
    extensionFlags.version13 = 0;
    extensionFlags.version14 = 0;

    const char* p = text;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    int major = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) && major < 1000)
        major = major * 10 + (*p++ - '0');
    if (*p != '.' || !std::isdigit(static_cast<unsigned char>(p[1])))
        return;
    ++p;
    int minor = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) && minor < 1000)
        minor = minor * 10 + (*p++ - '0');

    if (major >= 2 || (major == 1 && minor >= 4)) {
        extensionFlags.version12 = extensionFlags.version13 = extensionFlags.version14 = 1;
    } else if (major == 1 && minor == 3) {
        extensionFlags.version12 = extensionFlags.version13 = 1;
    } else if (major == 1 && minor == 2) {
        extensionFlags.version12 = 1;
    }
}

// --- Flag tables --------------------------------------------------------------

struct cFlagName {
    const char* name;
    int32_t* flag;
};

// GL extensions, set from the GL extension text in record order.
const cFlagName GL_FLAGS[] = {
#define WGL_EXTENSION(name)
#define WGL_EXTENSION_STRING(name)
#define GL_EXTENSION(name) {"GL_" #name, &extensionFlags.gl_##name},
#define GL_VERSION_FLAG(minor)
#include "platform/extension_list.inc"
#undef WGL_EXTENSION
#undef WGL_EXTENSION_STRING
#undef GL_EXTENSION
#undef GL_VERSION_FLAG
};

// WGL extensions, set from the WGL extension text in record order (the two
// extension-string flags are set from their entry points instead).
const cFlagName WGL_FLAGS[] = {
#define WGL_EXTENSION(name) {"WGL_" #name, &extensionFlags.wgl_##name},
#define WGL_EXTENSION_STRING(name)
#define GL_EXTENSION(name)
#define GL_VERSION_FLAG(minor)
#include "platform/extension_list.inc"
#undef WGL_EXTENSION
#undef WGL_EXTENSION_STRING
#undef GL_EXTENSION
#undef GL_VERSION_FLAG
};

// Every flag under the name effects ask for it by, in record order.
const cFlagName ALL_FLAGS[] = {
#define WGL_EXTENSION(name) {"WGL_" #name, &extensionFlags.wgl_##name},
#define WGL_EXTENSION_STRING(name) {"WGL_" #name, &extensionFlags.wgl_##name},
#define GL_EXTENSION(name) {"GL_" #name, &extensionFlags.gl_##name},
#define GL_VERSION_FLAG(minor) {"GL_VERSION_1_" #minor, &extensionFlags.version1##minor},
#include "platform/extension_list.inc"
#undef WGL_EXTENSION
#undef WGL_EXTENSION_STRING
#undef GL_EXTENSION
#undef GL_VERSION_FLAG
};

// --- Entry-point groups -------------------------------------------------------

// The groups of gl_entry_points.inc, in load order.
enum eGroup : int {
#define GL_GROUP(flag) GROUP_##flag,
#define GL_GROUP_IF(part, flag, condition) GROUP_##part,
#define WGL_GROUP(flag) GROUP_##flag,
#define GL_ENTRY(group, ret, name, params)
#define WGL_ENTRY(group, ret, name, params)
#define SHARED_ENTRY(group, name)
#include "platform/gl_entry_points.inc"
#undef GL_GROUP
#undef GL_GROUP_IF
#undef WGL_GROUP
    GROUP_COUNT
};

// One group: the entry points of one extension or core version (or a part
// of one), loaded when `flag` is 1 and `condition`, if any, holds.
struct cGroup {
    const int32_t* flag;
    bool (*condition)(const cExtensionFlags& flags);
    bool wgl;   // loaded with the WGL groups, after the WGL flags are set
};

const cGroup GROUPS[] = {
#define GL_GROUP(flag) {&extensionFlags.flag, nullptr, false},
#define GL_GROUP_IF(part, flag, condition) \
    {&extensionFlags.flag, [](const cExtensionFlags& flags) { return bool(condition); }, false},
#define WGL_GROUP(flag) {&extensionFlags.flag, nullptr, true},
#include "platform/gl_entry_points.inc"
#undef GL_GROUP
#undef GL_GROUP_IF
#undef WGL_GROUP
#undef GL_ENTRY
#undef WGL_ENTRY
#undef SHARED_ENTRY
};
static_assert(std::size(GROUPS) == GROUP_COUNT, "one record per group");

struct cEntryPoint {
    eGroup group;
    const char* name;
    void* slot;   // address of the pointer that receives it
};

// Every entry point of every group, in list order.
const cEntryPoint ENTRY_POINTS[] = {
#define GL_GROUP(flag)
#define GL_GROUP_IF(part, flag, condition)
#define WGL_GROUP(flag)
#define GL_ENTRY(group, ret, name, params) {GROUP_##group, #name, &ext::name},
#define WGL_ENTRY(group, ret, name, params) {GROUP_##group, #name, &::name},
#define SHARED_ENTRY(group, name) {GROUP_##group, #name, &ext::name},
#include "platform/gl_entry_points.inc"
#undef GL_GROUP
#undef GL_GROUP_IF
#undef WGL_GROUP
#undef GL_ENTRY
#undef WGL_ENTRY
#undef SHARED_ENTRY
};

// Fetches one entry point into its slot; null when not supplied.
void fetch(const char* name, void* slot)
{
    void* address = source.getProcAddress(name);
    std::memcpy(slot, &address, sizeof address);
}

// Loads the GL groups or the WGL groups, in list order.
void loadGroups(bool wgl)
{
    for (int g = 0; g < GROUP_COUNT; ++g) {
        const cGroup& group = GROUPS[g];
        if (group.wgl != wgl || !*group.flag || (group.condition && !group.condition(extensionFlags)))
            continue;
        for (const cEntryPoint& entry : ENTRY_POINTS)
            if (entry.group == g)
                fetch(entry.name, entry.slot);
    }
}

} // namespace

void* platformGetProcAddress(const char* name)
{
    if (!name)
        return nullptr;
    if (std::strncmp(name, "wgl", 3) == 0) {
        for (const cEmulated& entry : EMULATED_WGL)
            if (std::strcmp(entry.name, name) == 0)
                return entry.address;
        return nullptr;
    }
    return SDL_GL_GetProcAddress(name);
}

void setExtensionSource(const cExtensionSource* replacement)
{
    source = PLATFORM_SOURCE;
    if (!replacement)
        return;
    if (replacement->versionText)
        source.versionText = replacement->versionText;
    if (replacement->extensionText)
        source.extensionText = replacement->extensionText;
    if (replacement->getProcAddress)
        source.getProcAddress = replacement->getProcAddress;
}

int hasGLExtension(const char* name)
{
    if (!usableName(name))
        return 0;
    return findExtension(source.extensionText(), name);
}

int hasWGLExtension(const char* name)
{
    if (!usableName(name))
        return 0;
    const char* text;
    if (wglGetExtensionsStringARB)
        text = wglGetExtensionsStringARB(currentDeviceContext());
    else if (wglGetExtensionsStringEXT)
        text = wglGetExtensionsStringEXT();
    else
        return 0;
    return findExtension(text, name);
}

void initExtensions()
{
    // Without a current context there is no version text: the GL flags keep
    // what an earlier run found.
    if (const char* version = source.versionText()) {
        probeVersion(version);
        for (const cFlagName& entry : GL_FLAGS)
            *entry.flag = hasGLExtension(entry.name);
    }
    loadGroups(false);

    fetch("wglGetExtensionsStringARB", &wglGetExtensionsStringARB);
    fetch("wglGetExtensionsStringEXT", &wglGetExtensionsStringEXT);
    extensionFlags.wgl_ARB_extensions_string = wglGetExtensionsStringARB != nullptr;
    extensionFlags.wgl_EXT_extensions_string = wglGetExtensionsStringEXT != nullptr;
    for (const cFlagName& entry : WGL_FLAGS)
        *entry.flag = hasWGLExtension(entry.name);
    loadGroups(true);
}

const int32_t* findExtensionFlag(const char* name)
{
    if (!name)
        return nullptr;
    for (const cFlagName& entry : ALL_FLAGS)
        if (std::strcmp(entry.name, name) == 0)
            return entry.flag;
    return nullptr;
}

void* findEntryPoint(const char* name)
{
    if (!name)
        return nullptr;
    const void* slot = nullptr;
    if (std::strcmp(name, "wglGetExtensionsStringARB") == 0)
        slot = &wglGetExtensionsStringARB;
    else if (std::strcmp(name, "wglGetExtensionsStringEXT") == 0)
        slot = &wglGetExtensionsStringEXT;
    for (const cEntryPoint& entry : ENTRY_POINTS)
        if (!slot && std::strcmp(entry.name, name) == 0)
            slot = entry.slot;
    void* address = nullptr;
    if (slot)
        std::memcpy(&address, slot, sizeof address);
    return address;
}

int extensionEntryPointCount(const char* name)
{
    const int32_t* flag = findExtensionFlag(name);
    if (!flag)
        return -1;
    int count = 0;
    for (const cEntryPoint& entry : ENTRY_POINTS)
        if (GROUPS[entry.group].flag == flag)
            count += 1;
    return count;
}
