// "Demo/glow_h.fp" and "Demo/glow_v.fp": the glow pass's two programs in the NV fragment dialect,
// for drivers that take it. They do what the engine's built-in ARB glow programs do: the first
// blurs the frame's alpha along x with a 13-tap kernel and writes (0, 0, 0, blurred alpha); the
// second blurs that along y, adds the glow colour times the blurred alpha to the picture and
// applies the colour matrix rows t1, t2, t3.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "tools/make-production/production.h"

namespace {

// Centre weight, then the weights of the first to sixth tap on each side (they add up to 1.12).
constexpr float kCentre = 0.22f;
constexpr float kSide[6] = {0.17f, 0.12f, 0.08f, 0.05f, 0.02f, 0.01f};

std::string Format (const char* format, ...) __attribute__ ((format (printf, 1, 2)));
std::string Format (const char* format, ...)
{
    char text[128];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (text, sizeof text, format, arguments);
    va_end (arguments);
    return text;
}

// The kernel's constants: offsets step × 1 … 6 on each side along the axis, weights in alpha.
std::string KernelDefinitions (bool vertical, float step)
{
    std::string text;
    text += Format ("DEFINE gg  = {0, 0, 0, %.2f};\n", double (kCentre));
    for (int k = 0; k < 6; ++k)
        text += Format ("DEFINE g%02d = {0, 0, 0, %.2f};\n", k, double (kSide[k]));
    for (int n = 0; n < 12; ++n) {
        const double offset = (n < 6 ? 1 : -1) * double (step) * (n % 6 + 1);
        text += vertical ? Format ("DEFINE off%02d = {0.0, %.3f, 0, 0};\n", n, offset)
                         : Format ("DEFINE off%02d = {%.3f, 0.0, 0, 0};\n", n, offset);
    }
    return text;
}

// The blur of texture 0 around f[TEX0] into R0.
std::string AlphaBlur ()
{
    std::string text = "TEX R0, f[TEX0], TEX0, 2D;\nMULR R0, R0, gg;\n";
    for (int n = 0; n < 12; ++n)
        text += Format ("ADDR R%d, off%02d, f[TEX0];\n", n + 1, n);
    for (int n = 0; n < 12; ++n)
        text += Format ("TEX R%d, R%d, TEX0, 2D;\n", n + 13, n + 1);
    for (int n = 0; n < 12; ++n)
        text += Format ("MADR\tR0, R%d, g%02d, R0;\n", n + 13, n % 6);
    return text;
}

}  // namespace

void AddGlowPrograms (Production* production)
{
    std::string first = "!!FP1.0\n" + KernelDefinitions (false, 0.001f) + AlphaBlur ();
    first += "MOVR o[COLR], R0;\nEND\n";
    AddText (production, "Demo/glow_h.fp", first);

    std::string second = "!!FP1.0\nDECLARE glow_color;\nDECLARE t1;\nDECLARE t2;\nDECLARE t3;\n";
    second += KernelDefinitions (true, 0.004f);
    second += "TEX R26, f[TEX0], TEX0, 2D;\n";
    second += AlphaBlur ();
    second += "MADR_SAT R26, glow_color, R0.w, R26;\n"
              "MOVR R26.w, 1;\n"
              "DP4R R0.x, R26, t1;\nDP4R R0.y, R26, t2;\nDP4R R0.z, R26, t3;\n"
              "MOVR o[COLR], R0;\nEND\n";
    AddText (production, "Demo/glow_v.fp", second);
}
