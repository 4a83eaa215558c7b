// The settings dialog's choices kept between runs: $XDG_CONFIG_HOME/quarn/settings
// (~/.config/quarn/settings when XDG_CONFIG_HOME is unset or not an absolute path), one
// "key value" line per choice, written whole or not at all.
#pragma once

#include <cstdint>

constexpr int kSettingsPathLength = 1024;

// The choices of the dialog's last Start; a field the file does not hold is -1.
struct QuarnSavedSettings {
    int32_t width;                        // the screen mode, pixels
    int32_t height;
    int32_t samples;                      // antialiasing samples, 0 = none
    int32_t anisotropy;                   // 0 = none
    int32_t shadowMapSize;                // texels along the edge: 256, 512 or 1024
    int32_t windowed;                     // 0 or 1
    int32_t noMusic;                      // 0 or 1
    int32_t loop;                         // 0 or 1
};

// Nothing saved: every field -1.
QuarnSavedSettings NoSavedSettings ();

// The settings file's path; false when neither XDG_CONFIG_HOME (absolute) nor HOME names a folder.
bool SettingsFilePath (char path[kSettingsPathLength]);

// Reads the file at path into saved, which starts with nothing saved. A missing file holds nothing;
// a file that is not a plain file is not read; a line that is not a known key with a value in range
// is left out with a warning naming the file and the line.
void ReadSettingsFile (const char* path, QuarnSavedSettings* saved);

// Writes the fields of saved that are not -1 to path: into a fresh temporary file beside it, flushed
// to the disk, then renamed over it, so a failure leaves the old file whole; a link or anything but
// a plain file at the path is refused, never followed. Makes the missing folders (mode 0700).
// False, with a warning, when it cannot.
bool WriteSettingsFile (const char* path, const QuarnSavedSettings* saved);
