// Extension registry: name matching, version probe, group loading and the
// WGL part, first against an injected GL source, then on the real platform.
#include "platform/extensions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fx/extensions.h"
#include "support/gl_window.h"

namespace {

// What the injected GL source reports; reset by the fixture.
struct cFakeDriver {
    // A version that sets none of the version flags, so a test that leaves it alone gets only the
    // groups its extension text names.
    const char* version = "1.1.0";
    const char* glText = "";
    const char* wglText = "";
    bool offerARBString = true;
    bool offerEXTString = true;
    std::set<std::string> withheld;    // names the lookup does not supply
    std::vector<std::string> fetched;  // every name asked for, in order
    // The read counters let a test show that a text was not even asked for, which a result of 0
    // alone would not tell.
    int versionReads = 0;
    int glTextReads = 0;
};
// Global because the source consists of plain function pointers, which have no argument to carry a
// state.
cFakeDriver fake;

// Only its address matters: it stands for any entry point that was found and is not called.
void dummyEntry() {}

const char* fakeVersion()
{
    ++fake.versionReads;
    return fake.version;
}

const char* fakeGLText()
{
    ++fake.glTextReads;
    return fake.glText;
}

const char* fakeWGLTextARB(void*)
{
    return fake.wglText;
}

// Fixed, and different from the default ARB text, so the flags show which of the two strings was
// read.
const char* fakeWGLTextEXT()
{
    return "WGL_EXT_swap_control";
}

// Notes the name before deciding, so names that are refused count as fetched too. Any name not
// withheld or switched off gets a non-null address, even one that no group defines.
void* fakeLookup(const char* name)
{
    fake.fetched.push_back(name);
    if (fake.withheld.count(name))
        return nullptr;
    if (std::strcmp(name, "wglGetExtensionsStringARB") == 0)
        return fake.offerARBString ? reinterpret_cast<void*>(&fakeWGLTextARB) : nullptr;
    if (std::strcmp(name, "wglGetExtensionsStringEXT") == 0)
        return fake.offerEXTString ? reinterpret_cast<void*>(&fakeWGLTextEXT) : nullptr;
    return reinterpret_cast<void*>(&dummyEntry);
}

// A non-null pointer of the wanted type that a test can recognise later, to see whether
// initExtensions wrote over it.
template <typename T>
T sentinel()
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(&dummyEntry));
}

// regex_match needs the whole name to fit, so "glTexImage3D" doesn't count longer names that
// contain it. A name fetched twice counts twice.
int countFetched(const std::string& pattern)
{
    const std::regex re(pattern);
    return static_cast<int>(std::count_if(fake.fetched.begin(), fake.fetched.end(),
                                          [&](const std::string& n) { return std::regex_match(n, re); }));
}

bool wasFetched(const char* name)
{
    return std::find(fake.fetched.begin(), fake.fetched.end(), name) != fake.fetched.end();
}

// Puts back what other tests look at, since all tests may share a process.
void resetRegistry()
{
    extensionFlags = {};
    wglGetExtensionsStringARB = nullptr;
    wglGetExtensionsStringEXT = nullptr;
    wglSwapIntervalEXT = nullptr;
    wglGetSwapIntervalEXT = nullptr;
    wglMakeContextCurrentARB = nullptr;
    wglCreatePbufferARB = nullptr;
    ext::glActiveTexture = nullptr;
    ext::glActiveTextureARB = nullptr;
    ext::glMultiTexCoord2fARB = nullptr;
    ext::glBlendColor = nullptr;
    ext::glBindProgramARB = nullptr;
}

class ExtensionRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake and the registry are both reset before the source is set, so no flag, pointer
        // or fetched name is left from the test before.
        fake = cFakeDriver();
        resetRegistry();
        const cExtensionSource source = {fakeVersion, fakeGLText, fakeLookup};
        setExtensionSource(&source);
    }
    void TearDown() override
    {
        // Null brings back the real platform as the source, which the platform tests further down
        // rely on.
        setExtensionSource(nullptr);
        resetRegistry();
    }
};

TEST_F(ExtensionRegistry, MatchesWholeNamesInGLAndWGLText)
{
    struct cCase {
        const char* text;
        const char* name;
        int expected;
    };
    // The search must go on after a hit inside a longer name: in "GL_ARB_shadow_ambient
    // GL_ARB_shadow" the first hit is only a prefix and the second one counts. A missing text is
    // the same as an empty one.
    const cCase cases[] = {
        {"GL_ARB_shadow_ambient", "GL_ARB_shadow", 0},
        {"GL_ARB_shadow_ambient GL_ARB_shadow", "GL_ARB_shadow", 1},
        {"GL_ARB_shadow GL_ARB_shadow_ambient", "GL_ARB_shadow", 1},
        {"GL_NV_texture_shader2", "GL_NV_texture_shader", 0},
        {"GL_NV_texture_shader2 GL_NV_texture_shader3", "GL_NV_texture_shader", 0},
        {"xGL_ARB_shadow", "GL_ARB_shadow", 0},
        {"GL_EXT_abgr GL_EXT_bgra", "GL_EXT_bgra", 1},  // last, nothing after it
        {"GL_EXT_abgr GL_EXT_bgra ", "GL_EXT_abgr", 1},
        {"GL_EXT_abgr", "GL_EXT_bgra", 0},
        {"", "GL_EXT_abgr", 0},
        {nullptr, "GL_EXT_abgr", 0},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in \"" + (c.text ? c.text : "(null)") + "\"");
        fake.glText = c.text;
        fake.wglText = c.text;
        // Set by hand because initExtensions, which would normally fetch it, is not run here;
        // hasWGLExtension reads its text through this pointer.
        wglGetExtensionsStringARB = fakeWGLTextARB;
        EXPECT_EQ(hasGLExtension(c.name), c.expected);
        EXPECT_EQ(hasWGLExtension(c.name), c.expected);
    }
}

TEST_F(ExtensionRegistry, RejectsEmptyOrBlankNamesWithoutReadingText)
{
    // Contains "GL_ARB shadow" literally, so a plain search would find that name; the 0 has to
    // come from looking at the name first.
    fake.glText = "GL_ARB_shadow GL_ARB shadow";
    int wglReads = 0;
    // A lambda converts to a plain function pointer only if it captures nothing, so it reaches the
    // local counter through this static pointer.
    static int* reads;
    reads = &wglReads;
    wglGetExtensionsStringARB = [](void*) -> const char* {
        ++*reads;
        return "GL_ARB_shadow GL_ARB shadow";
    };
    for (const char* name : {"", "GL_ARB shadow", " GL_ARB_shadow", "GL_ARB_shadow "}) {
        SCOPED_TRACE(std::string("\"") + name + "\"");
        EXPECT_EQ(hasGLExtension(name), 0);
        EXPECT_EQ(hasWGLExtension(name), 0);
    }
    // A null name is turned down in the same way, before the text is read, as the counters below
    // confirm.
    EXPECT_EQ(hasGLExtension(nullptr), 0);
    EXPECT_EQ(fake.glTextReads, 0);
    EXPECT_EQ(wglReads, 0);
}

TEST_F(ExtensionRegistry, VersionFlagsFollowMajorAndMinor)
{
    struct cCase {
        const char* version;
        int v12, v13, v14;
    };
    // Major and minor count together: 2.0 has minor 0 and still sets all three flags. Text before
    // the number is passed over, as in "OpenGL ES 3.2", while a number without a minor part, "1"
    // or "1.", sets none.
    const cCase cases[] = {
        {"1.1.0", 0, 0, 0},
        {"1.2.1", 1, 0, 0},
        {"1.3.0", 1, 1, 0},
        {"1.4.0", 1, 1, 1},
        {"1.5.0", 1, 1, 1},
        {"2.0", 1, 1, 1},
        {"2.1.0", 1, 1, 1},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 1, 1, 1},
        {"OpenGL ES 3.2 Mesa 22.3.6", 1, 1, 1},
        {"", 0, 0, 0},
        {"unknown", 0, 0, 0},
        {"1", 0, 0, 0},
        {"1.", 0, 0, 0},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.version);
        fake.version = c.version;
        // Starts from 1, so each expected 0 shows that initExtensions cleared the flag and didn't
        // just leave it alone.
        extensionFlags.version12 = extensionFlags.version13 = extensionFlags.version14 = 1;
        initExtensions();
        EXPECT_EQ(extensionFlags.version12, c.v12);
        EXPECT_EQ(extensionFlags.version13, c.v13);
        EXPECT_EQ(extensionFlags.version14, c.v14);
    }
}

TEST_F(ExtensionRegistry, WithoutVersionTextGLFlagsKeepTheirValuesAndWGLStillRuns)
{
    // A null version text is what marks the GL part as unavailable; an empty one, as in the test
    // above, clears the version flags instead.
    fake.version = nullptr;
    fake.glText = "GL_ARB_multitexture GL_EXT_abgr";
    fake.wglText = "WGL_EXT_swap_control";
    // Values from an earlier run, chosen against the GL text: shadow is set but not listed,
    // multitexture is listed but not set. Whatever is left afterwards shows that the text had no
    // say.
    extensionFlags.version12 = 1;
    extensionFlags.gl_ARB_shadow = 1;
    extensionFlags.gl_ARB_multitexture = 0;

    initExtensions();

    EXPECT_EQ(fake.glTextReads, 0);
    EXPECT_EQ(extensionFlags.version12, 1);
    EXPECT_EQ(extensionFlags.version13, 0);
    EXPECT_EQ(extensionFlags.gl_ARB_shadow, 1);
    EXPECT_EQ(extensionFlags.gl_ARB_multitexture, 0);
    EXPECT_EQ(extensionFlags.gl_EXT_abgr, 0);
    // The GL groups load as the old flags say: 1.2 yes, multitexture no.
    EXPECT_TRUE(wasFetched("glTexImage3D"));
    EXPECT_FALSE(wasFetched("glActiveTextureARB"));
    EXPECT_EQ(extensionFlags.wgl_EXT_swap_control, 1);
    EXPECT_NE(wglSwapIntervalEXT, nullptr);
}

TEST_F(ExtensionRegistry, HalfFloatSubgroupsFollowTheirConditions)
{
    // The ending of the half-float names, with or without the v of the vector form: glFogCoordhNV
    // and glFogCoordhvNV both fit.
    const char* hf = "h(v)?NV";
    struct cCase {
        const char* version;
        const char* extensions;
        int expected;
    };
    // The subgroups add up: 20 + 2 + 2 + 2 + 12 = 38 without multitexture, and 46 with its 8.
    // Multitexture counts as present from version 1.3 or through its extension, and without
    // GL_NV_half_float nothing is fetched, whatever else is there.
    const cCase cases[] = {
        // 20 basic + 8 multitexture
        {"1.2", "GL_NV_half_float GL_ARB_multitexture", 28},
        {"1.3", "GL_NV_half_float", 28},
        {"1.2", "GL_NV_half_float", 20},
        // + 2 fog, 2 secondary colour, 2 vertex weight, 12 vertex attribute
        {"1.2", "GL_NV_half_float GL_EXT_fog_coord GL_EXT_secondary_color "
                "GL_EXT_vertex_weighting GL_NV_vertex_program", 38},
        {"4.5", "GL_NV_half_float GL_EXT_fog_coord GL_EXT_secondary_color "
                "GL_EXT_vertex_weighting GL_NV_vertex_program", 46},
        {"4.5", "GL_ARB_multitexture GL_EXT_fog_coord GL_NV_vertex_program", 0},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.version) + ": " + c.extensions);
        fake.version = c.version;
        fake.glText = c.extensions;
        // The list of names grows over calls to initExtensions, so without this each case would
        // also count those before it.
        fake.fetched.clear();
        initExtensions();
        EXPECT_EQ(countFetched(std::string("gl\\w+") + hf), c.expected);
    }

    // The first case in detail: exactly the basic and multitexture names.
    fake.version = "1.2";
    fake.glText = "GL_NV_half_float GL_ARB_multitexture";
    fake.fetched.clear();
    initExtensions();
    EXPECT_TRUE(wasFetched("glVertex2hNV"));
    EXPECT_TRUE(wasFetched("glTexCoord4hvNV"));
    EXPECT_TRUE(wasFetched("glMultiTexCoord1hNV"));
    EXPECT_TRUE(wasFetched("glMultiTexCoord4hvNV"));
    EXPECT_FALSE(wasFetched("glFogCoordhNV"));
    EXPECT_FALSE(wasFetched("glSecondaryColor3hNV"));
    EXPECT_FALSE(wasFetched("glVertexWeighthNV"));
    EXPECT_FALSE(wasFetched("glVertexAttrib1hNV"));
    // 32 glMultiTexCoord names, from 1 to 4 coordinates, four number types, and a scalar and a
    // vector form, plus the two that select a texture unit.
    EXPECT_EQ(countFetched("glMultiTexCoord\\w+ARB|glActiveTextureARB|glClientActiveTextureARB"), 34);
    EXPECT_EQ(countFetched("glTexImage3D|glTexSubImage3D|glCopyTexSubImage3D|glDrawRangeElements"), 4);
    EXPECT_FALSE(wasFetched("glActiveTexture"));  // no 1.3 group
}

TEST_F(ExtensionRegistry, AbsentGroupKeepsItsPointers)
{
    auto activeTexture = sentinel<PFNGLACTIVETEXTUREARBPROC>();
    // Stands for a pointer loaded earlier. The group is skipped as a whole when its flag is 0, so
    // the pointer is neither fetched again nor cleared.
    ext::glActiveTextureARB = activeTexture;
    fake.version = "1.1.0";
    fake.glText = "GL_EXT_abgr";

    initExtensions();

    EXPECT_EQ(extensionFlags.gl_ARB_multitexture, 0);
    EXPECT_EQ(ext::glActiveTextureARB, activeTexture);
    EXPECT_FALSE(wasFetched("glActiveTextureARB"));
}

TEST_F(ExtensionRegistry, MissingEntryPointStaysNullWhileFlagStaysSet)
{
    // Non-null beforehand, so the null expected below must have been written by the load. This is
    // the other side of the test above: a group that is present overwrites its pointers, even with
    // null.
    ext::glActiveTextureARB = sentinel<PFNGLACTIVETEXTUREARBPROC>();
    fake.glText = "GL_ARB_multitexture";
    fake.withheld = {"glActiveTextureARB"};

    initExtensions();

    // The flag follows the extension text alone, so code that uses an entry point has to look at
    // the pointer as well as the flag.
    EXPECT_EQ(extensionFlags.gl_ARB_multitexture, 1);
    EXPECT_EQ(ext::glActiveTextureARB, nullptr);
    EXPECT_NE(ext::glMultiTexCoord2fARB, nullptr);
}

TEST_F(ExtensionRegistry, SharedNamesHaveOnePointerFilledByEitherGroup)
{
    fake.version = "1.1.0";
    // Here glBlendColor comes with the imaging group and glBindProgramARB with the fragment
    // programs; in the second half version 1.4 and the vertex programs supply them.
    fake.glText = "GL_ARB_imaging GL_ARB_fragment_program";
    initExtensions();
    EXPECT_NE(ext::glBlendColor, nullptr);
    EXPECT_NE(ext::glBindProgramARB, nullptr);

    // Clears the pointers, which would otherwise still be set from the first half and make the
    // second pass without loading anything.
    resetRegistry();
    fake.version = "1.4.0";
    fake.glText = "GL_ARB_vertex_program";
    fake.fetched.clear();
    initExtensions();
    EXPECT_NE(ext::glBlendColor, nullptr);
    EXPECT_NE(ext::glBindProgramARB, nullptr);
    // Version 1.4 is the only one of its groups switched on now, so the name is asked for once.
    EXPECT_EQ(countFetched("glBlendColor"), 1);
}

TEST_F(ExtensionRegistry, WGLPartNeedsAnExtensionStringEntryPoint)
{
    fake.offerARBString = false;
    fake.offerEXTString = false;
    fake.wglText = "WGL_EXT_swap_control WGL_ARB_pbuffer WGL_ARB_make_current_read";
    // Left set from before, to show that the WGL flags are cleared when no string can be had,
    // whereas the GL flags keep their values without a version text.
    extensionFlags.wgl_EXT_swap_control = 1;
    extensionFlags.wgl_ARB_pbuffer = 1;

    initExtensions();

    // Walks the WGL flags as an array, which relies on twelve int32_t fields lying one after
    // another from wgl_ARB_buffer_region on. Moving or adding fields there changes what this loop
    // reads.
    const int32_t* wgl = &extensionFlags.wgl_ARB_buffer_region;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(wgl[i], 0) << "WGL flag " << i;
    // Nothing else may be looked up, although the text set above names three groups: with neither
    // function to be had, that text can't be reached.
    EXPECT_EQ(countFetched("wgl\\w+"), 2);  // only the two extension-string names
    EXPECT_EQ(wglSwapIntervalEXT, nullptr);
}

TEST_F(ExtensionRegistry, WGLTextComesFromARBStringFirstThenEXT)
{
    fake.wglText = "WGL_ARB_pbuffer WGL_ARB_make_current_read";
    initExtensions();
    // Neither text lists these two names, so the flags come from the entry points being found.
    EXPECT_EQ(extensionFlags.wgl_ARB_extensions_string, 1);
    EXPECT_EQ(extensionFlags.wgl_EXT_extensions_string, 1);
    EXPECT_EQ(extensionFlags.wgl_ARB_pbuffer, 1);
    EXPECT_EQ(extensionFlags.wgl_ARB_make_current_read, 1);
    // The EXT string does offer swap control, so a 0 shows that the two texts are not joined: the
    // ARB one is used alone when it is there.
    EXPECT_EQ(extensionFlags.wgl_EXT_swap_control, 0);  // only in the EXT text
    EXPECT_NE(wglCreatePbufferARB, nullptr);
    EXPECT_NE(wglMakeContextCurrentARB, nullptr);
    // The 5 entry points of the pbuffer group, the same number as in the table of group sizes
    // below.
    EXPECT_EQ(countFetched("wgl\\w+Pbuffer\\w*|wglGetPbufferDCARB"), 4 + 1);

    resetRegistry();
    // With only the EXT function left its fixed text is used, so swap control appears and the
    // pbuffer flag goes, though wglText still names it.
    fake.offerARBString = false;
    initExtensions();
    EXPECT_EQ(extensionFlags.wgl_ARB_extensions_string, 0);
    EXPECT_EQ(extensionFlags.wgl_EXT_extensions_string, 1);
    EXPECT_EQ(extensionFlags.wgl_EXT_swap_control, 1);
    EXPECT_EQ(extensionFlags.wgl_ARB_pbuffer, 0);
    EXPECT_NE(wglSwapIntervalEXT, nullptr);
}

TEST_F(ExtensionRegistry, GroupsLoadAsManyEntryPointsAsTheRegistryDefines)
{
    // Every group's size, from the one list of entry points.
    const struct {
        const char* flag;
        int count;
    } groups[] = {
        {"GL_ARB_fragment_program", 19}, {"GL_ARB_imaging", 34}, {"GL_ARB_matrix_palette", 5},
        {"GL_ARB_multisample", 1}, {"GL_ARB_multitexture", 34}, {"GL_ARB_point_parameters", 2},
        {"GL_ARB_texture_compression", 7}, {"GL_ARB_transpose_matrix", 4}, {"GL_ARB_vertex_blend", 10},
        {"GL_ARB_vertex_program", 62}, {"GL_ARB_window_pos", 16}, {"GL_EXT_blend_color", 1},
        {"GL_EXT_blend_func_separate", 1}, {"GL_EXT_blend_minmax", 1}, {"GL_EXT_compiled_vertex_array", 2},
        {"GL_EXT_cull_vertex", 2}, {"GL_EXT_draw_range_elements", 1}, {"GL_EXT_fog_coord", 5},
        {"GL_EXT_multi_draw_arrays", 2}, {"GL_EXT_point_parameters", 2}, {"GL_EXT_secondary_color", 17},
        {"GL_EXT_stencil_two_side", 1}, {"GL_EXT_vertex_shader", 42}, {"GL_EXT_vertex_weighting", 3},
        {"GL_ATI_draw_buffers", 1}, {"GL_ATI_element_array", 3}, {"GL_ATI_envmap_bumpmap", 4},
        {"GL_ATI_fragment_shader", 14}, {"GL_ATI_map_object_buffer", 2}, {"GL_ATI_pn_triangles", 2},
        {"GL_ATI_separate_stencil", 2}, {"GL_ATI_vertex_array_object", 12},
        {"GL_ATI_vertex_attrib_array_object", 3}, {"GL_ATI_vertex_streams", 37}, {"GL_NV_element_array", 5},
        {"GL_NV_fence", 7}, {"GL_NV_fragment_program", 6}, {"GL_NV_occlusion_query", 7},
        {"GL_NV_pixel_data_range", 2}, {"GL_NV_point_sprite", 2}, {"GL_NV_primitive_restart", 2},
        {"GL_NV_register_combiners", 13}, {"GL_NV_register_combiners2", 2}, {"GL_NV_vertex_array_range", 4},
        {"GL_NV_vertex_program", 64}, {"GL_NV_half_float", 46}, {"GL_VERSION_1_2", 4}, {"GL_VERSION_1_3", 46},
        {"GL_VERSION_1_4", 45}, {"WGL_ARB_make_current_read", 2}, {"WGL_EXT_swap_control", 2},
        {"WGL_ARB_render_texture", 3}, {"WGL_ARB_pixel_format", 3}, {"WGL_ARB_pbuffer", 5},
        {"WGL_ARB_buffer_region", 4},
        // flags without a group
        {"GL_ARB_shadow", 0}, {"GL_EXT_abgr", 0}, {"WGL_ARB_multisample", 0}, {"WGL_ARB_extensions_string", 0},
    };
    // The counts come from the registry's list and not from a load, so the fake's version and
    // texts play no part. A change to a group's entry points needs the same change in this table.
    for (const auto& g : groups)
        EXPECT_EQ(extensionEntryPointCount(g.flag), g.count) << g.flag;
    // A name the registry doesn't know gives -1, which keeps it apart from a known flag without
    // entry points, which gives 0.
    EXPECT_EQ(extensionEntryPointCount("GL_ARB_vertex_buffer_object"), -1);
}

TEST_F(ExtensionRegistry, EffectsReadFlagsAndEntryPointsByName)
{
    fake.version = "1.3.0";
    fake.glText = "GL_ARB_multitexture";
    fake.wglText = "WGL_EXT_swap_control";
    // Withheld from a group that is otherwise loaded, so the lookup by name below meets a null
    // pointer whose flag is 1.
    fake.withheld = {"glClientActiveTextureARB"};
    initExtensions();

    const struct {
        const char* name;
        int flag;
    } flags[] = {
        {"GL_ARB_multitexture", 1}, {"GL_ARB_imaging", 0}, {"GL_VERSION_1_3", 1}, {"GL_VERSION_1_4", 0},
        {"WGL_EXT_swap_control", 1}, {"WGL_ARB_extensions_string", 1}, {"GL_ARB_vertex_buffer_object", -1},
        {"gl_arb_multitexture", -1}, {"", -1}, {nullptr, -1},
    };
    // Names must match exactly, case included. -1 means the registry has no such flag, 0 that it
    // has one but the extension is absent.
    for (const auto& f : flags)
        EXPECT_EQ(fxExtensionFlag(f.name), f.flag) << (f.name ? f.name : "(null)");

    // The registry's own pointers: loaded, withheld, not loaded, unknown.
    EXPECT_EQ(fxEntryPoint("glActiveTextureARB"), reinterpret_cast<void*>(ext::glActiveTextureARB));
    // Loaded by the 1.3 group. The four nulls that follow have different causes: withheld by the
    // source, group not loaded, name unknown, and no name at all; the result alone doesn't tell
    // them apart.
    EXPECT_NE(fxEntryPoint("glActiveTexture"), nullptr);
    EXPECT_EQ(fxEntryPoint("glClientActiveTextureARB"), nullptr);
    EXPECT_EQ(fxEntryPoint("glBlendColor"), nullptr);
    EXPECT_EQ(fxEntryPoint("glGenBuffers"), nullptr);
    EXPECT_EQ(fxEntryPoint(nullptr), nullptr);
    EXPECT_EQ(fxEntryPoint("wglSwapIntervalEXT"), reinterpret_cast<void*>(wglSwapIntervalEXT));
    EXPECT_EQ(fxEntryPoint("wglGetExtensionsStringARB"), reinterpret_cast<void*>(wglGetExtensionsStringARB));
}

// --- The real platform --------------------------------------------------------

TEST(ExtensionRegistryPlatform, OffersSwapControlButNotMakeCurrentRead)
{
    // The pointers must start as null, since without a context the GL part leaves its flags alone
    // and the checks below should see only what this run loads.
    resetRegistry();
    setExtensionSource(nullptr);

    initExtensions();  // no context: the GL part is skipped

    EXPECT_EQ(extensionFlags.wgl_ARB_extensions_string, 1);
    EXPECT_EQ(extensionFlags.wgl_EXT_extensions_string, 1);
    EXPECT_EQ(extensionFlags.wgl_EXT_swap_control, 1);
    EXPECT_EQ(extensionFlags.wgl_ARB_make_current_read, 0);
    EXPECT_EQ(extensionFlags.wgl_ARB_pbuffer, 0);
    EXPECT_NE(wglSwapIntervalEXT, nullptr);
    EXPECT_NE(wglGetSwapIntervalEXT, nullptr);
    EXPECT_EQ(wglMakeContextCurrentARB, nullptr);
    // The platform's lookup itself answers null for what it doesn't offer, so the null pointer
    // above is not just a group left unloaded.
    EXPECT_EQ(platformGetProcAddress("wglMakeContextCurrentARB"), nullptr);
    EXPECT_EQ(platformGetProcAddress("wglCreatePbufferARB"), nullptr);
    // Compared as a whole, so offering another WGL extension, or changing the order, needs a
    // change here.
    EXPECT_STREQ(wglGetExtensionsStringEXT(),
                 "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_EXT_swap_control");
    resetRegistry();
}

// A real window and GL context under SDL's offscreen driver (Mesa).
class ExtensionRegistryDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetRegistry();
        setExtensionSource(nullptr);
        // Made after the registry is clean and before the test body calls initExtensions, which
        // needs its context to read the version and extension texts.
        window = std::make_unique<cGLTestWindow<>>(64, 64);
        if (!window->ok())
            GTEST_SKIP() << window->error;
    }
    // Runs after a skip in SetUp too, so it must cope with a window that failed to open.
    void TearDown() override
    {
        window.reset();
        resetRegistry();
    }
    std::unique_ptr<cGLTestWindow<>> window;
};

TEST_F(ExtensionRegistryDriver, FindsVersionExtensionsAndWorkingEntryPoints)
{
    initExtensions();

    EXPECT_EQ(extensionFlags.version12, 1);
    EXPECT_EQ(extensionFlags.version13, 1);
    EXPECT_EQ(extensionFlags.version14, 1);
    EXPECT_EQ(extensionFlags.gl_ARB_multitexture, 1);
    EXPECT_EQ(hasGLExtension("GL_ARB_multitexture"), 1);
    // The start of a name the driver does list, to check whole-name matching against a real and
    // long text.
    EXPECT_EQ(hasGLExtension("GL_ARB_multi"), 0);
    EXPECT_EQ(hasWGLExtension("WGL_EXT_swap_control"), 1);
    // ASSERT rather than EXPECT, because the pointer is called below and a null one would bring
    // down the whole test program.
    ASSERT_NE(ext::glActiveTexture, nullptr);
    ASSERT_NE(ext::glActiveTextureARB, nullptr);
    ASSERT_NE(ext::glBlendColor, nullptr);

    // The fetched pointer reaches the driver.
    ext::glActiveTexture(GL_TEXTURE1);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);
    // Back to unit 0, the initial one in GL, so the context is left as it was found.
    ext::glActiveTexture(GL_TEXTURE0);

    ASSERT_NE(wglSwapIntervalEXT, nullptr);
    // The driver may refuse an interval, so it is read back only if the call reports success with
    // 1.
    if (wglSwapIntervalEXT(0) == 1) {
        EXPECT_EQ(wglGetSwapIntervalEXT(), 0);
    }
    // Even with a real context this stays null, as in the platform test without one.
    EXPECT_EQ(wglMakeContextCurrentARB, nullptr);
}

} // namespace
