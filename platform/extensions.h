// extensions.h - the OpenGL extension registry.
//
// What it is for: the GL library exports only OpenGL 1.1; anything newer
// reaches the program as entry points that the platform hands out by name.
// The registry finds out which GL version (1.2, 1.3, 1.4) and which GL and
// WGL extensions are offered, keeps one 0/1 flag per extension in
// `extensionFlags`, and fetches the entry points of every present extension
// and core version into one process-wide pointer per entry-point name.
//
// Call order: create the window, make its GL context current, then call
// initExtensions() - again after every new context. Afterwards all code may
// read the flags and the pointers. hasGLExtension / hasWGLExtension read the
// extension text afresh on each call; hasWGLExtension answers 0 until
// initExtensions has fetched the extension-string entry points.
//
// Promises:
// - Every flag is 0 or 1, and all are 0 until the first initExtensions().
// - A pointer is null until its group loads. A group loads only when its flag
//   is 1; a group whose flag is 0 keeps its pointers as an earlier run left
//   them. An entry point the platform does not supply stays null although its
//   flag is 1: test the pointer, not the flag, before calling.
// - version12/13/14 follow the major.minor of the GL version text; any major
//   version of 2 or more sets all three.
// - Without a current context (no version text) the GL flags keep their old
//   values and the GL groups load as those say; the WGL part still runs.
// - Without either extension-string entry point every WGL flag is 0 and no
//   WGL group loads.
//
// This platform has no WGL. The registry offers, under the WGL names, what
// the platform really provides: the two extension-string functions (their
// text lists "WGL_ARB_extensions_string WGL_EXT_extensions_string
// WGL_EXT_swap_control") and swap control through the platform's swap
// interval. Separate draw and read drawables are not available, so
// wglMakeContextCurrentARB stays null and callers use the plain make-current.
// GL pointers live in namespace `ext` (see gl_entry_points.h) so they never
// stand in for the GL library's own exported symbols of the same name.
#pragma once

#include <cstdint>

// One flag per extension or core version, in this order; each 0 or 1.
struct cExtensionFlags
{
    // WGL
    int32_t wgl_ARB_buffer_region;
    int32_t wgl_ARB_extensions_string;  // wglGetExtensionsStringARB exists
    int32_t wgl_ARB_make_current_read;
    int32_t wgl_ARB_multisample;
    int32_t wgl_ARB_pbuffer;
    int32_t wgl_ARB_pixel_format;
    int32_t wgl_ARB_render_texture;
    int32_t wgl_ATI_pixel_format_float;
    int32_t wgl_EXT_extensions_string;  // wglGetExtensionsStringEXT exists
    int32_t wgl_EXT_swap_control;
    int32_t wgl_NV_render_depth_texture;
    int32_t wgl_NV_render_texture_rectangle;
    // GL ARB
    int32_t gl_ARB_imaging;
    int32_t gl_ARB_depth_texture;
    int32_t gl_ARB_fragment_program;
    int32_t gl_ARB_matrix_palette;
    int32_t gl_ARB_multisample;
    int32_t gl_ARB_multitexture;
    int32_t gl_ARB_point_parameters;
    int32_t gl_ARB_shadow;
    int32_t gl_ARB_shadow_ambient;
    int32_t gl_ARB_texture_border_clamp;
    int32_t gl_ARB_texture_compression;
    int32_t gl_ARB_texture_cube_map;
    int32_t gl_ARB_texture_env_add;
    int32_t gl_ARB_texture_env_dot3;
    int32_t gl_ARB_texture_env_combine;
    int32_t gl_ARB_texture_env_crossbar;
    int32_t gl_ARB_texture_mirrored_repeat;
    int32_t gl_ARB_transpose_matrix;
    int32_t gl_ARB_vertex_blend;
    int32_t gl_ARB_vertex_program;
    int32_t gl_ARB_window_pos;
    // GL EXT
    int32_t gl_EXT_abgr;
    int32_t gl_EXT_bgra;
    int32_t gl_EXT_blend_color;
    int32_t gl_EXT_blend_func_separate;
    int32_t gl_EXT_blend_minmax;
    int32_t gl_EXT_blend_subtract;
    int32_t gl_EXT_compiled_vertex_array;
    int32_t gl_EXT_cull_vertex;
    int32_t gl_EXT_fog_coord;
    int32_t gl_EXT_multi_draw_arrays;
    int32_t gl_EXT_point_parameters;
    int32_t gl_EXT_secondary_color;
    int32_t gl_EXT_separate_specular_color;
    int32_t gl_EXT_shadow_funcs;
    int32_t gl_EXT_stencil_two_side;
    int32_t gl_EXT_stencil_wrap;
    int32_t gl_EXT_texture_compression_s3tc;
    int32_t gl_EXT_texture_env_combine;
    int32_t gl_EXT_texture_filter_anisotropic;
    int32_t gl_EXT_texture_lod_bias;
    int32_t gl_EXT_vertex_shader;
    int32_t gl_EXT_vertex_weighting;
    int32_t gl_EXT_draw_range_elements;
    // GL ATI, ATIX, HP
    int32_t gl_ATI_draw_buffers;
    int32_t gl_ATI_element_array;
    int32_t gl_ATI_envmap_bumpmap;
    int32_t gl_ATI_fragment_shader;
    int32_t gl_ATI_map_object_buffer;
    int32_t gl_ATI_pn_triangles;
    int32_t gl_ATI_point_cull_mode;
    int32_t gl_ATI_separate_stencil;
    int32_t gl_ATI_text_fragment_shader;
    int32_t gl_ATI_texture_env_combine3;
    int32_t gl_ATI_texture_float;
    int32_t gl_ATI_texture_mirror_once;
    int32_t gl_ATI_vertex_array_object;
    int32_t gl_ATI_vertex_attrib_array_object;
    int32_t gl_ATI_vertex_streams;
    int32_t gl_ATIX_point_sprites;
    int32_t gl_ATIX_texture_env_route;
    int32_t gl_HP_occlusion_test;
    // GL NV
    int32_t gl_NV_blend_square;
    int32_t gl_NV_copy_depth_to_color;
    int32_t gl_NV_depth_clamp;
    int32_t gl_NV_element_array;
    int32_t gl_NV_evaluators;
    int32_t gl_NV_fence;
    int32_t gl_NV_float_buffer;
    int32_t gl_NV_fog_distance;
    int32_t gl_NV_fragment_program;
    int32_t gl_NV_half_float;
    int32_t gl_NV_light_max_exponent;
    int32_t gl_NV_occlusion_query;
    int32_t gl_NV_packed_depth_stencil;
    int32_t gl_NV_pixel_data_range;
    int32_t gl_NV_point_sprite;
    int32_t gl_NV_primitive_restart;
    int32_t gl_NV_register_combiners;
    int32_t gl_NV_register_combiners2;
    int32_t gl_NV_texgen_reflection;
    int32_t gl_NV_texture_env_combine4;
    int32_t gl_NV_texture_expand_normal;
    int32_t gl_NV_texture_rectangle;
    int32_t gl_NV_texture_shader;
    int32_t gl_NV_texture_shader2;
    int32_t gl_NV_texture_shader3;
    int32_t gl_NV_vertex_array_range;
    int32_t gl_NV_vertex_array_range2;
    int32_t gl_NV_vertex_program;
    int32_t gl_NV_vertex_program1_1;
    int32_t gl_NV_vertex_program2;
    // GL SGIS, SGIX
    int32_t gl_SGIS_generate_mipmap;
    int32_t gl_SGIS_texture_lod;
    int32_t gl_SGIX_shadow;
    int32_t gl_SGIX_depth_texture;
    // core versions
    int32_t version12;
    int32_t version13;
    int32_t version14;
};
static_assert(sizeof(cExtensionFlags) == 111 * sizeof(int32_t), "111 flags, no padding");

extern cExtensionFlags extensionFlags;

// Probes version and extensions, then loads the groups (see above).
void initExtensions();

// 1 when the GL (or WGL) extension text names `name` as a whole word,
// else 0. An empty name, a null name or one with a space yields 0 without
// reading any text.
int hasGLExtension(const char* name);
int hasWGLExtension(const char* name);

// The platform's entry-point lookup: our own functions for the WGL names
// emulated here, null for other WGL names, the GL library's entry point
// (through SDL) for everything else. Null when nothing is found.
void* platformGetProcAddress(const char* name);

// Test seam: where the registry reads the GL version text, the GL
// extension text and entry points. A null member, or a null `source`,
// means the platform's own (glGetString and platformGetProcAddress).
// The record is copied.
struct cExtensionSource
{
    const char* (*versionText)();
    const char* (*extensionText)();
    void* (*getProcAddress)(const char* name);
};
void setExtensionSource(const cExtensionSource* source);

// WGL entry points, null until their group loads. Device contexts, pbuffers
// and buffer regions are opaque handles here.
extern const char* (*wglGetExtensionsStringARB)(void* deviceContext);
extern const char* (*wglGetExtensionsStringEXT)();
// WGL_ARB_make_current_read. Never offered on this platform.
extern int (*wglMakeContextCurrentARB)(void* drawDC, void* readDC, void* context);
extern void* (*wglGetCurrentReadDCARB)();
// WGL_EXT_swap_control. Vertical sync: 1 on, 0 off; returns 1 on success.
extern int (*wglSwapIntervalEXT)(int interval);
extern int (*wglGetSwapIntervalEXT)();
// WGL_ARB_render_texture
extern int (*wglBindTexImageARB)(void* pbuffer, int buffer);
extern int (*wglReleaseTexImageARB)(void* pbuffer, int buffer);
extern int (*wglSetPbufferAttribARB)(void* pbuffer, const int* attribs);
// WGL_ARB_pixel_format
extern int (*wglGetPixelFormatAttribivARB)(void* deviceContext, int pixelFormat, int layerPlane,
                                           unsigned attributeCount, const int* attributes, int* values);
extern int (*wglGetPixelFormatAttribfvARB)(void* deviceContext, int pixelFormat, int layerPlane,
                                           unsigned attributeCount, const int* attributes, float* values);
extern int (*wglChoosePixelFormatARB)(void* deviceContext, const int* intAttribs, const float* floatAttribs,
                                      unsigned maxFormats, int* formats, unsigned* formatCount);
// WGL_ARB_pbuffer
extern void* (*wglCreatePbufferARB)(void* deviceContext, int pixelFormat, int width, int height,
                                    const int* attribs);
extern void* (*wglGetPbufferDCARB)(void* pbuffer);
extern int (*wglReleasePbufferDCARB)(void* pbuffer, void* deviceContext);
extern int (*wglDestroyPbufferARB)(void* pbuffer);
extern int (*wglQueryPbufferARB)(void* pbuffer, int attribute, int* value);
// WGL_ARB_buffer_region
extern void* (*wglCreateBufferRegionARB)(void* deviceContext, int layerPlane, unsigned type);
extern void (*wglDeleteBufferRegionARB)(void* region);
extern int (*wglSaveBufferRegionARB)(void* region, int x, int y, int width, int height);
extern int (*wglRestoreBufferRegionARB)(void* region, int x, int y, int width, int height,
                                        int sourceX, int sourceY);
// GL_NV_vertex_array_range's two WGL functions (loaded with that GL group)
extern void* (*wglAllocateMemoryNV)(int size, float readFrequency, float writeFrequency, float priority);
extern void (*wglFreeMemoryNV)(void* pointer);

// The GL entry points: ext::glActiveTexture and so on.
#include "platform/gl_entry_points.h"
