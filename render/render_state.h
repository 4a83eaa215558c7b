// The render state: what the layers below the engine read and write of the engine record.
#pragma once

#include <cstdint>

#include "assets/image.h"
#include "assets/scene.h"
#include "render/object_prepare.h"
#include "render/radiance_transfer.h"
#include "render/render_target.h"
#include "render/textures.h"
#include "shaders/object_data.h"
#include "shaders/engine_programs.h"

struct QuarnCapabilities;
struct PlatformWindow;
struct PlatformGLContext;


// The user's choices (the settings dialog, the command line, the last Start's settings file).
// Defaults come from InitSettings; the window's geometry, the driver's limits and the script's
// schedule are records of their own.
struct QuarnSettings {
    int32_t fullscreen;                   // 1 = change the display mode, popup window
    int32_t noMusic;                      // 1 = never start the music
    int32_t colorBits;
    int32_t depthBits;
    int32_t shadowMapSize;                // edge of the square shadow map in pixels
    int32_t anisotropy;                   // 0 = off
    int32_t samples;                      // multisample count, 0 = none
    int32_t textureStorage;               // 0 plain, 1 16-bit, 2 driver-compressed internal formats
    int32_t displayFrequency;             // refresh rate of the full-screen mode
};

// The window's geometry in pixels: the mode chosen, then the picture, the client area and the screen.
struct QuarnWindowGeometry {
    int32_t renderWidth;                  // chosen mode's width; once the window exists, the 4:3 picture's
    int32_t renderHeight;
    int32_t clientWidth;                  // window client area in pixels
    int32_t clientHeight;
    int32_t screenWidth;                  // screen size after the display mode is set
    int32_t screenHeight;
};

// What the driver allows, read at capability detection.
struct QuarnDriverLimits {
    int32_t maxAnisotropy;                // 0 = no anisotropic filtering
    int32_t maxTextureUnits;
};

// Where the load's time went, in milliseconds of the high-resolution timer (for the load benchmark).
struct QuarnLoadTimes {
    double objects;                       // object reading and preparation, images excluded
    double images;                        // image decoding and upload for objects
    double programs;                      // generating and compiling the surfaces' programs
};

// The scene slots the script's init section makes (ReadScriptInit; ReleaseScenes gives them back),
// and the scene and camera of the frame being drawn (the frame driver sets them).
struct QuarnSceneSlots {
    QuarnScene* scenes;                   // sceneCount slots, zero-filled; an empty name is a free slot
    int32_t sceneCount;                   // the schedule's maxScenes once the init section is read
    QuarnScene* currentScene;             // scene of the current frame, null = none
    QuarnCamera* currentCamera;           // camera of the current frame
};

// What the layers below the engine work with: the settings, the shared texture and mesh tables, the
// scene slots, the program caches, the fixed programs and the render targets. The engine record
// (core/render_buffer.h) extends it with the screen passes' state, the clips and the shell's calls.
struct QuarnRenderState {
    uint8_t projectionDirty;              // set when the window size changes; the scene set-up clears it
    uint8_t drawingUnseen;                // 1 while each scene is drawn once before playback: nothing is
                                          // culled and every way of each screen pass is drawn, so the
                                          // driver has built the code of all a scene may draw
    QuarnSettings settings;
    QuarnWindowGeometry geometry;
    QuarnDriverLimits limits;
    QuarnCapabilities* capabilities;      // detected on the temporary context before the dialog
    QuarnTextureTable textures;           // the texture table shared by all scenes
    QuarnMeshTable meshes;                // the mesh table shared by all scenes
    QuarnSceneSlots slots;                // the scenes and the one the frame draws
    QuarnPrograms programs;               // the surfaces' program caches and the fixed programs
    uint64_t shadowMapInputs;             // ShadowMapInputs of the map last drawn, 0 = none: an equal frame skips the pass
    int32_t surfacesDrawn;                // surfaces the last object pass drew (the rest lay outside the view)
    int32_t castersDrawn;                 // surfaces the last shadow pass drew (the rest lay outside the box)
    QuarnRadianceTransfer radianceTransfer;  // tables, textures, buffers and programs of the bake and the lights
    QuarnLoadTimes loadTimes;
    QuarnRenderTargets renderTargets;     // the shadow map and the bake chain, by number
    PlatformGLContext* glContext;         // the one context: the window and every render target are drawn in it
};

// The engine's fixed OpenGL state for the current context: depth test, culling and dithering on,
// clockwise front faces, no fixed-function lighting, smooth shading, tight unpacking, and the
// three quality hints set to hint (GL_NICEST for the main context).
void ApplyEngineGLState (uint32_t hint);
