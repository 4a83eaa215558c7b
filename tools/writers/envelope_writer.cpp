// The ".env" text and the scene-file channel blocks of envelopes.
#include "tools/writers/envelope_writer.h"

#include <cstdio>

namespace {

// Builds envelopes from plain time and value pairs and writes them as text. WriteEnvelopeBlock
// produces one braced block with key count, key lines and behaviors, and WriteEnvelopeChannels
// numbers several such blocks under a channel count. Each number appended here brings its own
// leading space, so values can follow one another without separators.
void AppendNumber (std::string* text, float value)
{
    char number[32];
    std::snprintf (number, sizeof number, " %.9g", double (value));
    *text += number;
}

// The format must hold exactly one %lld, and text beyond 47 characters would be cut off.
void AppendInteger (std::string* text, const char* format, long long value)
{
    char number[48];
    std::snprintf (number, sizeof number, format, value);
    *text += number;
}

}  // namespace

// Keys keep the order of the pairs and all get the same shape; the fields not set here keep the
// defaults of EnvelopeKeyData.
EnvelopeData MakeEnvelopeData (const std::vector<std::pair<float, float>>& timesAndValues, int shape,
                               int preBehavior, int postBehavior)
{
    EnvelopeData envelope;
    envelope.preBehavior = preBehavior;
    envelope.postBehavior = postBehavior;
    for (const auto& [time, value] : timesAndValues) {
        EnvelopeKeyData key;
        key.time = time;
        key.value = value;
        key.shape = shape;
        envelope.keys.push_back (key);
    }
    return envelope;
}

std::string WriteEnvelopeBlock (const EnvelopeData& envelope)
{
    std::string text = "{ Envelope\n";
    AppendInteger (&text, "  %lld\n", (long long) envelope.keys.size ());
    for (const EnvelopeKeyData& key : envelope.keys) {
        // Six parameter words follow the shape on every line, used or not.
        float p[6] = {0, 0, 0, 0, 0, 0};
        // The shape decides what the six words mean. Shapes 0 to 2 fill five of them, shape 5
        // fills four, and the rest stay 0, as do all six for any other shape.
        switch (key.shape) {
        case 0:
        case 1:
        case 2:
            p[0] = key.tension;
            p[1] = key.continuity;
            p[2] = key.bias;
            p[3] = key.param[0];
            p[4] = key.param[1];
            break;
        case 5:
            for (int i = 0; i < 4; ++i)
                p[i] = key.param[i];
            break;
        default:
            break;
        }
        text += "  Key";
        // Value comes before time, the reverse of the pairs above. Time 1.5, value 2 and shape 3
        // give "  Key 2 1.5 3 0 0 0 0 0 0".
        AppendNumber (&text, key.value);
        AppendNumber (&text, key.time);
        AppendInteger (&text, " %lld", key.shape);
        for (float parameter : p)
            AppendNumber (&text, parameter);
        text += "\n";
    }
    AppendInteger (&text, "  Behaviors %lld", envelope.preBehavior);
    AppendInteger (&text, " %lld\n}\n", envelope.postBehavior);
    return text;
}

std::string WriteEnvelopeChannels (const std::vector<EnvelopeData>& channels)
{
    std::string text;
    // An empty list still gives "NumChannels 0", with no blocks after it; otherwise channels are
    // numbered from 0.
    AppendInteger (&text, "NumChannels %lld\n", (long long) channels.size ());
    for (size_t i = 0; i < channels.size (); ++i) {
        AppendInteger (&text, "Channel %lld\n", (long long) i);
        text += WriteEnvelopeBlock (channels[i]);
    }
    return text;
}
