// Rules a surface's features must keep for its program text to be valid, checked before building.
#pragma once

#include <cstddef>

#include "shaders/program_features.h"

// What the driver offers the programs.
struct QuarnProgramLimits {
    int textureCoords;                    // interpolated texture coordinate sets
    int textureUnits;                     // texture units a surface may bind and sample
};

// The limits of the current OpenGL context.
QuarnProgramLimits ReadProgramLimits ();

// Whether programs can be written for the features: false with a sentence in fault (naming the
// layer or light at fault) when the text would break its own rules (two caustics layers, two
// height layers, a height layer without a specular level) or go past the driver's limits.
bool CheckProgramFeatures (const QuarnProgramFeatures& features, const QuarnProgramLimits& limits, char* fault,
                           size_t faultSize);

// CheckProgramFeatures against the current context's limits; a fault fails the program builder
// (FailProgram) with a message naming the program's owner (the object and surface) and the fault.
void RequireProgramFeatures (const QuarnProgramFeatures& features);
