// The video module's loader, and the video calls the shell makes, handed on to the module.
#include "shell/video_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The folder the module is installed in, when the build names one.
#ifdef QUARN_MODULE_DIR
constexpr char kInstalledModuleDir[] = QUARN_MODULE_DIR;
#else
constexpr char kInstalledModuleDir[] = "";
#endif
// The same folder seen from the installed program's folder ("../lib/quarn").
#ifdef QUARN_MODULE_FROM_PROGRAM
constexpr char kModuleFromProgram[] = QUARN_MODULE_FROM_PROGRAM;
#else
constexpr char kModuleFromProgram[] = "";
#endif

// The video module is loaded once for the process, the first time a video is asked for.
const QuarnVideoFunctions* loaded = nullptr;

// The folder of the running program ("" when it cannot be read).
std::string ProgramFolder ()
{
    char path[4096];
    const ssize_t length = readlink ("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "";
    path[length] = 0;
    std::string folder (path);
    const size_t slash = folder.rfind ('/');
    return slash == std::string::npos ? "" : folder.substr (0, slash);
}

}  // namespace

const QuarnVideoFunctions* LoadVideoModule (char* error, size_t errorSize)
{
    if (loaded != nullptr)
        return loaded;
    std::string tried;
    std::string reasons;
    const std::string program = ProgramFolder ();
    const std::string installed = program.empty () || kModuleFromProgram[0] == 0 ? "" : program + "/" + kModuleFromProgram;
    for (const std::string& folder : {program, installed, std::string (kInstalledModuleDir)}) {
        if (folder.empty ())
            continue;
        const std::string path = folder + "/" + kVideoModuleFile;
        void* module = dlopen (path.c_str (), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = dlerror ();
            reasons += (reasons.empty () ? "" : "; ") + std::string (why != nullptr ? why : path.c_str ());
            continue;
        }
        using Entry = const QuarnVideoFunctions* (*) ();
        Entry entry = reinterpret_cast<Entry> (dlsym (module, kVideoModuleEntry));
        const QuarnVideoFunctions* functions = entry != nullptr ? entry () : nullptr;
        if (functions == nullptr) {
            reasons += (reasons.empty () ? "" : "; ") + path + ": not a video module";
            dlclose (module);
            continue;
        }
        // The module stays loaded to the end of the process.
        loaded = functions;
        return loaded;
    }
    std::snprintf (error, errorSize, "the video module %s cannot be loaded (%s)", kVideoModuleFile,
                   reasons.empty () ? "no folder to look in" : reasons.c_str ());
    return nullptr;
}

QuarnVideoWriter* OpenVideoWriter (const QuarnVideoSettings* settings, char* error, size_t errorSize)
{
    const QuarnVideoFunctions* module = LoadVideoModule (error, errorSize);
    return module != nullptr ? module->open (settings, error, errorSize) : nullptr;
}

bool WriteVideoFrame (QuarnVideoWriter* writer, const uint8_t* rgba, char* error, size_t errorSize)
{
    return loaded->write (writer, rgba, error, errorSize);
}

bool CloseVideoWriter (QuarnVideoWriter* writer, char* error, size_t errorSize)
{
    return writer == nullptr || loaded->close (writer, error, errorSize);
}

bool JoinVideoChunks (const QuarnVideoJoin* join, char* error, size_t errorSize)
{
    const QuarnVideoFunctions* module = LoadVideoModule (error, errorSize);
    return module != nullptr && module->join (join, error, errorSize);
}
