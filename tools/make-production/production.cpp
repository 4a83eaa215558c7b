// The production's file list and writing it to a folder.
#include "tools/make-production/production.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

// Equal names are not merged: both entries stay in the list, and the later one overwrites the
// earlier on disk.
void AddFile (Production* production, const std::string& name, std::vector<uint8_t> bytes)
{
    production->files.push_back ({name, std::move (bytes)});
}

void AddText (Production* production, const std::string& name, const std::string& text)
{
    AddFile (production, name, std::vector<uint8_t> (text.begin (), text.end ()));
}

bool WriteProduction (const Production& production, const std::string& folder, std::string* error)
{
    std::error_code code;
    const fs::path root (folder);
    if (fs::exists (root, code) && !fs::is_empty (root, code) && !fs::exists (root / "Demo" / "Skrypt.txt", code)) {
        *error = folder + ": exists and holds no Demo/Skrypt.txt; not overwriting a folder this program did not make";
        return false;
    }
    std::set<fs::path> written;
    for (const ProductionFile& file : production.files) {
        const fs::path path = root / file.name;
        fs::create_directories (path.parent_path (), code);
        std::ofstream out (path, std::ios::binary);
        out.write (reinterpret_cast<const char*> (file.bytes.data ()), std::streamsize (file.bytes.size ()));
        out.close ();
        // Closing has flushed the buffer, so this one test catches a failed open, write or flush,
        // and also a parent folder that could not be created.
        if (!out) {
            *error = path.string () + ": cannot write";
            return false;
        }
        // Normalised here and in the scan below, so that two spellings of one path compare equal.
        written.insert (path.lexically_normal ());
    }
    // Paths are collected first and deleted afterwards, so that the folder does not change under
    // the iterator. This point is reached only once every file is written, so a failed run deletes
    // nothing.
    std::vector<fs::path> stale;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator (root, code))
        if (entry.is_regular_file () && written.count (entry.path ().lexically_normal ()) == 0)
            stale.push_back (entry.path ());
    for (const fs::path& path : stale)
        fs::remove (path, code);
    return true;
}
