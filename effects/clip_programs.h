// The clip passes' programs and the electro path's textures, made once after the clip script is read.
#pragma once

struct QuarnClipState;
struct QuarnError;

// Builds the masked and the plain clip program, and, when a clip of the table asks for the electro
// path, its program, its noise texture and the white mask of electro clips without one. False, with
// the message in *error, when the table asks for the electro path and the driver has no 3D textures;
// the two plain programs are built then.
bool BuildClipPrograms (QuarnClipState* clips, QuarnError* error);
