// The soundtrack synthesizer: a chord progression in D minor played by a few voices, a beat that
// follows the film's parts, a reverb send and a soft limiter. Everything is computed from the note
// lists below, so the same bytes come out of every run.
#include "tools/make-production/music.h"

#include <algorithm>
#include <cmath>

#include "tools/make-production/film.h"
#include "tools/make-production/random.h"

namespace {

// Renders the whole soundtrack into float buffers and converts it to 16-bit stereo at the end.
// SynthesizeSoundtrack allocates one Mix, and the voices add to it through Put, turning bars and
// beats into sample positions with SampleAt. The voices only add, so their order carries no
// meaning, but the reverb reads the finished send and must follow them all. Bar numbers written
// into the voices match the part boundaries in film.h and have to be changed together with them.
constexpr double kPi = 3.14159265358979323846;
constexpr double kBeatSeconds = 60.0 / kTempoBpm;
constexpr int kBeatsPerBar = 4;

// The three buffers must have equal length, because Put checks a position against left only.
struct Mix {
    std::vector<float> left, right, send;  // dry stereo and the mono reverb send
};

// Equal temperament from A = 440 Hz at note 69; twelve notes down, 57 gives 220 Hz.
double Hz (double midi)
{
    return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0);
}

// Rounds the absolute position, so errors do not add up from note to note. Beat 4 is 2 s, or
// sample 88200. It also converts lengths, and a negative beat has no valid result.
size_t SampleAt (double beat)
{
    return size_t (std::llround (beat * kBeatSeconds * kSampleRate));
}

// Adds a mono signal at a position with a pan (-1 left … 1 right) and a reverb send level.
void Put (Mix* mix, size_t at, float value, float pan, float send)
{
    // Lets voices run past the end of the film: tails and echoes are dropped here, so the callers
    // need no length checks.
    if (at >= mix->left.size ())
        return;
    // Equal-power pan: the squares of both gains add up to 1, and the centre gives about 0.707 on
    // each side. A pan beyond −1 or 1 would take the root of a negative number.
    const float l = std::sqrt (0.5f * (1.0f - pan)), r = std::sqrt (0.5f * (1.0f + pan));
    mix->left[at] += value * l;
    mix->right[at] += value * r;
    mix->send[at] += value * send;
}

// Band-limited sawtooth (polyBLEP) at phase p in [0, 1) with phase step dt.
float Saw (double p, double dt)
{
    // The plain ramp jumps from 1 to −1 at the wrap, which would alias. The branches below bend
    // the last step before the jump and the first step after it, so that both sides meet at 0.
    double v = 2.0 * p - 1.0;
    if (p < dt) {
        // With dt = 0.01 and p = 0.005, t is 0.5 and the correction −0.25, which lifts the value
        // from −0.99 to −0.74. At t = 1 the correction is 0, so it joins the ramp smoothly.
        const double t = p / dt;
        v -= t + t - t * t - 1.0;
    } else if (p > 1.0 - dt) {
        const double t = (p - 1.0) / dt;
        v -= t * t + t + t + 1.0;
    }
    return float (v);
}

// The harmony: one chord per two bars, as a root (MIDI) and minor or major.
struct Chord {
    int root;
    bool minor;
};

Chord ChordAtBar (int bar)
{
    // Chords are counted from the start of the film, not of the part: bar 13 gives 13 / 2 % 4 = 2,
    // the third verse entry.
    static const Chord verse[4] = {{50, true}, {46, false}, {53, false}, {48, false}};   // Dm Bb F C
    static const Chord bridge[4] = {{55, true}, {46, false}, {50, true}, {57, false}};  // Gm Bb Dm A
    const int index = (bar / 2) % 4;
    return bar >= 18 && bar < 25 ? bridge[index] : verse[index];
}

// Degrees must not be negative. On D minor (root 50), degree 5 is 50 + 12 + 7 = 69, the fifth an
// octave up.
int ChordTone (const Chord& chord, int degree)  // degree 0 root, 1 third, 2 fifth, 3 octave …
{
    const int steps[3] = {0, chord.minor ? 3 : 4, 7};
    return chord.root + 12 * (degree / 3) + steps[degree % 3];
}

// Pad: three detuned saws per chord tone through a gently opening low-pass.
void RenderPad (Mix* mix)
{
    for (int bar = 0; bar < kFilmBars; bar += 2) {
        const Chord chord = ChordAtBar (bar);
        const double startBeat = bar * kBeatsPerBar, lengthBeats = 2 * kBeatsPerBar;
        // The two extra beats last 1 s at this tempo, just enough for the release below, which
        // overlaps the attack of the next chord.
        const size_t start = SampleAt (startBeat), length = SampleAt (lengthBeats + 2.0);
        const bool intro = bar < 4, outro = bar >= 32;
        const float level = intro ? 0.05f : 0.04f;
        for (int degree = 0; degree < 4; ++degree) {
            const double f = Hz (ChordTone (chord, degree) + (degree == 0 ? 0 : 0));
            // Spreads the four chord tones evenly from −0.6 to 0.6.
            const float pan = -0.6f + 0.4f * float (degree);
            // Staggered start phases keep the three saws from jumping together at the first
            // sample; the detuning of about 7 cents either way then makes them drift slowly
            // against each other.
            double phase[3] = {0.0, 0.33, 0.67};
            const double detune[3] = {1.0, 1.0041, 0.9959};
            float low = 0;
            for (size_t i = 0; i < length; ++i) {
                const double t = double (i) / kSampleRate;
                const double total = lengthBeats * kBeatSeconds;
                // A linear attack over 1.2 s; once the chord's 4 s are over, the level falls
                // linearly to zero within a second.
                float env = float (std::min (1.0, t / 1.2));
                if (t > total)
                    env *= float (std::max (0.0, 1.0 - (t - total) / 1.0));
                float v = 0;
                for (int k = 0; k < 3; ++k) {
                    const double dt = f * detune[k] / kSampleRate;
                    v += Saw (phase[k], dt);
                    phase[k] += dt;
                    if (phase[k] >= 1.0)
                        phase[k] -= 1.0;
                }
                // The filter opens through each chord and is darker in the intro and the outro.
                const float open = (intro || outro ? 0.02f : 0.04f) + 0.03f * float (std::sin (kPi * t / total));
                // One-pole low-pass: low moves towards the input by the fraction open. In the
                // middle of a chord outside the intro and outro that fraction is 0.07, a cutoff
                // near 500 Hz.
                low += open * (v - low);
                Put (mix, start + i, low * env * level, pan, 0.5f);
            }
        }
    }
}

// Bass: the chord root two octaves down, sine with a touch of drive; quarters, then eighths.
void RenderBass (Mix* mix)
{
    for (int bar = 4; bar < 38; ++bar) {
        const Chord chord = ChordAtBar (bar);
        // Folds the root into the octave from 38 to 49: 50 becomes 38, 53 becomes 41, and 46 stays
        // as it is.
        const int root = 38 + (chord.root - 38) % 12;
        // The tunnel and the leap, the same bars that get the full beat in RenderDrums.
        const bool eighths = (bar >= 11 && bar < 18) || (bar >= 25 && bar < 32);
        const int notes = eighths ? 8 : 4;
        for (int n = 0; n < notes; ++n) {
            const double beat = bar * kBeatsPerBar + n * (4.0 / notes);
            // In the eighths, the fourth and eighth notes of the bar jump up an octave.
            const int midi = root + (eighths && n % 4 == 3 ? 12 : 0);
            const double f = Hz (midi);
            const size_t start = SampleAt (beat), length = SampleAt (4.0 / notes);
            // Steps down once per bar: 1, 0.75, 0.5 and 0.25 for bars 34 to 37.
            const float fade = bar >= 34 ? float (38 - bar) / 4.0f : 1.0f;
            double phase = 0;
            for (size_t i = 0; i < length; ++i) {
                const double t = double (i) / kSampleRate;
                // The decay is faster for eighths. A 5 ms rise and a ramp over the last 200
                // samples keep the note from clicking at either end.
                const float env = float (std::exp (-t * (eighths ? 6.0 : 2.5))) * float (std::min (1.0, t * 200.0)) *
                                  float (std::min (1.0, double (length - i) / 200.0));
                phase += f / kSampleRate;
                // The tanh flattens the sine's peaks, which adds odd harmonics and keeps the value
                // below 1.
                const float v = float (std::tanh (1.8 * std::sin (2 * kPi * phase)));
                Put (mix, start + i, v * env * 0.22f * fade, 0.0f, 0.05f);
            }
        }
    }
}

// Kick: a sine falling from 150 Hz to 45 Hz.
void Kick (Mix* mix, double beat, float level)
{
    const size_t start = SampleAt (beat), length = size_t (0.35 * kSampleRate);
    double phase = 0;
    for (size_t i = 0; i < length; ++i) {
        const double t = double (i) / kSampleRate;
        const double f = 45.0 + 105.0 * std::exp (-t * 30.0);
        // The pitch changes while the note sounds, so phase is summed sample by sample;
        // multiplying the current frequency by t would bend the sweep wrongly. After 0.1 s the
        // frequency is already near 50 Hz.
        phase += f / kSampleRate;
        const float env = float (std::exp (-t * 9.0));
        Put (mix, start + i, float (std::sin (2 * kPi * phase)) * env * level, 0.0f, 0.0f);
    }
}

// Snare: band-passed noise over a short 185 Hz tone.
void Snare (Mix* mix, Random* random, double beat, float level)
{
    const size_t start = SampleAt (beat), length = size_t (0.25 * kSampleRate);
    float low = 0, band = 0;
    for (size_t i = 0; i < length; ++i) {
        const double t = double (i) / kSampleRate;
        const float noise = NextRange (random, -1.0f, 1.0f);
        // The first filter finds the lows, which are subtracted from the noise; the second then
        // smooths away part of the highs, leaving a band between.
        low += 0.35f * (noise - low);
        band += 0.5f * ((noise - low) - band);
        const float tone = float (std::sin (2 * kPi * 185.0 * t)) * float (std::exp (-t * 30.0));
        // The tone dies away faster than the noise, so it mostly colours the attack.
        const float v = band * float (std::exp (-t * 18.0)) * 1.4f + tone * 0.5f;
        Put (mix, start + i, v * level, 0.1f, 0.25f);
    }
}

// Hi-hat: high-passed noise, a few tens of milliseconds.
void Hat (Mix* mix, Random* random, double beat, float level, float pan)
{
    const size_t start = SampleAt (beat), length = size_t (0.06 * kSampleRate);
    float previous = 0;
    for (size_t i = 0; i < length; ++i) {
        const double t = double (i) / kSampleRate;
        const float noise = NextRange (random, -1.0f, 1.0f);
        // The difference between neighbouring samples cancels slow movement and keeps the treble.
        // It can reach 2 in size, so the level has to allow for that.
        const float high = noise - previous;
        previous = noise;
        Put (mix, start + i, high * float (std::exp (-t * 70.0)) * level, pan, 0.1f);
    }
}

void RenderDrums (Mix* mix)
{
    // One generator with a fixed seed feeds all snares and hats in turn. Adding or moving a hit
    // therefore changes the noise of the later ones, though runs stay identical.
    Random random = MakeRandom (7);
    for (int bar = 4; bar < 32; ++bar) {
        const double b0 = bar * kBeatsPerBar;
        const bool full = (bar >= 11 && bar < 18) || (bar >= 25 && bar < 32);
        const bool half = bar >= 18 && bar < 25;
        if (full) {
            for (int beat = 0; beat < 4; ++beat)
                Kick (mix, b0 + beat, 0.55f);
            Snare (mix, &random, b0 + 1, 0.22f);
            Snare (mix, &random, b0 + 3, 0.22f);
            // A soft extra snare on the last sixteenth of bars 11, 15, 27 and 31.
            if (bar % 4 == 3)
                Snare (mix, &random, b0 + 3.75, 0.12f);
            for (int s = 0; s < 16; ++s)
                Hat (mix, &random, b0 + s * 0.25, s % 2 == 0 ? 0.10f : 0.05f, 0.35f);
        } else if (half) {
            // Half-time feel for the cliff: one snare in the middle of the bar instead of two, and
            // eighth-note hats moved to the left.
            Kick (mix, b0, 0.5f);
            Kick (mix, b0 + 2.5, 0.35f);
            Snare (mix, &random, b0 + 2, 0.2f);
            for (int s = 0; s < 8; ++s)
                Hat (mix, &random, b0 + s * 0.5, 0.07f, -0.3f);
        } else {
            for (int s = 0; s < 8; ++s)
                Hat (mix, &random, b0 + s * 0.5 + 0.5 * (s % 2), 0.04f, 0.3f);
            // A quiet kick half a beat before the next bar, in odd bars only.
            if (bar % 2 == 1)
                Kick (mix, b0 + 3.5, 0.25f);
        }
    }
    // Stands outside the loop because the beat ends with bar 31.
    Kick (mix, 32 * kBeatsPerBar, 0.6f);  // the downbeat of the credits
}

// Plucked arpeggio: Karplus-Strong strings on the chord tones, sixteenths, with a ping-pong echo.
void RenderArpeggio (Mix* mix)
{
    Random random = MakeRandom (11);
    // Degrees for ChordTone. On D minor, with the octave added below, they start 62, 69, 74, 77;
    // the eight steps are played twice per bar.
    const int pattern[8] = {0, 2, 3, 4, 3, 2, 5, 4};
    for (int bar = 11; bar < 32; ++bar) {
        if (bar >= 18 && bar < 25)
            continue;
        const Chord chord = ChordAtBar (bar);
        for (int s = 0; s < 16; ++s) {
            const int midi = ChordTone (chord, pattern[s % 8]) + 12;
            const double f = Hz (midi);
            // The delay line holds one cycle and can only be a whole number of samples: note 62 at
            // 293.7 Hz needs 150.2 and gets 150.
            const size_t period = size_t (std::lround (kSampleRate / f));
            std::vector<float> line (period);
            for (float& v : line)
                v = NextRange (&random, -1.0f, 1.0f);
            const size_t start = SampleAt (bar * kBeatsPerBar + s * 0.25), length = size_t (0.6 * kSampleRate);
            const float level = s % 4 == 0 ? 0.12f : 0.08f;
            for (size_t i = 0; i < length; ++i) {
                const size_t k = i % period;
                const float v = line[k];
                // Each pass averages neighbours and keeps 0.997 of the sum, so treble fades first
                // and the noise settles into a plucked tone.
                line[k] = 0.4985f * (v + line[(k + 1) % period]);
                Put (mix, start + i, v * level, -0.4f, 0.3f);
                // The echo comes 0.375 s later, three sixteenths at this tempo, on the other side
                // at 45 percent of the level.
                Put (mix, start + i + size_t (0.375 * kSampleRate), v * level * 0.45f, 0.6f, 0.3f);
            }
        }
    }
}

// Lead: a sine-and-triangle voice with delayed vibrato singing the melody over the bridge and the
// last chorus (an octave up there).
void RenderLead (Mix* mix)
{
    // Beats count from the start of the pass, so the same phrase can be placed at several bars.
    struct Note {
        double beat, beats;
        int midi;
    };
    static const Note phrase[] = {
        {0, 1.5, 67}, {1.5, 0.5, 70}, {2, 2, 74}, {4, 1, 74}, {5, 1, 72}, {6, 2, 70},       // Gm
        {8, 3, 70},   {11, 1, 69},    {12, 2, 65}, {14, 2, 62},                               // Bb
        {16, 1.5, 62}, {17.5, 0.5, 65}, {18, 2, 69}, {20, 2, 74}, {22, 2, 72},                // Dm
        {24, 3, 73},  {27, 1, 69},    {28, 4, 64},                                            // A
    };
    // Transpositions of −3 and 9 lie twelve semitones apart, so the third pass repeats the opening
    // of the second an octave higher.
    const struct {
        int bar;
        int transpose;
        float level;
    } passes[] = {{18, 0, 0.11f}, {25, -3, 0.09f}, {29, 9, 0.07f}};
    for (const auto& pass : passes)
        for (const Note& note : phrase) {
            const double beat = pass.bar * kBeatsPerBar + note.beat;
            // Cuts the 32-beat phrase to the room each pass has: it plays beats up to 28, 16 and
            // 12 in turn. Only the start is tested, so a note that began in time rings out in
            // full.
            if (beat >= (pass.bar == 25 ? 29 : pass.bar == 29 ? 32 : 25) * kBeatsPerBar)
                continue;
            const double f = Hz (note.midi + pass.transpose);
            // The extra 0.3 s holds the release, which has fallen to about 3 percent by its end.
            const size_t start = SampleAt (beat), length = SampleAt (note.beats) + size_t (0.3 * kSampleRate);
            const double held = note.beats * kBeatSeconds;
            double phase = 0;
            for (size_t i = 0; i < length; ++i) {
                const double t = double (i) / kSampleRate;
                // The vibrato grows over the first 0.4 s to 0.4 percent either way, 5.5 times a
                // second, so short notes stay almost straight.
                const double vibrato = 1.0 + 0.004 * std::min (1.0, t / 0.4) * std::sin (2 * kPi * 5.5 * t);
                phase += f * vibrato / kSampleRate;
                const double p = phase - std::floor (phase);
                // Runs from 1 at the start of a cycle to −1 at its middle, in step with the phase
                // that drives the sine.
                const double triangle = 4.0 * std::fabs (p - 0.5) - 1.0;
                float env = float (std::min (1.0, t / 0.03));
                if (t > held)
                    env *= float (std::exp (-(t - held) * 12.0));
                const float v = float (0.7 * std::sin (2 * kPi * phase) + 0.3 * triangle);
                Put (mix, start + i, v * env * pass.level, 0.15f, 0.45f);
            }
        }
}

// Bells: two-operator FM, a slow motif over the title and the credits and a few over the seabed.
void RenderBells (Mix* mix)
{
    struct Bell {
        double beat;
        int midi;
    };
    // The order of entries does not matter, since Put only adds. The bell at beat 156 starts at 78
    // s and loses its last second to the end of the film.
    static const Bell bells[] = {
        {0, 74},   {3, 81},   {6, 77},   {8, 76},   {11, 74},  {14, 69},  {20, 74},  {23, 81},  {26, 79},
        {28, 77},  {30, 76},  {24, 86},  {40, 74},  {48, 77},  {56, 81},  {64, 76},  {128, 74}, {131, 81},
        {134, 77}, {136, 76}, {139, 74}, {142, 69}, {144, 74}, {147, 72}, {150, 70}, {152, 69}, {156, 74},
    };
    for (const Bell& bell : bells) {
        const double f = Hz (bell.midi);
        const size_t start = SampleAt (bell.beat), length = size_t (3.0 * kSampleRate);
        for (size_t i = 0; i < length; ++i) {
            const double t = double (i) / kSampleRate;
            // The modulation fades faster than the loudness, so a bell starts bright and ends
            // close to a plain sine. The ratio of 3.5 to the carrier gives overtones off the
            // harmonic series.
            const double index = 2.5 * std::exp (-t * 3.0);
            const double v = std::sin (2 * kPi * f * t + index * std::sin (2 * kPi * f * 3.5 * t));
            const float env = float (std::exp (-t * 1.6)) * float (std::min (1.0, t * 400.0));
            // Even notes sound from the left and odd ones from the right.
            Put (mix, start + i, float (v) * env * 0.07f, bell.midi % 2 == 0 ? -0.5f : 0.5f, 0.6f);
        }
    }
}

// A noise swell rising into the tunnel and into the leap.
void RenderRisers (Mix* mix)
{
    Random random = MakeRandom (3);
    // The last bar before the tunnel and before the leap; each swell stops where the full beat
    // comes in.
    for (int bar : {10, 24}) {
        const size_t start = SampleAt (bar * kBeatsPerBar), length = SampleAt (kBeatsPerBar);
        float low = 0;
        for (size_t i = 0; i < length; ++i) {
            const float u = float (i) / float (length);
            // Loudness and filter opening both rise with u squared, so most of the swell falls in
            // the second half of the bar.
            low += (0.02f + 0.3f * u * u) * (NextRange (&random, -1.0f, 1.0f) - low);
            // The pan starts in the centre, is fully right after about 1.2 s and comes back to
            // roughly half right.
            Put (mix, start + i, low * u * u * 0.35f, std::sin (float (i) * 0.00003f), 0.4f);
        }
    }
}

// A Schroeder reverb on the send: four combs, two all-passes, spread to both sides.
void ApplyReverb (Mix* mix)
{
    const size_t n = mix->send.size ();
    // Delay lengths in samples, about 32 to 37 ms; unequal, so that the echoes of the four combs
    // do not fall together.
    const size_t combs[4] = {1557, 1617, 1491, 1422};
    const size_t passes[2] = {225, 556};
    std::vector<float> wet (n, 0.0f);
    for (size_t c = 0; c < 4; ++c) {
        std::vector<float> line (combs[c], 0.0f);
        float damp = 0;
        for (size_t i = 0; i < n; ++i) {
            // The line is a ring: slot k still holds what was written one comb length earlier, so
            // it must be read before it is overwritten.
            const size_t k = i % combs[c];
            const float out = line[k];
            damp += 0.3f * (out - damp);
            // The fed-back part is low-passed and scaled by 0.84, so each round trip is quieter
            // and duller than the last. A factor of 1 or more would stop the tail from dying out.
            line[k] = mix->send[i] + damp * 0.84f;
            wet[i] += out * 0.25f;
        }
    }
    // Runs in place on the summed combs, one stage after the other, and scatters their echoes into
    // a denser tail.
    for (size_t a = 0; a < 2; ++a) {
        std::vector<float> line (passes[a], 0.0f);
        for (size_t i = 0; i < n; ++i) {
            const size_t k = i % passes[a];
            const float delayed = line[k];
            const float in = wet[i];
            line[k] = in + delayed * 0.5f;
            wet[i] = delayed - in * 0.5f;
        }
    }
    constexpr size_t kSpread = 331;
    for (size_t i = 0; i < n; ++i) {
        mix->left[i] += wet[i] * 0.5f;
        // The right side hears the same tail 331 samples (7.5 ms) later, which gives the mono send
        // some width.
        if (i >= kSpread)
            mix->right[i] += wet[i - kSpread] * 0.5f;
    }
}

}  // namespace

std::vector<int16_t> SynthesizeSoundtrack ()
{
    // The conversion has to come first: 80000 × 44100 is over 3.5 billion, too large for a 32-bit
    // int. The result is 3,528,000 frames.
    const size_t frames = size_t (kFilmMs) * kSampleRate / 1000;
    Mix mix;
    mix.left.assign (frames, 0.0f);
    mix.right.assign (frames, 0.0f);
    mix.send.assign (frames, 0.0f);
    RenderPad (&mix);
    RenderBass (&mix);
    RenderDrums (&mix);
    RenderArpeggio (&mix);
    RenderLead (&mix);
    RenderBells (&mix);
    RenderRisers (&mix);
    // Has to come after the last voice: anything added to the send later would get no reverb.
    ApplyReverb (&mix);

    // Soft limiter, a fade over the last two bars, then 16 bits.
    const size_t fade = size_t (2 * kBarMs) * kSampleRate / 1000;
    // Left and right alternate, so the vector holds two values per frame.
    std::vector<int16_t> pcm (frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        // Written as a sum because the sizes are unsigned. The fade takes 176,400 frames, starting
        // 76 s into the film.
        const float gain = i + fade > frames ? float (frames - i) / float (fade) : 1.0f;
        // Quiet signals gain about 1.84, while loud ones bend towards 0.92 however many voices
        // pile up: 0.5 becomes 0.70. The conversion to 16 bits therefore cannot overflow.
        const float l = std::tanh (mix.left[i] * 2.0f) * 0.92f * gain;
        const float r = std::tanh (mix.right[i] * 2.0f) * 0.92f * gain;
        pcm[2 * i] = int16_t (std::lround (l * 32767.0f));
        pcm[2 * i + 1] = int16_t (std::lround (r * 32767.0f));
    }
    return pcm;
}
