// Image names as exporters write them: drive letters, absolute and backslashed paths, looked up in
// the archive by what they most likely mean.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/image.h"
#include "base/archive.h"
#include "base/report.h"

namespace {

bool InArchive (const std::string& name)
{
    for (int i = 0; ArchiveEntry (i) != nullptr; ++i)
        if (name == ArchiveEntry (i)->name)
            return true;
    return false;
}

const char* FileNamePart (const char* path)
{
    const char* slash = std::strrchr (path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool SameLetters (const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower (static_cast<unsigned char> (*a)) != std::tolower (static_cast<unsigned char> (*b)))
            return false;
    return *a == *b;
}

// Forward slashes, no drive ("C:", "Q:"), no leading slash: "C:\Users\me\wood.jpg" is
// "Users/me/wood.jpg".
std::string PlainPath (const char* name)
{
    std::string path (name);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    size_t letters = 0;
    while (letters < path.size () && std::isalpha (static_cast<unsigned char> (path[letters])))
        ++letters;
    if (letters > 0 && letters < path.size () && path[letters] == ':')
        path.erase (0, letters + 1);
    while (!path.empty () && path[0] == '/')
        path.erase (0, 1);
    return path;
}

// folder/path with "." and "name/.." folded away; empty when ".." climbs out of the archive.
std::string Join (const std::string& folder, const std::string& path)
{
    std::string joined = folder.empty () ? path : folder + "/" + path;
    std::string out;
    size_t at = 0;
    while (at <= joined.size ()) {
        size_t end = joined.find ('/', at);
        if (end == std::string::npos)
            end = joined.size ();
        const std::string part = joined.substr (at, end - at);
        at = end + 1;
        if (part.empty () || part == ".")
            continue;
        if (part == "..") {
            const size_t slash = out.rfind ('/');
            if (out.empty ())
                return {};
            out.erase (slash == std::string::npos ? 0 : slash);
            continue;
        }
        out += out.empty () ? part : "/" + part;
    }
    return out;
}

}  // namespace

int FindImageFile (const char* name, const char* objectPath, char* found, int size)
{
    auto give = [&] (const std::string& entry, int how) {
        if (int (entry.size ()) >= size)
            return -1;
        std::snprintf (found, size_t (size), "%s", entry.c_str ());
        return how;
    };
    if (InArchive (name))
        return give (name, kImageFoundExactly);

    const std::string path = PlainPath (name);
    const char* objectName = FileNamePart (objectPath);
    const std::string folder (objectPath, size_t (objectName - objectPath));
    const std::string objectFolder = folder.empty () ? folder : folder.substr (0, folder.size () - 1);
    // The whole path beside the object, then each shorter tail of it: "C:Users/me/scene/Images/wood.jpg"
    // from "Objects/box.lwo" is looked for as "Objects/Users/me/scene/Images/wood.jpg" … "Objects/wood.jpg".
    for (size_t at = 0; at < path.size ();) {
        const std::string candidate = Join (objectFolder, path.substr (at));
        if (!candidate.empty () && InArchive (candidate))
            return give (candidate, kImageFoundBesideObject);
        const size_t slash = path.find ('/', at);
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    // The file name anywhere: as written first, then in any letter case (the paths came from a
    // system that does not tell cases apart).
    const char* fileName = FileNamePart (path.c_str ());
    for (int pass = 0; pass < 2 && *fileName != '\0'; ++pass)
        for (int i = 0; ArchiveEntry (i) != nullptr; ++i) {
            const char* entryName = FileNamePart (ArchiveEntry (i)->name);
            if (pass == 0 ? std::strcmp (entryName, fileName) == 0 : SameLetters (entryName, fileName))
                return give (ArchiveEntry (i)->name, kImageFoundByFileName);
        }
    return kImageNotFound;
}

bool FindImageFiles (QuarnSimpleImage* image, const char* objectPath)
{
    char first[kMaxArchiveName + 1];
    if (!ImageFrameFileName (image, 0, first, sizeof first))
        return false;
    char found[kMaxArchiveName + 1];
    const int how = FindImageFile (first, objectPath, found, sizeof found);
    if (how == kImageNotFound)
        return false;
    if (how == kImageFoundExactly)
        return true;
    // The found file ends with the name of the first frame, so a sequence keeps its numbering and
    // suffix and takes the found file's folder as its prefix's.
    const size_t tail = std::strlen (first) - std::strlen (image->name);
    const size_t prefix = std::strlen (found) - tail;
    if (prefix > size_t (kMaxImageName) || (image->digitCount != 0 && tail > std::strlen (FileNamePart (first))))
        return false;
    Warning ("Object %s: image \"%s\" is not in the archive; \"%s\" is used", objectPath, first, found);
    std::snprintf (image->name, sizeof image->name, "%.*s", int (prefix), found);
    return true;
}
