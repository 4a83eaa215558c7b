// The diagnostics window: the driver's texts and the status of every extension the engine looks for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

struct QuarnCapabilities;

constexpr int kDiagnosticsRowCount = 20;  // GL_NV_fragment_program has no row
constexpr int kDiagnosticsDialogWidth = 534;  // pixels
constexpr int kDiagnosticsDialogHeight = 510;
constexpr int kDiagnosticsNoteHeight = 18;    // pixels of the renderer's note line
constexpr char kDiagnosticsCaption[] = "Diagnostic Window";

// One row of the extension manager: its label and the status index it shows.
struct QuarnDiagnosticsRow {
    const char* label;
    int32_t index;
};

extern const QuarnDiagnosticsRow kDiagnosticsRows[kDiagnosticsRowCount];

// How a status is written: its text and colour (0xRRGGBB).
struct QuarnStatusLook {
    const char* text;
    uint32_t rgb;
};

// FOUND in green, NOT_REQUIRED in blue, anything else NOT_FOUND in red.
QuarnStatusLook StatusLook (uint8_t status);

// Under the renderer's text: why the settings dialog starts antialiasing and anisotropy at "none"
// on a software rasterizer. False (and an empty text) on any other renderer.
bool RendererNote (const QuarnCapabilities* capabilities, char* text, size_t size);

// Opens the window over the settings dialog, one line taller when it shows the renderer's note;
// null, with a warning, when it cannot open.
PlatformDialog* OpenDiagnosticsDialog (const QuarnCapabilities* capabilities);
// One pass of the open window; false once Close, Escape or its close box ended it (the window is
// closed then).
bool DiagnosticsDialogPass (PlatformDialog* window, const QuarnCapabilities* capabilities);
