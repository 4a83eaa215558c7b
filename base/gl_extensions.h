// The OpenGL extensions the engine looks for: the status of each, the capability record, and the
// entry-point table through which the engine calls extension functions. Detection (shell/) fills them.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

constexpr int kCapabilityCount = 21;

enum QuarnExtensionStatus : uint8_t {
    NOT_FOUND = 0,
    NOT_REQUIRED = 1,
    FOUND = 2,
};

// Index of each extension in QuarnCapabilities::status.
enum QuarnExtensionIndex : int {
    kARB_multitexture = 0,
    kARB_multisample = 1,
    kARB_texture_border_clamp = 2,
    kARB_texture_compression = 3,
    kARB_transpose_matrix = 4,
    kARB_vertex_program = 5,
    kARB_fragment_program = 6,
    kARB_vertex_buffer_object = 7,
    kARB_texture_cube_map = 8,
    kEXT_bgra = 9,
    kEXT_blend_func_separate = 10,
    kEXT_texture_filter_anisotropic = 11,
    kEXT_texture3D = 12,
    kEXT_texture_edge_clamp = 13,
    kSGIS_generate_mipmap = 14,
    // The window system's rows: what the platform layer offers under the names the diagnostics
    // window shows for them.
    kWindowSystemExtensions = 15,         // the window system (EGL, GLX) tells its extensions
    kWindowFormatChoice = 16,             // window formats are chosen by their bits
    kFramebufferTextures = 17,            // targets draw into textures (framebuffer objects)
    kFramebufferTargets = 18,             // off-screen targets (framebuffer objects)
    kMultisampleFormats = 19,             // some window format is multisampled
    kNV_fragment_program = 20,
};

// Made once at detection, kept for the whole run.
struct QuarnCapabilities {
    uint8_t status[kCapabilityCount];     // QuarnExtensionStatus per QuarnExtensionIndex
    char* renderer;                       // private copies: the detection context is deleted afterwards
    char* vendor;
    char* version;
    const char* glExtensions;             // the driver's own text, valid only during detection; null until fetched
    char* windowSystemExtensions;         // private copy of the EGL or GLX names; null until the
                                          // window system's row is found
};

// The extension entry points, filled by detection and never cleared. The pointers are fetched under
// the detection context and stay valid for every later context of the same driver.
struct QuarnExtensionTable {
    // GL_ARB_multitexture
    PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;
    PFNGLMULTITEXCOORD3FARBPROC glMultiTexCoord3fARB;
    PFNGLMULTITEXCOORD4FARBPROC glMultiTexCoord4fARB;
    PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
    PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB;
    // GL_ARB_multisample
    PFNGLSAMPLECOVERAGEARBPROC glSampleCoverageARB;
    // GL_ARB_texture_compression
    PFNGLCOMPRESSEDTEXIMAGE2DARBPROC glCompressedTexImage2DARB;
    PFNGLGETCOMPRESSEDTEXIMAGEARBPROC glGetCompressedTexImageARB;
    // GL_ARB_vertex_program (also the program calls of GL_ARB_fragment_program)
    PFNGLGENPROGRAMSARBPROC glGenProgramsARB;
    PFNGLDELETEPROGRAMSARBPROC glDeleteProgramsARB;
    PFNGLBINDPROGRAMARBPROC glBindProgramARB;
    PFNGLPROGRAMSTRINGARBPROC glProgramStringARB;
    PFNGLPROGRAMENVPARAMETER4FARBPROC glProgramEnvParameter4fARB;
    PFNGLENABLEVERTEXATTRIBARRAYARBPROC glEnableVertexAttribArrayARB;
    PFNGLDISABLEVERTEXATTRIBARRAYARBPROC glDisableVertexAttribArrayARB;
    PFNGLPROGRAMLOCALPARAMETER4FVARBPROC glProgramLocalParameter4fvARB;
    PFNGLVERTEXATTRIBPOINTERARBPROC glVertexAttribPointerARB;
    PFNGLGETPROGRAMENVPARAMETERFVARBPROC glGetProgramEnvParameterfvARB;
    PFNGLGETPROGRAMIVARBPROC glGetProgramivARB;
    // GL_ARB_vertex_buffer_object
    PFNGLBINDBUFFERARBPROC glBindBufferARB;
    PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
    PFNGLGENBUFFERSARBPROC glGenBuffersARB;
    PFNGLISBUFFERARBPROC glIsBufferARB;
    PFNGLBUFFERDATAARBPROC glBufferDataARB;
    PFNGLBUFFERSUBDATAARBPROC glBufferSubDataARB;
    PFNGLGETBUFFERSUBDATAARBPROC glGetBufferSubDataARB;
    PFNGLMAPBUFFERARBPROC glMapBufferARB;
    PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB;
    PFNGLGETBUFFERPARAMETERIVARBPROC glGetBufferParameterivARB;
    PFNGLGETBUFFERPOINTERVARBPROC glGetBufferPointervARB;
    // GL_EXT_blend_func_separate
    PFNGLBLENDFUNCSEPARATEEXTPROC glBlendFuncSeparateEXT;
    // GL_EXT_texture3D
    PFNGLTEXIMAGE3DEXTPROC glTexImage3DEXT;
    PFNGLTEXSUBIMAGE3DEXTPROC glTexSubImage3DEXT;
    // GL_NV_fragment_program (with the NV program calls it relies on)
    PFNGLBINDPROGRAMNVPROC glBindProgramNV;
    PFNGLEXECUTEPROGRAMNVPROC glExecuteProgramNV;
    PFNGLGENPROGRAMSNVPROC glGenProgramsNV;
    PFNGLAREPROGRAMSRESIDENTNVPROC glAreProgramsResidentNV;
    PFNGLREQUESTRESIDENTPROGRAMSNVPROC glRequestResidentProgramsNV;
    PFNGLLOADPROGRAMNVPROC glLoadProgramNV;
    PFNGLPROGRAMPARAMETER4FNVPROC glProgramParameter4fNV;
    PFNGLPROGRAMPARAMETER4FVNVPROC glProgramParameter4fvNV;
    PFNGLPROGRAMPARAMETERS4FVNVPROC glProgramParameters4fvNV;
    PFNGLVERTEXATTRIBPOINTERNVPROC glVertexAttribPointerNV;
    PFNGLTRACKMATRIXNVPROC glTrackMatrixNV;
    PFNGLPROGRAMNAMEDPARAMETER4FNVPROC glProgramNamedParameter4fNV;
    PFNGLPROGRAMNAMEDPARAMETER4FVNVPROC glProgramNamedParameter4fvNV;
};

// The process-wide entry-point table: every extension call goes through it
// (glExt.glProgramStringARB (...)).
extern QuarnExtensionTable glExt;

// The fragment path: NV fragment programs exactly when GL_NV_fragment_program is FOUND.
bool UseNVFragmentPrograms (const QuarnCapabilities* capabilities);

// True when the renderer text names one of Mesa's software rasterizers (llvmpipe, softpipe,
// swrast): the settings dialog then preselects no antialiasing and no anisotropy, and compressed
// textures are kept unpacked for sampling.
bool IsSoftwareRenderer (const char* renderer);
