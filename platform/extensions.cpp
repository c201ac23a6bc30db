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
int (*wglMakeContextCurrentARB)(void*, void*, void*) = nullptr;
void* (*wglGetCurrentReadDCARB)() = nullptr;
int (*wglSwapIntervalEXT)(int) = nullptr;
int (*wglGetSwapIntervalEXT)() = nullptr;
int (*wglBindTexImageARB)(void*, int) = nullptr;
int (*wglReleaseTexImageARB)(void*, int) = nullptr;
int (*wglSetPbufferAttribARB)(void*, const int*) = nullptr;
int (*wglGetPixelFormatAttribivARB)(void*, int, int, unsigned, const int*, int*) = nullptr;
int (*wglGetPixelFormatAttribfvARB)(void*, int, int, unsigned, const int*, float*) = nullptr;
int (*wglChoosePixelFormatARB)(void*, const int*, const float*, unsigned, int*, unsigned*) = nullptr;
void* (*wglCreatePbufferARB)(void*, int, int, int, const int*) = nullptr;
void* (*wglGetPbufferDCARB)(void*) = nullptr;
int (*wglReleasePbufferDCARB)(void*, void*) = nullptr;
int (*wglDestroyPbufferARB)(void*) = nullptr;
int (*wglQueryPbufferARB)(void*, int, int*) = nullptr;
void* (*wglCreateBufferRegionARB)(void*, int, unsigned) = nullptr;
void (*wglDeleteBufferRegionARB)(void*) = nullptr;
int (*wglSaveBufferRegionARB)(void*, int, int, int, int) = nullptr;
int (*wglRestoreBufferRegionARB)(void*, int, int, int, int, int, int) = nullptr;
void* (*wglAllocateMemoryNV)(int, float, float, float) = nullptr;
void (*wglFreeMemoryNV)(void*) = nullptr;

namespace ext {
#define GL_ENTRY(ret, name, params) ret (APIENTRYP name) params = nullptr;
#include "platform/gl_entry_points.inc"
#undef GL_ENTRY
}  // namespace ext

// Entry points are stored through untyped slot addresses; that needs a
// function pointer and an object pointer to have the same size.
static_assert(sizeof(void*) == sizeof(void (*)()), "function pointers fit in void*");

namespace {

// --- The WGL functions this platform offers -------------------------------

const char kWGLExtensionText[] =
    "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_EXT_swap_control";

const char* emulatedGetExtensionsStringARB(void*)
{
    return kWGLExtensionText;
}

const char* emulatedGetExtensionsStringEXT()
{
    return kWGLExtensionText;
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

struct cEmulated
{
    const char* name;
    void* address;
};

const cEmulated kEmulatedWGL[] = {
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

const cExtensionSource kPlatformSource = {platformVersionText, platformExtensionText,
                                          platformGetProcAddress};
cExtensionSource source = kPlatformSource;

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

struct cFlagName
{
    const char* name;
    int32_t* flag;
};

// GL extensions, set from the GL extension text in record order.
const cFlagName kGLFlags[] = {
#define WGL_EXTENSION(name, entryPoints)
#define WGL_EXTENSION_STRING(name)
#define GL_EXTENSION(name, entryPoints) {"GL_" #name, &extensionFlags.gl_##name},
#define GL_VERSION_FLAG(minor, entryPoints)
#include "platform/extension_list.inc"
#undef WGL_EXTENSION
#undef WGL_EXTENSION_STRING
#undef GL_EXTENSION
#undef GL_VERSION_FLAG
};

// WGL extensions, set from the WGL extension text in record order (the two
// extension-string flags are set from their entry points instead).
const cFlagName kWGLFlags[] = {
#define WGL_EXTENSION(name, entryPoints) {"WGL_" #name, &extensionFlags.wgl_##name},
#define WGL_EXTENSION_STRING(name)
#define GL_EXTENSION(name, entryPoints)
#define GL_VERSION_FLAG(minor, entryPoints)
#include "platform/extension_list.inc"
#undef WGL_EXTENSION
#undef WGL_EXTENSION_STRING
#undef GL_EXTENSION
#undef GL_VERSION_FLAG
};

// The size of each flag's group, from the list.
namespace entryPoints {
#define WGL_EXTENSION(name, count) constexpr size_t wgl_##name = count;
#define WGL_EXTENSION_STRING(name)
#define GL_EXTENSION(name, count) constexpr size_t gl_##name = count;
#define GL_VERSION_FLAG(minor, count) constexpr size_t version1##minor = count;
#include "platform/extension_list.inc"
#undef WGL_EXTENSION
#undef WGL_EXTENSION_STRING
#undef GL_EXTENSION
#undef GL_VERSION_FLAG
}  // namespace entryPoints

// --- Entry-point groups -------------------------------------------------------

struct cEntryPoint
{
    const char* name;
    void* slot;  // address of the pointer that receives it
};

#define E(name) {#name, &ext::name}
#define W(name) {#name, &::name}

const cEntryPoint kARB_fragment_program[] = {
    E(glProgramStringARB), E(glBindProgramARB), E(glDeleteProgramsARB),
    E(glGenProgramsARB), E(glProgramEnvParameter4dARB), E(glProgramEnvParameter4dvARB),
    E(glProgramEnvParameter4fARB), E(glProgramEnvParameter4fvARB),
    E(glProgramLocalParameter4dARB), E(glProgramLocalParameter4dvARB),
    E(glProgramLocalParameter4fARB), E(glProgramLocalParameter4fvARB),
    E(glGetProgramEnvParameterdvARB), E(glGetProgramEnvParameterfvARB),
    E(glGetProgramLocalParameterdvARB), E(glGetProgramLocalParameterfvARB),
    E(glGetProgramivARB), E(glGetProgramStringARB), E(glIsProgramARB),
};
const cEntryPoint kARB_imaging[] = {
    E(glColorTable), E(glColorTableParameterfv), E(glColorTableParameteriv),
    E(glCopyColorTable), E(glGetColorTable), E(glGetColorTableParameterfv),
    E(glGetColorTableParameteriv), E(glColorSubTable), E(glCopyColorSubTable),
    E(glConvolutionFilter1D), E(glConvolutionFilter2D), E(glConvolutionParameterf),
    E(glConvolutionParameterfv), E(glConvolutionParameteri), E(glConvolutionParameteriv),
    E(glCopyConvolutionFilter1D), E(glCopyConvolutionFilter2D), E(glGetConvolutionFilter),
    E(glGetConvolutionParameterfv), E(glGetConvolutionParameteriv),
    E(glGetSeparableFilter), E(glSeparableFilter2D), E(glGetHistogram),
    E(glGetHistogramParameterfv), E(glGetHistogramParameteriv), E(glGetMinmax),
    E(glGetMinmaxParameterfv), E(glGetMinmaxParameteriv), E(glHistogram), E(glMinmax),
    E(glResetHistogram), E(glResetMinmax), E(glBlendColor), E(glBlendEquation),
};
const cEntryPoint kARB_matrix_palette[] = {
    E(glCurrentPaletteMatrixARB), E(glMatrixIndexubvARB), E(glMatrixIndexusvARB),
    E(glMatrixIndexuivARB), E(glMatrixIndexPointerARB),
};
const cEntryPoint kARB_multisample[] = {
    E(glSampleCoverageARB),
};
const cEntryPoint kARB_multitexture[] = {
    E(glActiveTextureARB), E(glClientActiveTextureARB), E(glMultiTexCoord1dARB),
    E(glMultiTexCoord1dvARB), E(glMultiTexCoord1fARB), E(glMultiTexCoord1fvARB),
    E(glMultiTexCoord1iARB), E(glMultiTexCoord1ivARB), E(glMultiTexCoord1sARB),
    E(glMultiTexCoord1svARB), E(glMultiTexCoord2dARB), E(glMultiTexCoord2dvARB),
    E(glMultiTexCoord2fARB), E(glMultiTexCoord2fvARB), E(glMultiTexCoord2iARB),
    E(glMultiTexCoord2ivARB), E(glMultiTexCoord2sARB), E(glMultiTexCoord2svARB),
    E(glMultiTexCoord3dARB), E(glMultiTexCoord3dvARB), E(glMultiTexCoord3fARB),
    E(glMultiTexCoord3fvARB), E(glMultiTexCoord3iARB), E(glMultiTexCoord3ivARB),
    E(glMultiTexCoord3sARB), E(glMultiTexCoord3svARB), E(glMultiTexCoord4dARB),
    E(glMultiTexCoord4dvARB), E(glMultiTexCoord4fARB), E(glMultiTexCoord4fvARB),
    E(glMultiTexCoord4iARB), E(glMultiTexCoord4ivARB), E(glMultiTexCoord4sARB),
    E(glMultiTexCoord4svARB),
};
const cEntryPoint kARB_point_parameters[] = {
    E(glPointParameterfARB), E(glPointParameterfvARB),
};
const cEntryPoint kARB_texture_compression[] = {
    E(glCompressedTexImage3DARB), E(glCompressedTexImage2DARB),
    E(glCompressedTexImage1DARB), E(glCompressedTexSubImage3DARB),
    E(glCompressedTexSubImage2DARB), E(glCompressedTexSubImage1DARB),
    E(glGetCompressedTexImageARB),
};
const cEntryPoint kARB_transpose_matrix[] = {
    E(glLoadTransposeMatrixfARB), E(glLoadTransposeMatrixdARB),
    E(glMultTransposeMatrixfARB), E(glMultTransposeMatrixdARB),
};
const cEntryPoint kARB_vertex_blend[] = {
    E(glWeightbvARB), E(glWeightsvARB), E(glWeightivARB), E(glWeightfvARB),
    E(glWeightdvARB), E(glWeightubvARB), E(glWeightusvARB), E(glWeightuivARB),
    E(glWeightPointerARB), E(glVertexBlendARB),
};
const cEntryPoint kARB_vertex_program[] = {
    E(glVertexAttrib1dARB), E(glVertexAttrib1dvARB), E(glVertexAttrib1fARB),
    E(glVertexAttrib1fvARB), E(glVertexAttrib1sARB), E(glVertexAttrib1svARB),
    E(glVertexAttrib2dARB), E(glVertexAttrib2dvARB), E(glVertexAttrib2fARB),
    E(glVertexAttrib2fvARB), E(glVertexAttrib2sARB), E(glVertexAttrib2svARB),
    E(glVertexAttrib3dARB), E(glVertexAttrib3dvARB), E(glVertexAttrib3fARB),
    E(glVertexAttrib3fvARB), E(glVertexAttrib3sARB), E(glVertexAttrib3svARB),
    E(glVertexAttrib4NbvARB), E(glVertexAttrib4NivARB), E(glVertexAttrib4NsvARB),
    E(glVertexAttrib4NubARB), E(glVertexAttrib4NubvARB), E(glVertexAttrib4NuivARB),
    E(glVertexAttrib4NusvARB), E(glVertexAttrib4bvARB), E(glVertexAttrib4dARB),
    E(glVertexAttrib4dvARB), E(glVertexAttrib4fARB), E(glVertexAttrib4fvARB),
    E(glVertexAttrib4ivARB), E(glVertexAttrib4sARB), E(glVertexAttrib4svARB),
    E(glVertexAttrib4ubvARB), E(glVertexAttrib4uivARB), E(glVertexAttrib4usvARB),
    E(glVertexAttribPointerARB), E(glEnableVertexAttribArrayARB),
    E(glDisableVertexAttribArrayARB), E(glProgramStringARB), E(glBindProgramARB),
    E(glDeleteProgramsARB), E(glGenProgramsARB), E(glProgramEnvParameter4dARB),
    E(glProgramEnvParameter4dvARB), E(glProgramEnvParameter4fARB),
    E(glProgramEnvParameter4fvARB), E(glProgramLocalParameter4dARB),
    E(glProgramLocalParameter4dvARB), E(glProgramLocalParameter4fARB),
    E(glProgramLocalParameter4fvARB), E(glGetProgramEnvParameterdvARB),
    E(glGetProgramEnvParameterfvARB), E(glGetProgramLocalParameterdvARB),
    E(glGetProgramLocalParameterfvARB), E(glGetProgramivARB), E(glGetProgramStringARB),
    E(glIsProgramARB), E(glGetVertexAttribdvARB), E(glGetVertexAttribfvARB),
    E(glGetVertexAttribivARB), E(glGetVertexAttribPointervARB),
};
const cEntryPoint kARB_window_pos[] = {
    E(glWindowPos2dARB), E(glWindowPos2dvARB), E(glWindowPos2fARB), E(glWindowPos2fvARB),
    E(glWindowPos2iARB), E(glWindowPos2ivARB), E(glWindowPos2sARB), E(glWindowPos2svARB),
    E(glWindowPos3dARB), E(glWindowPos3dvARB), E(glWindowPos3fARB), E(glWindowPos3fvARB),
    E(glWindowPos3iARB), E(glWindowPos3ivARB), E(glWindowPos3sARB), E(glWindowPos3svARB),
};
const cEntryPoint kEXT_blend_color[] = {
    E(glBlendColorEXT),
};
const cEntryPoint kEXT_blend_func_separate[] = {
    E(glBlendFuncSeparateEXT),
};
const cEntryPoint kEXT_blend_minmax[] = {
    E(glBlendEquationEXT),
};
const cEntryPoint kEXT_compiled_vertex_array[] = {
    E(glLockArraysEXT), E(glUnlockArraysEXT),
};
const cEntryPoint kEXT_cull_vertex[] = {
    E(glCullParameterdvEXT), E(glCullParameterfvEXT),
};
const cEntryPoint kEXT_draw_range_elements[] = {
    E(glDrawRangeElementsEXT),
};
const cEntryPoint kEXT_fog_coord[] = {
    E(glFogCoordfEXT), E(glFogCoordfvEXT), E(glFogCoorddEXT), E(glFogCoorddvEXT),
    E(glFogCoordPointerEXT),
};
const cEntryPoint kEXT_multi_draw_arrays[] = {
    E(glMultiDrawArraysEXT), E(glMultiDrawElementsEXT),
};
const cEntryPoint kEXT_point_parameters[] = {
    E(glPointParameterfEXT), E(glPointParameterfvEXT),
};
const cEntryPoint kEXT_secondary_color[] = {
    E(glSecondaryColor3bEXT), E(glSecondaryColor3bvEXT), E(glSecondaryColor3dEXT),
    E(glSecondaryColor3dvEXT), E(glSecondaryColor3fEXT), E(glSecondaryColor3fvEXT),
    E(glSecondaryColor3iEXT), E(glSecondaryColor3ivEXT), E(glSecondaryColor3sEXT),
    E(glSecondaryColor3svEXT), E(glSecondaryColor3ubEXT), E(glSecondaryColor3ubvEXT),
    E(glSecondaryColor3uiEXT), E(glSecondaryColor3uivEXT), E(glSecondaryColor3usEXT),
    E(glSecondaryColor3usvEXT), E(glSecondaryColorPointerEXT),
};
const cEntryPoint kEXT_stencil_two_side[] = {
    E(glActiveStencilFaceEXT),
};
const cEntryPoint kEXT_vertex_shader[] = {
    E(glBeginVertexShaderEXT), E(glEndVertexShaderEXT), E(glBindVertexShaderEXT),
    E(glGenVertexShadersEXT), E(glDeleteVertexShaderEXT), E(glShaderOp1EXT),
    E(glShaderOp2EXT), E(glShaderOp3EXT), E(glSwizzleEXT), E(glWriteMaskEXT),
    E(glInsertComponentEXT), E(glExtractComponentEXT), E(glGenSymbolsEXT),
    E(glSetInvariantEXT), E(glSetLocalConstantEXT), E(glVariantbvEXT), E(glVariantsvEXT),
    E(glVariantivEXT), E(glVariantfvEXT), E(glVariantdvEXT), E(glVariantubvEXT),
    E(glVariantusvEXT), E(glVariantuivEXT), E(glVariantPointerEXT),
    E(glEnableVariantClientStateEXT), E(glDisableVariantClientStateEXT),
    E(glBindLightParameterEXT), E(glBindMaterialParameterEXT),
    E(glBindTexGenParameterEXT), E(glBindTextureUnitParameterEXT), E(glBindParameterEXT),
    E(glIsVariantEnabledEXT), E(glGetVariantBooleanvEXT), E(glGetVariantIntegervEXT),
    E(glGetVariantFloatvEXT), E(glGetVariantPointervEXT), E(glGetInvariantBooleanvEXT),
    E(glGetInvariantIntegervEXT), E(glGetInvariantFloatvEXT),
    E(glGetLocalConstantBooleanvEXT), E(glGetLocalConstantIntegervEXT),
    E(glGetLocalConstantFloatvEXT),
};
const cEntryPoint kEXT_vertex_weighting[] = {
    E(glVertexWeightfEXT), E(glVertexWeightfvEXT), E(glVertexWeightPointerEXT),
};
const cEntryPoint kATI_draw_buffers[] = {
    E(glDrawBuffersATI),
};
const cEntryPoint kATI_element_array[] = {
    E(glElementPointerATI), E(glDrawElementArrayATI), E(glDrawRangeElementArrayATI),
};
const cEntryPoint kATI_envmap_bumpmap[] = {
    E(glTexBumpParameterivATI), E(glTexBumpParameterfvATI), E(glGetTexBumpParameterivATI),
    E(glGetTexBumpParameterfvATI),
};
const cEntryPoint kATI_fragment_shader[] = {
    E(glGenFragmentShadersATI), E(glBindFragmentShaderATI), E(glDeleteFragmentShaderATI),
    E(glBeginFragmentShaderATI), E(glEndFragmentShaderATI), E(glPassTexCoordATI),
    E(glSampleMapATI), E(glColorFragmentOp1ATI), E(glColorFragmentOp2ATI),
    E(glColorFragmentOp3ATI), E(glAlphaFragmentOp1ATI), E(glAlphaFragmentOp2ATI),
    E(glAlphaFragmentOp3ATI), E(glSetFragmentShaderConstantATI),
};
const cEntryPoint kATI_map_object_buffer[] = {
    E(glMapObjectBufferATI), E(glUnmapObjectBufferATI),
};
const cEntryPoint kATI_pn_triangles[] = {
    E(glPNTrianglesiATI), E(glPNTrianglesfATI),
};
const cEntryPoint kATI_separate_stencil[] = {
    E(glStencilOpSeparateATI), E(glStencilFuncSeparateATI),
};
const cEntryPoint kATI_vertex_array_object[] = {
    E(glNewObjectBufferATI), E(glIsObjectBufferATI), E(glUpdateObjectBufferATI),
    E(glGetObjectBufferfvATI), E(glGetObjectBufferivATI), E(glFreeObjectBufferATI),
    E(glArrayObjectATI), E(glGetArrayObjectfvATI), E(glGetArrayObjectivATI),
    E(glVariantArrayObjectATI), E(glGetVariantArrayObjectfvATI),
    E(glGetVariantArrayObjectivATI),
};
const cEntryPoint kATI_vertex_attrib_array_object[] = {
    E(glVertexAttribArrayObjectATI), E(glGetVertexAttribArrayObjectfvATI),
    E(glGetVertexAttribArrayObjectivATI),
};
const cEntryPoint kATI_vertex_streams[] = {
    E(glVertexStream2sATI), E(glVertexStream2svATI), E(glVertexStream2iATI),
    E(glVertexStream2ivATI), E(glVertexStream2fATI), E(glVertexStream2fvATI),
    E(glVertexStream2dATI), E(glVertexStream2dvATI), E(glVertexStream3sATI),
    E(glVertexStream3svATI), E(glVertexStream3iATI), E(glVertexStream3ivATI),
    E(glVertexStream3fATI), E(glVertexStream3fvATI), E(glVertexStream3dATI),
    E(glVertexStream3dvATI), E(glVertexStream4sATI), E(glVertexStream4svATI),
    E(glVertexStream4iATI), E(glVertexStream4ivATI), E(glVertexStream4fATI),
    E(glVertexStream4fvATI), E(glVertexStream4dATI), E(glVertexStream4dvATI),
    E(glNormalStream3bATI), E(glNormalStream3bvATI), E(glNormalStream3sATI),
    E(glNormalStream3svATI), E(glNormalStream3iATI), E(glNormalStream3ivATI),
    E(glNormalStream3fATI), E(glNormalStream3fvATI), E(glNormalStream3dATI),
    E(glNormalStream3dvATI), E(glClientActiveVertexStreamATI), E(glVertexBlendEnviATI),
    E(glVertexBlendEnvfATI),
};
const cEntryPoint kNV_element_array[] = {
    E(glElementPointerNV), E(glDrawElementArrayNV), E(glDrawRangeElementArrayNV),
    E(glMultiDrawElementArrayNV), E(glMultiDrawRangeElementArrayNV),
};
const cEntryPoint kNV_fence[] = {
    E(glDeleteFencesNV), E(glGenFencesNV), E(glIsFenceNV), E(glTestFenceNV),
    E(glGetFenceivNV), E(glFinishFenceNV), E(glSetFenceNV),
};
const cEntryPoint kNV_fragment_program[] = {
    E(glProgramNamedParameter4fNV), E(glProgramNamedParameter4dNV),
    E(glProgramNamedParameter4fvNV), E(glProgramNamedParameter4dvNV),
    E(glGetProgramNamedParameterfvNV), E(glGetProgramNamedParameterdvNV),
};
const cEntryPoint kNV_occlusion_query[] = {
    E(glGenOcclusionQueriesNV), E(glDeleteOcclusionQueriesNV), E(glIsOcclusionQueryNV),
    E(glBeginOcclusionQueryNV), E(glEndOcclusionQueryNV), E(glGetOcclusionQueryivNV),
    E(glGetOcclusionQueryuivNV),
};
const cEntryPoint kNV_pixel_data_range[] = {
    E(glPixelDataRangeNV), E(glFlushPixelDataRangeNV),
};
const cEntryPoint kNV_point_sprite[] = {
    E(glPointParameteriNV), E(glPointParameterivNV),
};
const cEntryPoint kNV_primitive_restart[] = {
    E(glPrimitiveRestartNV), E(glPrimitiveRestartIndexNV),
};
const cEntryPoint kNV_register_combiners[] = {
    E(glCombinerParameterfvNV), E(glCombinerParameterfNV), E(glCombinerParameterivNV),
    E(glCombinerParameteriNV), E(glCombinerInputNV), E(glCombinerOutputNV),
    E(glFinalCombinerInputNV), E(glGetCombinerInputParameterfvNV),
    E(glGetCombinerInputParameterivNV), E(glGetCombinerOutputParameterfvNV),
    E(glGetCombinerOutputParameterivNV), E(glGetFinalCombinerInputParameterfvNV),
    E(glGetFinalCombinerInputParameterivNV),
};
const cEntryPoint kNV_register_combiners2[] = {
    E(glCombinerStageParameterfvNV), E(glGetCombinerStageParameterfvNV),
};
const cEntryPoint kNV_vertex_array_range[] = {
    E(glFlushVertexArrayRangeNV), E(glVertexArrayRangeNV), W(wglAllocateMemoryNV),
    W(wglFreeMemoryNV),
};
const cEntryPoint kNV_vertex_program[] = {
    E(glAreProgramsResidentNV), E(glBindProgramNV), E(glDeleteProgramsNV),
    E(glExecuteProgramNV), E(glGenProgramsNV), E(glGetProgramParameterdvNV),
    E(glGetProgramParameterfvNV), E(glGetProgramivNV), E(glGetProgramStringNV),
    E(glGetTrackMatrixivNV), E(glGetVertexAttribdvNV), E(glGetVertexAttribfvNV),
    E(glGetVertexAttribivNV), E(glGetVertexAttribPointervNV), E(glIsProgramNV),
    E(glLoadProgramNV), E(glProgramParameter4dNV), E(glProgramParameter4dvNV),
    E(glProgramParameter4fNV), E(glProgramParameter4fvNV), E(glProgramParameters4dvNV),
    E(glProgramParameters4fvNV), E(glRequestResidentProgramsNV), E(glTrackMatrixNV),
    E(glVertexAttribPointerNV), E(glVertexAttrib1dNV), E(glVertexAttrib1dvNV),
    E(glVertexAttrib1fNV), E(glVertexAttrib1fvNV), E(glVertexAttrib1sNV),
    E(glVertexAttrib1svNV), E(glVertexAttrib2dNV), E(glVertexAttrib2dvNV),
    E(glVertexAttrib2fNV), E(glVertexAttrib2fvNV), E(glVertexAttrib2sNV),
    E(glVertexAttrib2svNV), E(glVertexAttrib3dNV), E(glVertexAttrib3dvNV),
    E(glVertexAttrib3fNV), E(glVertexAttrib3fvNV), E(glVertexAttrib3sNV),
    E(glVertexAttrib3svNV), E(glVertexAttrib4dNV), E(glVertexAttrib4dvNV),
    E(glVertexAttrib4fNV), E(glVertexAttrib4fvNV), E(glVertexAttrib4sNV),
    E(glVertexAttrib4svNV), E(glVertexAttrib4ubNV), E(glVertexAttrib4ubvNV),
    E(glVertexAttribs1dvNV), E(glVertexAttribs1fvNV), E(glVertexAttribs1svNV),
    E(glVertexAttribs2dvNV), E(glVertexAttribs2fvNV), E(glVertexAttribs2svNV),
    E(glVertexAttribs3dvNV), E(glVertexAttribs3fvNV), E(glVertexAttribs3svNV),
    E(glVertexAttribs4dvNV), E(glVertexAttribs4fvNV), E(glVertexAttribs4svNV),
    E(glVertexAttribs4ubvNV),
};
const cEntryPoint kNV_half_float[] = {
    E(glVertex2hNV), E(glVertex2hvNV), E(glVertex3hNV), E(glVertex3hvNV), E(glVertex4hNV),
    E(glVertex4hvNV), E(glNormal3hNV), E(glNormal3hvNV), E(glColor3hNV), E(glColor3hvNV),
    E(glColor4hNV), E(glColor4hvNV), E(glTexCoord1hNV), E(glTexCoord1hvNV),
    E(glTexCoord2hNV), E(glTexCoord2hvNV), E(glTexCoord3hNV), E(glTexCoord3hvNV),
    E(glTexCoord4hNV), E(glTexCoord4hvNV),
};
const cEntryPoint kNV_half_float_mtc[] = {
    E(glMultiTexCoord1hNV), E(glMultiTexCoord1hvNV), E(glMultiTexCoord2hNV),
    E(glMultiTexCoord2hvNV), E(glMultiTexCoord3hNV), E(glMultiTexCoord3hvNV),
    E(glMultiTexCoord4hNV), E(glMultiTexCoord4hvNV),
};
const cEntryPoint kNV_half_float_fog[] = {
    E(glFogCoordhNV), E(glFogCoordhvNV),
};
const cEntryPoint kNV_half_float_sec[] = {
    E(glSecondaryColor3hNV), E(glSecondaryColor3hvNV),
};
const cEntryPoint kNV_half_float_wt[] = {
    E(glVertexWeighthNV), E(glVertexWeighthvNV),
};
const cEntryPoint kNV_half_float_va[] = {
    E(glVertexAttrib1hNV), E(glVertexAttrib1hvNV), E(glVertexAttrib2hNV),
    E(glVertexAttrib2hvNV), E(glVertexAttrib3hNV), E(glVertexAttrib3hvNV),
    E(glVertexAttrib4hNV), E(glVertexAttrib4hvNV), E(glVertexAttribs1hvNV),
    E(glVertexAttribs2hvNV), E(glVertexAttribs3hvNV), E(glVertexAttribs4hvNV),
};
const cEntryPoint kVersion12[] = {
    E(glTexImage3D), E(glTexSubImage3D), E(glCopyTexSubImage3D), E(glDrawRangeElements),
};
const cEntryPoint kVersion13[] = {
    E(glActiveTexture), E(glClientActiveTexture), E(glMultiTexCoord1d),
    E(glMultiTexCoord1dv), E(glMultiTexCoord1f), E(glMultiTexCoord1fv),
    E(glMultiTexCoord1i), E(glMultiTexCoord1iv), E(glMultiTexCoord1s),
    E(glMultiTexCoord1sv), E(glMultiTexCoord2d), E(glMultiTexCoord2dv),
    E(glMultiTexCoord2f), E(glMultiTexCoord2fv), E(glMultiTexCoord2i),
    E(glMultiTexCoord2iv), E(glMultiTexCoord2s), E(glMultiTexCoord2sv),
    E(glMultiTexCoord3d), E(glMultiTexCoord3dv), E(glMultiTexCoord3f),
    E(glMultiTexCoord3fv), E(glMultiTexCoord3i), E(glMultiTexCoord3iv),
    E(glMultiTexCoord3s), E(glMultiTexCoord3sv), E(glMultiTexCoord4d),
    E(glMultiTexCoord4dv), E(glMultiTexCoord4f), E(glMultiTexCoord4fv),
    E(glMultiTexCoord4i), E(glMultiTexCoord4iv), E(glMultiTexCoord4s),
    E(glMultiTexCoord4sv), E(glLoadTransposeMatrixf), E(glLoadTransposeMatrixd),
    E(glMultTransposeMatrixf), E(glMultTransposeMatrixd), E(glCompressedTexImage3D),
    E(glCompressedTexImage2D), E(glCompressedTexImage1D), E(glCompressedTexSubImage3D),
    E(glCompressedTexSubImage2D), E(glCompressedTexSubImage1D),
    E(glGetCompressedTexImage), E(glSampleCoverage),
};
const cEntryPoint kVersion14[] = {
    E(glBlendColor), E(glBlendEquation), E(glFogCoordf), E(glFogCoordfv), E(glFogCoordd),
    E(glFogCoorddv), E(glFogCoordPointer), E(glMultiDrawArrays), E(glMultiDrawElements),
    E(glPointParameterf), E(glPointParameterfv), E(glSecondaryColor3b),
    E(glSecondaryColor3bv), E(glSecondaryColor3d), E(glSecondaryColor3dv),
    E(glSecondaryColor3f), E(glSecondaryColor3fv), E(glSecondaryColor3i),
    E(glSecondaryColor3iv), E(glSecondaryColor3s), E(glSecondaryColor3sv),
    E(glSecondaryColor3ub), E(glSecondaryColor3ubv), E(glSecondaryColor3ui),
    E(glSecondaryColor3uiv), E(glSecondaryColor3us), E(glSecondaryColor3usv),
    E(glSecondaryColorPointer), E(glBlendFuncSeparate), E(glWindowPos2d),
    E(glWindowPos2dv), E(glWindowPos2f), E(glWindowPos2fv), E(glWindowPos2i),
    E(glWindowPos2iv), E(glWindowPos2s), E(glWindowPos2sv), E(glWindowPos3d),
    E(glWindowPos3dv), E(glWindowPos3f), E(glWindowPos3fv), E(glWindowPos3i),
    E(glWindowPos3iv), E(glWindowPos3s), E(glWindowPos3sv),
};
const cEntryPoint kwgl_ARB_make_current_read[] = {
    W(wglMakeContextCurrentARB), W(wglGetCurrentReadDCARB),
};
const cEntryPoint kwgl_EXT_swap_control[] = {
    W(wglSwapIntervalEXT), W(wglGetSwapIntervalEXT),
};
const cEntryPoint kwgl_ARB_render_texture[] = {
    W(wglBindTexImageARB), W(wglReleaseTexImageARB), W(wglSetPbufferAttribARB),
};
const cEntryPoint kwgl_ARB_pixel_format[] = {
    W(wglGetPixelFormatAttribivARB), W(wglGetPixelFormatAttribfvARB),
    W(wglChoosePixelFormatARB),
};
const cEntryPoint kwgl_ARB_pbuffer[] = {
    W(wglCreatePbufferARB), W(wglGetPbufferDCARB), W(wglReleasePbufferDCARB),
    W(wglDestroyPbufferARB), W(wglQueryPbufferARB),
};
const cEntryPoint kwgl_ARB_buffer_region[] = {
    W(wglCreateBufferRegionARB), W(wglDeleteBufferRegionARB), W(wglSaveBufferRegionARB),
    W(wglRestoreBufferRegionARB),
};

#undef E
#undef W

// One group: the entry points of one extension or core version, loaded
// when `flag` is 1 and, where `oneOf` names flags, when one of those is 1 too.
struct cGroup
{
    const int32_t* flag;
    const int32_t* oneOf[2];
    const cEntryPoint* points;
    size_t count;
};

// Each table has the length the list gives its flag, checked at compile time.
template <size_t expected, size_t count>
constexpr size_t countOf(const cEntryPoint (&)[count])
{
    static_assert(expected == count, "entry-point table and extension list disagree");
    return count;
}

// GL_NV_half_float loads in parts, some only with other extensions present;
// together they are its group.
static_assert(std::size(kNV_half_float) + std::size(kNV_half_float_mtc) + std::size(kNV_half_float_fog) +
                      std::size(kNV_half_float_sec) + std::size(kNV_half_float_wt) + std::size(kNV_half_float_va) ==
                  entryPoints::gl_NV_half_float,
              "the parts of GL_NV_half_float and the extension list disagree");

#define GROUP(flag, table) {&extensionFlags.flag, {nullptr, nullptr}, table, countOf<entryPoints::flag>(table)}
#define GROUP_IF(flag, a, b, table) {&extensionFlags.flag, {a, b}, table, std::size(table)}
#define F(flag) (&extensionFlags.flag)

// GL groups in load order, with their entry-point counts.
const cGroup kGLGroups[] = {
    GROUP(gl_ARB_fragment_program, kARB_fragment_program),
    GROUP(gl_ARB_imaging, kARB_imaging),
    GROUP(gl_ARB_matrix_palette, kARB_matrix_palette),
    GROUP(gl_ARB_multisample, kARB_multisample),
    GROUP(gl_ARB_multitexture, kARB_multitexture),
    GROUP(gl_ARB_point_parameters, kARB_point_parameters),
    GROUP(gl_ARB_texture_compression, kARB_texture_compression),
    GROUP(gl_ARB_transpose_matrix, kARB_transpose_matrix),
    GROUP(gl_ARB_vertex_blend, kARB_vertex_blend),
    GROUP(gl_ARB_vertex_program, kARB_vertex_program),
    GROUP(gl_ARB_window_pos, kARB_window_pos),
    GROUP(gl_EXT_blend_color, kEXT_blend_color),
    GROUP(gl_EXT_blend_func_separate, kEXT_blend_func_separate),
    GROUP(gl_EXT_blend_minmax, kEXT_blend_minmax),
    GROUP(gl_EXT_compiled_vertex_array, kEXT_compiled_vertex_array),
    GROUP(gl_EXT_cull_vertex, kEXT_cull_vertex),
    GROUP(gl_EXT_draw_range_elements, kEXT_draw_range_elements),
    GROUP(gl_EXT_fog_coord, kEXT_fog_coord),
    GROUP(gl_EXT_multi_draw_arrays, kEXT_multi_draw_arrays),
    GROUP(gl_EXT_point_parameters, kEXT_point_parameters),
    GROUP(gl_EXT_secondary_color, kEXT_secondary_color),
    GROUP(gl_EXT_stencil_two_side, kEXT_stencil_two_side),
    GROUP(gl_EXT_vertex_shader, kEXT_vertex_shader),
    GROUP(gl_EXT_vertex_weighting, kEXT_vertex_weighting),
    GROUP(gl_ATI_draw_buffers, kATI_draw_buffers),
    GROUP(gl_ATI_element_array, kATI_element_array),
    GROUP(gl_ATI_envmap_bumpmap, kATI_envmap_bumpmap),
    GROUP(gl_ATI_fragment_shader, kATI_fragment_shader),
    GROUP(gl_ATI_map_object_buffer, kATI_map_object_buffer),
    GROUP(gl_ATI_pn_triangles, kATI_pn_triangles),
    GROUP(gl_ATI_separate_stencil, kATI_separate_stencil),
    GROUP(gl_ATI_vertex_array_object, kATI_vertex_array_object),
    GROUP(gl_ATI_vertex_attrib_array_object, kATI_vertex_attrib_array_object),
    GROUP(gl_ATI_vertex_streams, kATI_vertex_streams),
    GROUP(gl_NV_element_array, kNV_element_array),
    GROUP(gl_NV_fence, kNV_fence),
    GROUP(gl_NV_fragment_program, kNV_fragment_program),
    GROUP(gl_NV_occlusion_query, kNV_occlusion_query),
    GROUP(gl_NV_pixel_data_range, kNV_pixel_data_range),
    GROUP(gl_NV_point_sprite, kNV_point_sprite),
    GROUP(gl_NV_primitive_restart, kNV_primitive_restart),
    GROUP(gl_NV_register_combiners, kNV_register_combiners),
    GROUP(gl_NV_register_combiners2, kNV_register_combiners2),
    GROUP(gl_NV_vertex_array_range, kNV_vertex_array_range),
    GROUP(gl_NV_vertex_program, kNV_vertex_program),
    {&extensionFlags.gl_NV_half_float, {nullptr, nullptr}, kNV_half_float, std::size(kNV_half_float)},
    GROUP_IF(gl_NV_half_float, F(version13), F(gl_ARB_multitexture), kNV_half_float_mtc),
    GROUP_IF(gl_NV_half_float, F(gl_EXT_fog_coord), nullptr, kNV_half_float_fog),
    GROUP_IF(gl_NV_half_float, F(gl_EXT_secondary_color), nullptr, kNV_half_float_sec),
    GROUP_IF(gl_NV_half_float, F(gl_EXT_vertex_weighting), nullptr, kNV_half_float_wt),
    GROUP_IF(gl_NV_half_float, F(gl_NV_vertex_program), nullptr, kNV_half_float_va),
    GROUP(version12, kVersion12),
    GROUP(version13, kVersion13),
    GROUP(version14, kVersion14),
};

// WGL groups in load order.
const cGroup kWGLGroups[] = {
    GROUP(wgl_ARB_make_current_read, kwgl_ARB_make_current_read),
    GROUP(wgl_EXT_swap_control, kwgl_EXT_swap_control),
    GROUP(wgl_ARB_render_texture, kwgl_ARB_render_texture),
    GROUP(wgl_ARB_pixel_format, kwgl_ARB_pixel_format),
    GROUP(wgl_ARB_pbuffer, kwgl_ARB_pbuffer),
    GROUP(wgl_ARB_buffer_region, kwgl_ARB_buffer_region),
};

#undef GROUP
#undef GROUP_IF
#undef F

// Fetches one entry point into its slot; null when not supplied.
void fetch(const char* name, void* slot)
{
    void* address = source.getProcAddress(name);
    std::memcpy(slot, &address, sizeof address);
}

void loadGroups(const cGroup* groups, size_t count)
{
    for (size_t g = 0; g < count; ++g) {
        const cGroup& group = groups[g];
        if (!*group.flag)
            continue;
        if (group.oneOf[0] && !*group.oneOf[0] && !(group.oneOf[1] && *group.oneOf[1]))
            continue;
        for (size_t i = 0; i < group.count; ++i)
            fetch(group.points[i].name, group.points[i].slot);
    }
}

}  // namespace

void* platformGetProcAddress(const char* name)
{
    if (!name)
        return nullptr;
    if (std::strncmp(name, "wgl", 3) == 0) {
        for (const cEmulated& entry : kEmulatedWGL)
            if (std::strcmp(entry.name, name) == 0)
                return entry.address;
        return nullptr;
    }
    return SDL_GL_GetProcAddress(name);
}

void setExtensionSource(const cExtensionSource* replacement)
{
    source = kPlatformSource;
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
        for (const cFlagName& entry : kGLFlags)
            *entry.flag = hasGLExtension(entry.name);
    }
    loadGroups(kGLGroups, std::size(kGLGroups));

    fetch("wglGetExtensionsStringARB", &wglGetExtensionsStringARB);
    fetch("wglGetExtensionsStringEXT", &wglGetExtensionsStringEXT);
    extensionFlags.wgl_ARB_extensions_string = wglGetExtensionsStringARB != nullptr;
    extensionFlags.wgl_EXT_extensions_string = wglGetExtensionsStringEXT != nullptr;
    for (const cFlagName& entry : kWGLFlags)
        *entry.flag = hasWGLExtension(entry.name);
    loadGroups(kWGLGroups, std::size(kWGLGroups));
}
