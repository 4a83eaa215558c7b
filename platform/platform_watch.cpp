// Watching a production folder with the kernel's file notifications (inotify): one descriptor, one
// watch per folder, read without waiting.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "platform/platform.h"

struct PlatformFolderWatch {
    int descriptor;
    std::unordered_map<int, std::string> folders;  // watch id -> the folder it watches
};

namespace {

constexpr uint32_t kFolderEvents =
    IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF;

void AddFolder (PlatformFolderWatch* watch, const std::string& folder)
{
    const int id = inotify_add_watch (watch->descriptor, folder.c_str (), kFolderEvents | IN_ONLYDIR);
    if (id >= 0)
        watch->folders[id] = folder;
}

// The folder and every folder below it; links to folders are not followed, as the folder's reader
// does not follow them.
void AddTree (PlatformFolderWatch* watch, const std::string& folder)
{
    AddFolder (watch, folder);
    std::error_code code;
    for (std::filesystem::recursive_directory_iterator it (folder, code), end; !code && it != end; it.increment (code))
        if (it->is_directory (code) && !it->is_symlink (code))
            AddFolder (watch, it->path ().string ());
}

}  // namespace

PlatformFolderWatch* PlatformWatchFolder (const char* folder)
{
    const int descriptor = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    PlatformFolderWatch* watch = new PlatformFolderWatch {descriptor, {}};
    AddTree (watch, folder);
    if (watch->folders.empty ()) {
        PlatformUnwatchFolder (watch);
        return nullptr;
    }
    return watch;
}

bool PlatformFolderChanged (PlatformFolderWatch* watch)
{
    if (watch == nullptr)
        return false;
    bool changed = false;
    alignas (inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read (watch->descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // nothing more waits (EAGAIN), or the descriptor failed
        for (ssize_t at = 0; at < got;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*> (buffer + at);
            at += ssize_t (sizeof (inotify_event) + event->len);
            changed = true;
            // A folder made below is watched from now on, with what it already holds.
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR) && event->len > 0) {
                const auto parent = watch->folders.find (event->wd);
                if (parent != watch->folders.end ())
                    AddTree (watch, parent->second + "/" + event->name);
            }
            if (event->mask & IN_IGNORED)
                watch->folders.erase (event->wd);
        }
    }
    return changed;
}

void PlatformUnwatchFolder (PlatformFolderWatch* watch)
{
    if (watch == nullptr)
        return;
    close (watch->descriptor);
    delete watch;
}
