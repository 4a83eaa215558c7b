// The OpenGL error check after each pass of a frame: which pass left an error behind.
#pragma once

// Reads every pending OpenGL error and warns once for each, naming the pass that left it
// ("OpenGL error 0x502 left by the shadow pass"). Returns true when there was one.
bool CheckGLErrors (const char* pass);

// Whether RenderScene checks after each of its passes: on in debug builds, off in release builds,
// where a frame asks the driver nothing.
bool PassErrorChecks ();
void SetPassErrorChecks (bool on);
