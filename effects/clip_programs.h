// The clip passes' programs and the electro path's textures, made once after the clip script is read.
#pragma once

struct QuarnClipState;

// Builds the masked and the plain clip program, and, when a clip of the table asks for the electro
// path, its program, its noise texture and the white mask of electro clips without one.
void BuildClipPrograms (QuarnClipState* clips);
