// The settings dialog's kept choices: where the file lies, reading it line by line, writing it as
// every output is written (base/output_file.h).
#include "shell/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/output_file.h"
#include "base/report.h"
#include "shell/options.h"

namespace {

constexpr int kSettingsLineLength = 256;  // bytes of one line with its newline; longer lines are refused
constexpr int kMaxSettingsLines = 1000;   // a file longer than this is not the dialog's
constexpr char kSettingsHeader[] = "# The settings dialog's last choices; options on quarn's command line win over them.\n";

// The keys of the file, named as the command line's options, and the values each takes.
struct SettingsKey {
    const char* name;
    int32_t QuarnSavedSettings::*field;
    int32_t low, high;
};
const SettingsKey kKeys[] = {
    {"samples", &QuarnSavedSettings::samples, 0, kMaxSamples},
    {"anisotropy", &QuarnSavedSettings::anisotropy, 0, kMaxAnisotropySetting},
    {"shadow-map", &QuarnSavedSettings::shadowMapSize, 256, 1024},
    {"windowed", &QuarnSavedSettings::windowed, 0, 1},
    {"no-music", &QuarnSavedSettings::noMusic, 0, 1},
    {"loop", &QuarnSavedSettings::loop, 0, 1},
};

// A whole decimal number within low … high, nothing after it.
bool ReadNumber (const char* text, int32_t low, int32_t high, int32_t* value)
{
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol (text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || number < low || number > high)
        return false;
    *value = int32_t (number);
    return true;
}

// One "key value" line (its newline taken off) into saved; false when it is not one.
bool ReadSettingsLine (char* line, QuarnSavedSettings* saved)
{
    char* value = std::strchr (line, ' ');
    if (value == nullptr)
        return false;
    *value++ = 0;
    if (std::strcmp (line, "mode") == 0) {
        int width = 0, height = 0, used = 0;
        if (std::sscanf (value, "%dx%d%n", &width, &height, &used) != 2 || value[used] != 0 || width < 1 ||
            height < 1 || width > kMaxModeEdge || height > kMaxModeEdge)
            return false;
        saved->width = width;
        saved->height = height;
        return true;
    }
    for (const SettingsKey& key : kKeys)
        if (std::strcmp (line, key.name) == 0) {
            int32_t number = 0;
            if (!ReadNumber (value, key.low, key.high, &number))
                return false;
            if (key.field == &QuarnSavedSettings::shadowMapSize && number != 256 && number != 512 && number != 1024)
                return false;
            saved->*key.field = number;
            return true;
        }
    return false;
}

// Makes each missing folder of the path, mode 0700, as the folders of a user's settings are.
bool MakeFolders (const char* path)
{
    char folder[kSettingsPathLength];
    std::snprintf (folder, sizeof folder, "%s", path);
    for (char* slash = std::strchr (folder + 1, '/');; slash = std::strchr (slash + 1, '/')) {
        if (slash != nullptr)
            *slash = 0;
        if (mkdir (folder, 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == nullptr)
            return true;
        *slash = '/';
    }
}

}  // namespace

QuarnSavedSettings NoSavedSettings ()
{
    return {-1, -1, -1, -1, -1, -1, -1, -1};
}

bool SettingsFilePath (char path[kSettingsPathLength])
{
    // A relative XDG_CONFIG_HOME is not a configuration home; the default then applies.
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");
    const char* home = std::getenv ("HOME");
    int length = 0;
    if (xdg != nullptr && xdg[0] == '/')
        length = std::snprintf (path, kSettingsPathLength, "%s/quarn/settings", xdg);
    else if (home != nullptr && home[0] == '/')
        length = std::snprintf (path, kSettingsPathLength, "%s/.config/quarn/settings", home);
    else
        return false;
    return length > 0 && length < kSettingsPathLength - 32;  // room for the temporary file's name
}

void ReadSettingsFile (const char* path, QuarnSavedSettings* saved)
{
    *saved = NoSavedSettings ();
    const int fd = open (path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT)
            Warning ("%s: the kept settings cannot be read (%s); the dialog shows its own choices", path,
                     std::strerror (errno));
        return;
    }
    struct stat info {};
    if (fstat (fd, &info) != 0 || !S_ISREG (info.st_mode)) {
        Warning ("%s: not a plain file; the dialog shows its own choices", path);
        close (fd);
        return;
    }
    std::FILE* file = fdopen (fd, "r");
    if (file == nullptr) {
        close (fd);
        return;
    }
    char line[kSettingsLineLength];
    for (int number = 1; std::fgets (line, sizeof line, file) != nullptr; ++number) {
        if (number > kMaxSettingsLines) {
            Warning ("%s: more than %d lines; the rest is not read", path, kMaxSettingsLines);
            break;
        }
        const size_t length = std::strlen (line);
        if (length > 0 && line[length - 1] == '\n') {
            line[length - 1] = 0;
        } else if (!std::feof (file)) {
            Warning ("%s line %d: longer than %d bytes; left out", path, number, kSettingsLineLength - 2);
            int c = 0;
            while ((c = std::fgetc (file)) != EOF && c != '\n') {
            }
            continue;
        }
        // A file saved by an editor that ends its lines with CR LF reads the same.
        const size_t end = std::strlen (line);
        if (end > 0 && line[end - 1] == '\r')
            line[end - 1] = 0;
        if (line[0] == 0 || line[0] == '#')
            continue;
        char kept[kSettingsLineLength];
        std::snprintf (kept, sizeof kept, "%s", line);
        if (!ReadSettingsLine (line, saved))
            Warning ("%s line %d: \"%s\" is not a setting the dialog keeps; left out", path, number, kept);
    }
    std::fclose (file);
}

bool WriteSettingsFile (const char* path, const QuarnSavedSettings* saved)
{
    char text[1024];
    int length = std::snprintf (text, sizeof text, "%s", kSettingsHeader);
    if (saved->width > 0 && saved->height > 0)
        length += std::snprintf (text + length, sizeof text - size_t (length), "mode %dx%d\n", saved->width,
                                 saved->height);
    for (const SettingsKey& key : kKeys)
        if (saved->*key.field >= 0)
            length += std::snprintf (text + length, sizeof text - size_t (length), "%s %d\n", key.name,
                                     saved->*key.field);

    char folder[kSettingsPathLength];
    std::snprintf (folder, sizeof folder, "%s", path);
    char* slash = std::strrchr (folder, '/');
    if (slash != nullptr && slash != folder)
        *slash = 0;
    if (!MakeFolders (folder)) {
        Warning ("%s: the dialog's choices cannot be kept (%s)", path, std::strerror (errno));
        return false;
    }
    // Written as every output is: whole or not at all, never through a link.
    char error[kSettingsPathLength + 128];
    if (!WriteOutputFile (path, text, size_t (length), true, error, sizeof error)) {
        Warning ("the dialog's choices cannot be kept: %s", error);
        return false;
    }
    return true;
}
