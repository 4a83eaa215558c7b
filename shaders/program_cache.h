// The program cache: compiled programs shared by every surface with the same features.
#pragma once

#include <cstdint>

#include "shaders/program_features.h"

constexpr uint32_t kShaderHashSize = 2081;    // entries of a table (a prime)
constexpr uint32_t kShaderHashStepModulus = 97;  // probe step = key mod 97 + 1
constexpr int32_t kMaxCachedPrograms = 2080;  // at least one entry stays empty, so every probe ends

// One entry: key 0 marks an empty entry. The signature is the full set of inputs the program was
// written from, so surfaces whose keys collide but whose text differs never share a program.
struct QuarnShaderHashEntry {
    uint32_t key;
    uint32_t program;                     // GL program name
    QuarnProgramFeatures signature;
};

// Open addressing with double hashing: start at key mod 2081, step (key mod 97) + 1. Entries
// are never removed.
struct QuarnShaderHashTable {
    QuarnShaderHashEntry entries[kShaderHashSize];
    int32_t count;                        // keys stored, at most kMaxCachedPrograms
};

// The entry index holding this key and signature, or -1. A key of 0 is never found.
int FindProgram (const QuarnShaderHashTable* table, uint32_t key, const QuarnProgramFeatures& signature);

// Stores the key, signature and program at the first empty entry of the key's probe sequence
// (call it after FindProgram missed). Returns false, storing nothing, for key 0 and once the
// table holds kMaxCachedPrograms keys: such programs are used uncached.
bool AddProgram (QuarnShaderHashTable* table, uint32_t key, const QuarnProgramFeatures& signature,
                 uint32_t program);
