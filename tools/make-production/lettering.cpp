// The 5 × 7 type and its rendering into coverage masks.
#include "tools/make-production/lettering.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns a line of text into a grid of coverage values: each character is looked up in a constant
// pattern table, and a soft square is stamped for every inked font pixel. LetterCoverage drives
// the work, with FindGlyph supplying the pattern and Inked testing its pixels. The stamps are
// merged into one canvas by maximum, and that canvas is the result. The canvas is local to the
// call, so calls share no changing state.
struct Glyph {
    char letter;
    // Top row first, five characters per row. Inked indexes columns 0 to 4 without looking for the
    // terminator, so a shorter row in a new entry would be read past its end.
    const char* rows[7];
};

// '#' marks an inked font pixel.
const Glyph kGlyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ### "}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'J', {"  ###", "    #", "    #", "    #", "    #", "#   #", " ### "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", "  ## ", "  ## "}},
    {',', {"     ", "     ", "     ", "     ", "  ## ", "   # ", "  #  "}},
    {'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
    {':', {"     ", "  ## ", "  ## ", "     ", "  ## ", "  ## ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    {'&', {" ##  ", "#  # ", "#  # ", " ##  ", "# # #", "#  # ", " ## #"}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
};

// Linear search with an exact match, so 'A' is found and 'a' is not. The space has no entry either
// and gives null like an unknown character.
const Glyph* FindGlyph (char letter)
{
    for (const Glyph& glyph : kGlyphs)
        if (glyph.letter == letter)
            return &glyph;
    return nullptr;
}

// The null and range tests come before the string lookup, so a missing glyph or a position off the
// 5 × 7 grid counts as blank instead of being dereferenced.
bool Inked (const Glyph* glyph, int column, int row)
{
    return glyph != nullptr && column >= 0 && column < 5 && row >= 0 && row < 7 && glyph->rows[row][column] == '#';
}

}  // namespace

std::vector<float> LetterCoverage (const std::string& text, int width, int height, float cellSize)
{
    // Starts fully blank, which is also the result for an empty text. The sizes are converted to
    // unsigned, so neither may be negative.
    std::vector<float> coverage (size_t (width) * size_t (height), 0.0f);
    const int advance = 6;  // font pixels per letter, one of them spacing
    // The spacing after the last letter is left out so that it does not pull the text off centre:
    // two letters at cell size 4 take (2 × 6 − 1) × 4 = 44 pixels.
    const float textWidth = (float (text.size ()) * advance - 1) * cellSize;
    // Those 44 pixels on a canvas 100 wide start at 28. Text wider than the canvas gives a
    // negative start and loses both ends to the clipping below.
    const float left = (float (width) - textWidth) * 0.5f, top = (float (height) - 7 * cellSize) * 0.5f;
    // Each inked font pixel is a rounded square a little larger than its cell, so that neighbouring
    // inked pixels join into strokes with soft corners.
    const float corner = cellSize * 0.22f, reach = cellSize * 0.62f;
    for (size_t i = 0; i < text.size (); ++i) {
        const Glyph* glyph = FindGlyph (text[i]);
        // Skipping draws nothing but keeps the gap, because positions come from the index i and
        // not from a running pen.
        if (glyph == nullptr)
            continue;
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column) {
                if (!Inked (glyph, column, row))
                    continue;
                const float cx = left + (float (i) * advance + float (column) + 0.5f) * cellSize;
                const float cy = top + (float (row) + 0.5f) * cellSize;
                // Only a box of one cell around the centre is visited, clipped to the canvas. For
                // a font pixel wholly outside, the start passes the end and the loops do nothing.
                const int x0 = std::max (0, int (cx - cellSize)), x1 = std::min (width - 1, int (cx + cellSize) + 1);
                const int y0 = std::max (0, int (cy - cellSize)), y1 = std::min (height - 1, int (cy + cellSize) + 1);
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        // Half the side of the square's flat core, 0.4 of a cell; the corner
                        // radius around it brings the total back to reach.
                        const float half = reach - corner;
                        const float dx = std::max (0.0f, std::fabs (float (x) + 0.5f - cx) - half);
                        const float dy = std::max (0.0f, std::fabs (float (y) + 0.5f - cy) - half);
                        // Distance from the core turned into coverage, with a ramp one pixel wide
                        // centred on the outline. At cell size 10 the outline lies 6.2 from the
                        // centre: a pixel centre there gets 0.5, one at 6.5 gets 0.2, one at 5.5
                        // is full.
                        const float c = std::clamp (corner + 0.5f - std::sqrt (dx * dx + dy * dy), 0.0f, 1.0f);
                        float& cell = coverage[size_t (y) * size_t (width) + size_t (x)];
                        // Neighbouring squares overlap, since each reaches 0.62 of a cell. The
                        // maximum keeps the joint at 1 or below, where a sum would exceed it and
                        // brighten the seams.
                        cell = std::max (cell, c);
                    }
            }
    }
    return coverage;
}
