// Lettering for the titles, credits and the title plate: a 5 × 7 pixel type, drawn large and soft.
#pragma once

#include <string>
#include <vector>

// Coverage (0 … 1) of a line of text on a width × height canvas, top row first: the text is
// centred, letters cellSize canvas pixels per font pixel, with rounded, anti-aliased strokes.
// Letters outside A–Z, 0–9 and " .,-:!'&/" are drawn as blanks.
std::vector<float> LetterCoverage (const std::string& text, int width, int height, float cellSize);
