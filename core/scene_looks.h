// The looks file "Demo/Looks.txt": blocks that give scenes their look (fog, caustics, texture
// period, glow, shadows, colour steps), read from the archive; and the built-in table written in
// the same form.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/scene_presets.h"

struct QuarnError;

constexpr char kLooksFile[] = "Demo/Looks.txt";
constexpr int kMaxLooks = 1024;           // blocks of one looks file

// Reads the looks file of the open archive into the table ApplyScenePreset consults first,
// replacing what an earlier read left; an archive without one empties the table, and nothing
// changes. A block the file gets wrong fails with "Demo/Looks.txt: line L, word W: …" and leaves
// the table empty. A block for a file the archive does not hold is warned about (it would never
// be used), unless it restates a built-in look.
bool ReadSceneLooks (QuarnError* error);

// The same rules on text in memory; label names it in messages. Warns about nothing.
bool ParseSceneLooks (const char* label, const char* text, size_t length, std::vector<SceneLook>* looks,
                      QuarnError* error);

// The block the looks file read last gives this scene file (exact, case-sensitive), or nullptr.
const SceneLook* FindFileLook (const char* fileName);

// Block i of the looks file read last, in file order; nullptr past the end.
const SceneLook* FileLookAt (int index);

// Empties the table: afterwards only the built-in looks apply.
void ForgetSceneLooks ();

// One look as a block of the looks file, every field written out, ending with a blank line.
// Reading it back gives the same look.
std::string WriteSceneLook (const SceneLook& look);

// The documentation of every field, then the fallback look and each built-in row as blocks: a
// looks file to start from.
std::string WriteBuiltInLooks ();
