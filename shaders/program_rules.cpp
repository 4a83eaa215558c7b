// The content rules of the generated programs, checked at load time so content errors read as such.
#include "shaders/program_rules.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>

#include "shaders/program_builder.h"

namespace {
constexpr int kTangentCoordinate = 6;  // texture coordinate aliased by generic attribute 14
}  // namespace

QuarnProgramLimits ReadProgramLimits ()
{
    GLint coords = 0;
    GLint imageUnits = 0;
    GLint units = 0;
    glGetIntegerv (GL_MAX_TEXTURE_COORDS_ARB, &coords);
    glGetIntegerv (GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &imageUnits);
    // The renderer enables texturing on each unit it binds, which only the fixed units allow.
    glGetIntegerv (GL_MAX_TEXTURE_UNITS_ARB, &units);
    return {coords, std::min (imageUnits, units)};
}

bool CheckProgramFeatures (const QuarnProgramFeatures& f, const QuarnProgramLimits& limits, char* fault,
                           size_t faultSize)
{
    if (f.layerCount > kMaxLayers || f.lightCount > kMaxProgramLights) {
        std::snprintf (fault, faultSize, "%d layers and %d lights are more than the programs take (%d, %d)",
                       f.layerCount, f.lightCount, kMaxLayers, kMaxProgramLights);
        return false;
    }
    if (f.normalMapLayer > f.layerCount) {
        std::snprintf (fault, faultSize, "the normal map names layer %d of %d", f.normalMapLayer, f.layerCount);
        return false;
    }
    int caustics = -1;
    int height = -1;
    for (int j = 0; j < f.layerCount; ++j) {
        const uint32_t flags = f.layerFlags[j];
        // Only a layer whose coordinate is the caustics projection declares its parameters.
        if ((flags & CAUSTICS) && !(flags & (UV_MAPPED | REFLECTION))) {
            if (caustics >= 0) {
                std::snprintf (fault, faultSize, "layers %d and %d are both caustics (SPEC) layers; a surface takes one",
                               caustics + 1, j + 1);
                return false;
            }
            caustics = j;
        }
        if (flags & HEIGHT_MAP) {
            if (height >= 0) {
                std::snprintf (fault, faultSize, "layers %d and %d are both height (DIFF) layers; a surface takes one",
                               height + 1, j + 1);
                return false;
            }
            height = j;
        }
    }
    // Generic attributes 14 and 15 (tangent and binormal) are the same inputs as texture
    // coordinates 6 and 7: a program may not read both.
    if (f.normalMapLayer != 0) {
        for (int j = kTangentCoordinate; j < f.layerCount; ++j) {
            if (f.layerFlags[j] & UV_MAPPED) {
                std::snprintf (fault, faultSize,
                               "layer %d is UV mapped, but on a normal-mapped surface the texture coordinates of "
                               "layers %d and %d carry the tangent frame",
                               j + 1, kTangentCoordinate + 1, kTangentCoordinate + 2);
                return false;
            }
        }
    }
    // The parallax offset runs along the view vector, which only specular surfaces have.
    if (height >= 0 && !f.specular) {
        std::snprintf (fault, faultSize,
                       "layer %d is a height (DIFF) layer but the surface has no specular level above 0.001",
                       height + 1);
        return false;
    }

    // Light i's vector is read from coordinate (layers + i); with the shadow map and no caustics
    // projection the shadow coordinate follows the lights'.
    int coords = f.layerCount + f.lightCount;
    if (f.shadows && CausticsProjectionLayer (f) < 0)
        ++coords;
    if (coords > limits.textureCoords) {
        std::snprintf (fault, faultSize,
                       "%d layers and %d lights need %d texture coordinates; this driver interpolates %d",
                       f.layerCount, f.lightCount, coords, limits.textureCoords);
        return false;
    }
    const int units = f.layerCount + (f.shadows ? 1 : 0);
    if (units > limits.textureUnits) {
        std::snprintf (fault, faultSize, "%d layers%s need %d texture units; this driver has %d", f.layerCount,
                       f.shadows ? " and the shadow map" : "", units, limits.textureUnits);
        return false;
    }
    return true;
}

void RequireProgramFeatures (const QuarnProgramFeatures& features)
{
    char fault[256];
    if (!CheckProgramFeatures (features, ReadProgramLimits (), fault, sizeof fault))
        FailProgram ("Cannot write the %s: %s", ProgramOwner (), fault);
}
