// Full-screen passes over the screen copy: the set-up the glow and the blur share, and its undo.
#pragma once

struct QuarnRenderBuffer;

// Pushes the projection and model-view matrices and sets both to the unit square, turns depth
// test and depth writes off, and textures unit 0 with the screen copy.
void BeginScreenPass (const QuarnRenderBuffer* state);

// Undoes BeginScreenPass: texturing off and unbound, depth test and writes back on, matrices
// popped (the model-view stack is current afterwards).
void EndScreenPass ();
