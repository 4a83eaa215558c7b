// The production being generated: its archive files by name, and the parts that make them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProductionFile {
    std::string name;                     // archive name, forward slashes ("Demo/Skrypt.txt")
    std::vector<uint8_t> bytes;
};

struct Production {
    std::vector<ProductionFile> files;
};

void AddFile (Production* production, const std::string& name, std::vector<uint8_t> bytes);
void AddText (Production* production, const std::string& name, const std::string& text);

// Writes every file below the folder (creating it), and removes files left there by an earlier
// run that this production no longer has. A folder that exists, is not empty and holds no
// "Demo/Skrypt.txt" is refused: it is not one this program made.
bool WriteProduction (const Production& production, const std::string& folder, std::string* error);

// The parts, each adding its files.
void AddGlowPrograms (Production* production);
void AddTimelineScript (Production* production);
void AddClipScript (Production* production);
