// The engine's binding to OpenGL and GLU.
//
// Sections:
//   entry points        every function beyond OpenGL 1.1, loaded by name
//   capability flags    version flags, one flag per known extension
//   GPU identification  vendor code, version and renderer numbers
//   library and loading GLOpenLibraries, GLLoadEntryPoints, GLDetectCapabilities
//   errors              GLClearErrors, GLCheckError
//   text rules          the version and extension tests, usable without GL
//
// The 1.1 core and GLU are linked; everything newer is a process-wide
// function pointer named after its entry point, nullptr until loaded and
// whenever the driver does not export it. A non-null pointer proves
// nothing: callers test the capability flag of the extension (or version)
// before they call. All of it describes the context that was current when
// it was last loaded; every context of the engine uses the same driver.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/exception.h"

namespace engine {

ENGINE_EXCEPTION(EOpenGLError, Exception);

// ---------------------------------------------------------------------------
// Entry points

#define GL_ENTRY(type, name) extern type name;
#include "render/context/gl_entries.inc"
#undef GL_ENTRY

// Number of entry points in the table.
int GLEntryPointCount();

// ---------------------------------------------------------------------------
// Capability flags. X(field, searched text): the OpenGL extension names, in
// the order they are tested. Two texts are not the plain name: the ARB
// multisample name is searched with a leading blank, the two-sided stencil
// name without its "GL_" prefix.
#define KRT_GL_EXTENSIONS(X)                                                       \
  X(_3DFX_multisample, "GL_3DFX_multisample")                                      \
  X(_3DFX_tbuffer, "GL_3DFX_tbuffer")                                              \
  X(_3DFX_texture_compression_FXT1, "GL_3DFX_texture_compression_FXT1")            \
  X(ARB_imaging, "GL_ARB_imaging")                                                 \
  X(ARB_multisample, " GL_ARB_multisample")                                        \
  X(ARB_multitexture, "GL_ARB_multitexture")                                       \
  X(ARB_depth_texture, "GL_ARB_depth_texture")                                     \
  X(ARB_shadow, "GL_ARB_shadow")                                                   \
  X(ARB_shadow_ambient, "GL_ARB_shadow_ambient")                                   \
  X(ARB_texture_border_clamp, "GL_ARB_texture_border_clamp")                       \
  X(ARB_texture_compression, "GL_ARB_texture_compression")                         \
  X(ARB_texture_cube_map, "GL_ARB_texture_cube_map")                               \
  X(ARB_transpose_matrix, "GL_ARB_transpose_matrix")                               \
  X(ARB_vertex_blend, "GL_ARB_vertex_blend")                                       \
  X(ARB_point_parameters, "GL_ARB_point_parameters")                               \
  X(ARB_texture_env_combine, "GL_ARB_texture_env_combine")                         \
  X(ARB_texture_env_crossbar, "GL_ARB_texture_env_crossbar")                       \
  X(ARB_texture_env_dot3, "GL_ARB_texture_env_dot3")                               \
  X(ARB_vertex_program, "GL_ARB_vertex_program")                                   \
  X(ARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object")                       \
  X(ARB_shader_objects, "GL_ARB_shader_objects")                                   \
  X(ARB_vertex_shader, "GL_ARB_vertex_shader")                                     \
  X(ARB_fragment_shader, "GL_ARB_fragment_shader")                                 \
  X(ARB_fragment_program, "GL_ARB_fragment_program")                               \
  X(ARB_color_buffer_float, "GL_ARB_color_buffer_float")                           \
  X(ARB_half_float_pixel, "GL_ARB_half_float_pixel")                               \
  X(ARB_texture_float, "GL_ARB_texture_float")                                     \
  X(ARB_pixel_buffer_object, "GL_ARB_pixel_buffer_object")                         \
  X(ARB_texture_non_power_of_two, "GL_ARB_texture_non_power_of_two")               \
  X(ARB_matrix_palette, "GL_ARB_matrix_palette")                                   \
  X(EXT_texture_buffer_object, "GL_EXT_texture_buffer_object")                     \
  X(EXT_abgr, "GL_EXT_abgr")                                                       \
  X(EXT_bgra, "GL_EXT_bgra")                                                       \
  X(EXT_blend_color, "GL_EXT_blend_color")                                         \
  X(EXT_blend_func_separate, "GL_EXT_blend_func_separate")                         \
  X(EXT_blend_logic_op, "GL_EXT_blend_logic_op")                                   \
  X(EXT_blend_minmax, "GL_EXT_blend_minmax")                                       \
  X(EXT_blend_subtract, "GL_EXT_blend_subtract")                                   \
  X(EXT_Cg_shader, "GL_EXT_Cg_shader")                                             \
  X(EXT_compiled_vertex_array, "GL_EXT_compiled_vertex_array")                     \
  X(EXT_copy_texture, "GL_EXT_copy_texture")                                       \
  X(EXT_draw_range_elements, "GL_EXT_draw_range_elements")                         \
  X(EXT_fog_coord, "GL_EXT_fog_coord")                                             \
  X(EXT_multi_draw_arrays, "GL_EXT_multi_draw_arrays")                             \
  X(EXT_multisample, "GL_EXT_multisample")                                         \
  X(EXT_framebuffer_multisample, "GL_EXT_framebuffer_multisample")                 \
  X(EXT_framebuffer_blit, "GL_EXT_framebuffer_blit")                               \
  X(EXT_packed_pixels, "GL_EXT_packed_pixels")                                     \
  X(EXT_paletted_texture, "GL_EXT_paletted_texture")                               \
  X(EXT_polygon_offset, "GL_EXT_polygon_offset")                                   \
  X(EXT_rescale_normal, "GL_EXT_rescale_normal")                                   \
  X(EXT_secondary_color, "GL_EXT_secondary_color")                                 \
  X(EXT_separate_specular_color, "GL_EXT_separate_specular_color")                 \
  X(EXT_shared_texture_palette, "GL_EXT_shared_texture_palette")                   \
  X(EXT_stencil_wrap, "GL_EXT_stencil_wrap")                                       \
  X(EXT_stencil_two_side, "EXT_stencil_two_side")                                  \
  X(EXT_texture_compression_s3tc, "GL_EXT_texture_compression_s3tc")               \
  X(EXT_texture_cube_map, "GL_EXT_texture_cube_map")                               \
  X(EXT_texture_edge_clamp, "GL_EXT_texture_edge_clamp")                           \
  X(EXT_texture_env_add, "GL_EXT_texture_env_add")                                 \
  X(EXT_texture_env_combine, "GL_EXT_texture_env_combine")                         \
  X(EXT_texture_filter_anisotropic, "GL_EXT_texture_filter_anisotropic")           \
  X(EXT_texture_lod_bias, "GL_EXT_texture_lod_bias")                               \
  X(EXT_texture_object, "GL_EXT_texture_object")                                   \
  X(EXT_texture3D, "GL_EXT_texture3D")                                             \
  X(EXT_clip_volume_hint, "GL_EXT_clip_volume_hint")                               \
  X(EXT_framebuffer_object, "GL_EXT_framebuffer_object")                           \
  X(EXT_texture_rectangle, "GL_EXT_texture_rectangle")                             \
  X(HP_occlusion_test, "GL_HP_occlusion_test")                                     \
  X(IBM_rasterpos_clip, "GL_IBM_rasterpos_clip")                                   \
  X(KTX_buffer_region, "GL_KTX_buffer_region")                                     \
  X(MESA_resize_buffers, "GL_MESA_resize_buffers")                                 \
  X(NV_blend_square, "GL_NV_blend_square")                                         \
  X(NV_fog_distance, "GL_NV_fog_distance")                                         \
  X(NV_light_max_exponent, "GL_NV_light_max_exponent")                             \
  X(NV_register_combiners, "GL_NV_register_combiners")                             \
  X(NV_texgen_reflection, "GL_NV_texgen_reflection")                               \
  X(NV_texture_env_combine4, "GL_NV_texture_env_combine4")                         \
  X(NV_vertex_array_range, "GL_NV_vertex_array_range")                             \
  X(NV_multisample_filter_hint, "GL_NV_multisample_filter_hint")                   \
  X(NV_vertex_program, "GL_NV_vertex_program")                                     \
  X(NV_fence, "GL_NV_fence")                                                       \
  X(ARB_occlusion_query, "GL_ARB_occlusion_query")                                 \
  X(NV_texture_rectangle, "GL_NV_texture_rectangle")                               \
  X(NV_framebuffer_multisample_coverage, "GL_NV_framebuffer_multisample_coverage") \
  X(ATI_texture_float, "GL_ATI_texture_float")                                     \
  X(ATI_draw_buffers, "GL_ATI_draw_buffers")                                       \
  X(ARB_draw_buffers, "GL_ARB_draw_buffers")                                       \
  X(SGI_color_matrix, "GL_SGI_color_matrix")                                       \
  X(SGIS_generate_mipmap, "GL_SGIS_generate_mipmap")                               \
  X(SGIS_multisample, "GL_SGIS_multisample")                                       \
  X(SGIS_texture_border_clamp, "GL_SGIS_texture_border_clamp")                     \
  X(SGIS_texture_color_mask, "GL_SGIS_texture_color_mask")                         \
  X(SGIS_texture_edge_clamp, "GL_SGIS_texture_edge_clamp")                         \
  X(SGIS_texture_lod, "GL_SGIS_texture_lod")                                       \
  X(SGIX_depth_texture, "GL_SGIX_depth_texture")                                   \
  X(SGIX_shadow, "GL_SGIX_shadow")                                                 \
  X(SGIX_shadow_ambient, "GL_SGIX_shadow_ambient")                                 \
  X(WIN_swap_hint, "GL_WIN_swap_hint")

#define KRT_GLU_EXTENSIONS(X)                              \
  X(GLUEXT_TEXTURE, "GLU_EXT_TEXTURE")                     \
  X(GLUEXT_object_space_tess, "GLU_EXT_object_space_tess") \
  X(GLUEXT_nurbs_tessellator, "GLU_EXT_nurbs_tessellator")

// Window-system flags; on Linux the platform layer reports the features of
// its context library under these names (see platform/gl_context.h).
#define KRT_WGL_EXTENSIONS(X)                                           \
  X(WGL_ARB_multisample, "WGL_ARB_multisample")                         \
  X(WGL_EXT_swap_control, "WGL_EXT_swap_control")                       \
  X(WGL_ARB_buffer_region, "WGL_ARB_buffer_region")                     \
  X(WGL_ARB_extensions_string, "WGL_ARB_extensions_string")             \
  X(WGL_ARB_pbuffer, "WGL_ARB_pbuffer ")                                \
  X(WGL_ARB_pixel_format, "WGL_ARB_pixel_format")                       \
  X(WGL_ATI_pixel_format_float, "WGL_ATI_pixel_format_float")           \
  X(WGL_ARB_render_texture, "WGL_ARB_render_texture")                   \
  X(WGL_NV_render_depth_texture, "WGL_NV_render_depth_texture")         \
  X(WGL_NV_render_texture_rectangle, "WGL_NV_render_texture_rectangle") \
  X(WGL_NV_float_buffer, "WGL_NV_float_buffer")                         \
  X(WGL_EXT_depth_float, "WGL_EXT_depth_float")                         \
  X(WGL_EXT_pbuffer, "WGL_EXT_pbuffer")

// The process-wide capability flags, all false until the first detection.
// Read them as GLCaps.ARB_multitexture, GLCaps.GL_1_2, ...
struct TGLCapabilities {
  bool GL_1_0 = false, GL_1_1 = false, GL_1_2 = false, GL_1_3 = false, GL_1_4 = false, GL_1_5 = false;
  bool GLU_1_1 = false, GLU_1_2 = false, GLU_1_3 = false;
#define KRT_FLAG(field, text) bool field = false;
  KRT_GL_EXTENSIONS(KRT_FLAG)
  KRT_GLU_EXTENSIONS(KRT_FLAG)
  KRT_WGL_EXTENSIONS(KRT_FLAG)
#undef KRT_FLAG
};
extern TGLCapabilities GLCaps;
// GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1 without the anisotropy extension.
extern float GLMaxAnisotropy;
// Number of OpenGL extension names tested.
int GLExtensionNameCount();
// glGetString's text for NAME, empty where the driver has none.
std::string GLText(GLenum name);

// ---------------------------------------------------------------------------
// GPU identification. Vendor 2 is NVidia, 1 everybody else (the engine's
// work-arounds treat 1 as ATI). Each value is computed on first use and kept
// for the process; -1 (no digits) is computed again on the next call.
uint8_t GLGetVendorID();
int32_t GLGetVersionNumber();
int32_t GLGetRendererNumber();
// Replaces the cached identification, so that vendor-specific branches can
// be exercised on any driver (tests, and a command-line override).
void GLSetGPUIdentification(uint8_t vendor, int32_t version, int32_t renderer);
// Forgets the cached identification; the next calls compute it again.
void GLResetGPUIdentification();
// Whether the renderer's name says that it draws in software (Mesa's
// llvmpipe and softpipe, and the like), where costly texture filtering
// takes most of a frame. Set when the capabilities are detected.
bool GLRendererIsSoftware();

// The adapter identification that the hardware probe fills; this layer
// reads only AdapterSubVersionBuild (0 until the probe has run).
extern int32_t AdapterSubVersionBuild;
struct TGLVendorName {
  uint16_t PciVendorId;
  const char* Name;
};
extern const TGLVendorName GLVendorNames[8];

// ---------------------------------------------------------------------------
// Libraries and loading

// Whether OpenGL can be used (the video layer starts); True at once when it
// already has.
bool GLOpenLibraries();
void GLFreeLibraries();
// The current driver is Mesa's.
bool GLUsesMesa();
// Need a current context.
void GLLoadEntryPoints();
void GLLoadWGLEntryPoints();
void GLDetectCapabilities();
void GLDetectWGLCapabilities();
// Clears every entry point and flag (as before the first context).
void GLResetBinding();
// GLLoadEntryPoints has run since the start or the last GLResetBinding.
bool GLEntryPointsLoaded();

// ---------------------------------------------------------------------------
// Errors

// Reads glGetError until it answers 0, at most 7 times.
void GLClearErrors();
// Drains the error queue (the first error and up to 7 more); unless
// GLSuppressErrors is set, raises EOpenGLError with the first one's text.
void GLCheckError();
// Set from start: the engine only drains errors.
extern bool GLSuppressErrors;

// ---------------------------------------------------------------------------
// Text rules, exposed for the hardware report and for tests

struct TGLVersion {
  int major = 0, minor = 0;
};
// The digits around the first '.'; 0.0 when it is not between two digits.
TGLVersion GLParseVersion(std::string_view text);
// The first occurrence of name counts when it ends the text or a blank
// follows it.
bool GLHasExtension(std::string_view name, std::string_view text);
// Fills the version and extension flags of caps from the given texts the
// way GLDetectCapabilities does from the driver's.
void GLDetectFromTexts(TGLCapabilities& caps, std::string_view glVersion, std::string_view glExtensions,
                       std::string_view gluVersion, std::string_view gluExtensions, std::string_view wglExtensions);
uint8_t GLVendorIDFromText(std::string_view vendor);
int32_t GLVersionNumberFromText(std::string_view version);
int32_t GLRendererNumberFromText(std::string_view renderer);
// The renderer names of software renderers, ignoring case: "llvmpipe",
// "softpipe", "swrast", "software", "GDI Generic" (Windows' own) and
// "Basic Render Driver" (WARP).
bool GLRendererTextIsSoftware(std::string_view renderer);

}  // namespace engine
