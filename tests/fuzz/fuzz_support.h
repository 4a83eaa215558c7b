// What every reader harness shares: the archive made of the input.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens an archive that holds the input as its only entry, under name. False when it cannot.
// Warnings are counted, not printed: a fuzzing run would print one for every odd input.
bool OpenInputAsEntry (const char* name, const uint8_t* data, size_t size);
