// Writes envelopes as LightWave writes them: an ".env" file, or the channel blocks of a scene file.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One key as it stands on a "Key" line. The parameters are those of the key's shape: tension,
// continuity, bias and the two tangents for TCB, Hermite and Bezier; the four handle offsets for
// Bezier2D; none for Linear and Stepped.
struct EnvelopeKeyData {
    float value = 0;
    float time = 0;                       // seconds
    int shape = 0;                        // 0 TCB, 1 Hermite, 2 Bezier, 3 Linear, 4 Stepped, 5 Bezier2D
    float tension = 0;
    float continuity = 0;
    float bias = 0;
    float param[4] = {0, 0, 0, 0};
};

struct EnvelopeData {
    std::vector<EnvelopeKeyData> keys;
    int preBehavior = 1;                  // 0 Reset, 1 Constant, 2 Repeat, 3 Oscillate, 4 OffsetRepeat, 5 Linear
    int postBehavior = 1;
};

// A curve through (time, value) pairs with one shape for every key.
EnvelopeData MakeEnvelopeData (const std::vector<std::pair<float, float>>& timesAndValues, int shape,
                               int preBehavior = 1, int postBehavior = 1);

// The block "{ Envelope", key count, "Key" lines, "Behaviors", "}", one item per line; numbers
// written so that they read back as the same floats. An ".env" file is this block alone.
std::string WriteEnvelopeBlock (const EnvelopeData& envelope);

// A motion as a scene file holds it: "NumChannels N", then "Channel i" and its block per channel.
std::string WriteEnvelopeChannels (const std::vector<EnvelopeData>& channels);
