// The program cache's probing: the same index sequence for lookups and insertions.
#include "shaders/program_cache.h"

int FindProgram (const QuarnShaderHashTable* table, uint32_t key, const QuarnProgramFeatures& signature)
{
    const uint32_t step = key % kShaderHashStepModulus + 1;
    uint32_t index = key % kShaderHashSize;
    // 2081 is prime, so the sequence visits every entry; an empty one is always among them.
    for (uint32_t probes = 0; probes < kShaderHashSize; ++probes) {
        const QuarnShaderHashEntry& entry = table->entries[index];
        if (entry.key == 0)
            return -1;
        if (entry.key == key && entry.signature == signature)
            return static_cast<int> (index);
        index = (index + step) % kShaderHashSize;
    }
    return -1;
}

bool AddProgram (QuarnShaderHashTable* table, uint32_t key, const QuarnProgramFeatures& signature, uint32_t program)
{
    if (key == 0 || table->count >= kMaxCachedPrograms)
        return false;
    const uint32_t step = key % kShaderHashStepModulus + 1;
    uint32_t index = key % kShaderHashSize;
    while (table->entries[index].key != 0)
        index = (index + step) % kShaderHashSize;
    table->entries[index] = {key, program, signature};
    ++table->count;
    return true;
}
