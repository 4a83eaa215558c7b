// Fragment program text in both dialects: layer roles, lighting, maps, shadow, glow into alpha, fog.
#include "shaders/fragment_program.h"

#include "assets/scene.h"
#include "shaders/object_data.h"
#include "shaders/program_builder.h"
#include "shaders/program_rules.h"
#include "shaders/program_slots.h"
#include "shaders/surface_features.h"

namespace {

constexpr uint32_t kNotColour = NORMAL_MAP | SPECULAR_MAP | GLOSS_MAP | HEIGHT_MAP;
constexpr uint32_t kAlphaRoles = TRANSPARENCY | TRANSLUCENCY | LUMINOSITY;

// The depth-packing program's colour read back as one distance: the weights of its four channels
// and the bias added to the sum.
constexpr const char* kPackedDepthWeights = "{1.0,0.00392156,0.0000153787,0.00000006031}";
constexpr const char* kPackedDepthBias = "0.00692156";
// The map holds the height of the topmost surface at each texel's centre, and the lookup blends
// four of them: on a slope the point looked up lies up to a texel and a half from the texel centres
// it reads, so the stored distance may lie below the surface's own by the slope times that reach.
// The slope is the tangent of the normal's tilt, tan = sqrt (1 / ny^2 - 1), its upward part ny kept
// at least kShadowLeastRise; the renderer gives the reach in distance units (env[4].z, "shadow4" z).
constexpr const char* kShadowLeastRiseSquared = "0.0025";  // ny at least 0.05: slopes up to 20
// A face turned down, away from the light straight above, is in its own shadow: the light falls off
// as the normal sinks by the first 1/8, so that a smooth body's lit top meets its shaded underside
// just below the line where its normal turns level, whatever the map's texels. Level faces, walls,
// keep all their light.
constexpr const char* kShadowFacingGain = "8";

bool IsColourLayer (uint32_t flags)
{
    return (flags & kNotColour) == 0;
}

bool IsAlphaLayer (uint32_t flags)
{
    return IsColourLayer (flags) && (flags & kAlphaRoles) != 0;
}

bool IsGlossLayer (uint32_t flags)
{
    return (flags & GLOSS_MAP) != 0;
}

bool IsSpecularMapLayer (uint32_t flags)
{
    return (flags & SPECULAR_MAP) != 0;
}

bool AnyLayer (const QuarnProgramFeatures& f, uint32_t mask)
{
    for (int j = 0; j < f.layerCount; ++j)
        if (f.layerFlags[j] & mask)
            return true;
    return false;
}

// Fog is left out of the graded shadow style.
bool Fogged (const QuarnProgramFeatures& f)
{
    return f.fog && f.shadowStyle != 2;
}

// With the shadow map, a caustics coordinate carries the shadow distance in z: sample with z 0.
bool SampledFlat (const QuarnProgramFeatures& f, uint32_t flags)
{
    return (flags & CAUSTICS) && f.shadows;
}

// The blend operation of the layer passes: a multiplied layer sets the first text, an additive
// one the second, any other layer keeps what the layers before it set, and the value carries on
// from pass to pass. Before any layer has set it, layers multiply.
struct BlendOperation {
    const char* multiply;
    const char* add;
    const char* current;

    const char* Update (uint32_t flags)
    {
        if (flags & MULTIPLY_BLEND)
            current = multiply;
        else if (flags & ADD_BLEND)
            current = add;
        return current;
    }
};

// One pass over the layers: every layer updates the blend operation, whether or not the pass
// uses it; step (j, operation) runs for the layers picks accepts. Returns how many it accepted.
template <typename Step>
int ForEachLayer (const QuarnProgramFeatures& f, BlendOperation& op, bool (*picks) (uint32_t), Step step)
{
    int count = 0;
    for (int j = 0; j < f.layerCount; ++j) {
        const char* operation = op.Update (f.layerFlags[j]);
        if (!picks (f.layerFlags[j]))
            continue;
        step (j, operation);
        ++count;
    }
    return count;
}

// ---- ARB dialect -------------------------------------------------------------------------------

// The height sample h becomes the parallax offset scale 0.06 h - 0.03.
void AppendArbHeight (const QuarnProgramFeatures& f)
{
    for (int j = 0; j < f.layerCount; ++j) {
        if (f.layerFlags[j] & HEIGHT_MAP) {
            AppendProgramText ("TEMP height;\n");
            AppendProgramFormat ("TEX height, fragment.texcoord[%d],texture[%d],2D;\n", j, j);
            AppendProgramText ("MAD height,height,0.06,-0.03;");
        }
    }
}

void AppendArbViewVector ()
{
    AppendProgramText ("TEMP viewVector,halfWay;\nMAD viewVector,fragment.color.secondary,two,m_one;\n"
                       "DP3 viewVector.w,viewVector,viewVector;\nRSQ viewVector.w,viewVector.w;\n"
                       "MUL viewVector.xyz, viewVector,viewVector.w;\n");
}

// A height picture on the normal-map layer bends the tangent-space normal by its slopes, read a
// step of kBumpStep texture units (a texel of a 256-texel picture) along u and along v: the
// normal leans by atan (kBumpGain x the height's change over the step), 14 degrees for a height
// rising by one over the whole picture, 86 for one rising by one within a texel.
constexpr const char* kBumpStep = "0.00390625";
constexpr const char* kBumpGain = "64";

// The unit normal: from the normal map (offset by the parallax with a height layer), or bent by a
// bump picture's slopes, else the packed vertex normal.
void AppendArbNormal (const QuarnProgramFeatures& f, bool height)
{
    if (f.normalMapLayer != 0) {
        const int n = f.normalMapLayer - 1;
        if (height)
            AppendProgramFormat ("TEMP normal;\nMAD normal,height,viewVector,fragment.texcoord[%d];\n", n);
        else
            AppendProgramFormat ("TEMP normal;\nMOV normal,fragment.texcoord[%d];\n", n);
        AppendProgramFormat ("TEX texel,normal,texture[%d],2D;\n", n);
        if (f.layerFlags[n] & BUMP_HEIGHT) {
            AppendProgramFormat ("TEMP bump;\nADD bump,normal,{%s,0,0,0};\nTEX bump,bump,texture[%d],2D;\n", kBumpStep, n);
            AppendProgramFormat ("ADD light,normal,{0,%s,0,0};\nTEX light,light,texture[%d],2D;\n", kBumpStep, n);
            AppendProgramText ("SUB texel.y,light.x,texel.x;\nSUB texel.x,bump.x,texel.x;\n");
            AppendProgramFormat ("MUL texel.xy,texel,%s;\nMOV texel.z,1;\n", kBumpGain);
        } else {
            AppendProgramText ("MAD texel,texel,two,m_one;\n");
        }
        AppendProgramText ("DP3 normal.a, texel, texel;\nRSQ normal.a, normal.a;\nMUL normal.rgb, texel, normal.a;\n");
    } else {
        AppendProgramText ("TEMP normal;\n");
        AppendProgramText ("MAD normal,fragment.color.primary,two,m_one;\n");
        AppendProgramText ("DP3 normal.a, normal, normal;\nRSQ normal.a, normal.a;\nMUL normal.rgb, normal, normal.a;\n");
    }
}

// The specular exponent: the gloss layers blended together and scaled, else the material's.
void AppendArbGloss (const QuarnProgramFeatures& f, BlendOperation& op)
{
    AppendProgramText ("MOV glos,1;\n");
    const int found = ForEachLayer (f, op, IsGlossLayer, [] (int j, const char* operation) {
        AppendProgramFormat ("TEMP glos%d;\n", j);
        AppendProgramFormat ("TEX glos%d, fragment.texcoord[%d],texture[%d],2D;\n", j, j, j);
        AppendProgramFormat ("%s glos,glos,glos%d;\n", operation, j);
    });
    AppendProgramText (found > 0 ? "MUL glos,glos,256;\n" : "MOV glos,state.material.shininess.x;\n");
}

// Diffuse (unless radiance transfer gives it) and specular light, summed over the lights.
void AppendArbLights (const QuarnProgramFeatures& f)
{
    for (int i = 0; i < f.lightCount; ++i) {
        AppendProgramFormat ("MOV light_vector,fragment.texcoord[%d];\n", LightCoordinate (f.layerCount, i));
        AppendProgramText ("DP3 light.a, light_vector,light_vector;\nRSQ light.a, light.a;\nMUL light.rgb, light_vector, light.a;\n");
        // Each light's cosine is clamped to [0, 1]: a light behind the surface adds nothing,
        // instead of taking away what the lights before it gave. The specular cosine below is
        // clamped the same way.
        if (!f.radianceTransfer) {
            if (i == 0)
                AppendProgramFormat ("DP3_SAT texel, normal, light;\nMUL color, texel,state.lightprod[%d].diffuse;\n", i);
            else
                AppendProgramFormat ("DP3_SAT texel, normal, light;\nMAD_SAT color, texel,state.lightprod[%d].diffuse, color;\n", i);
        }
        if (f.specular) {
            AppendProgramText ("ADD halfWay,viewVector,light;\nDP3 halfWay.w, halfWay,halfWay;\n"
                               "RSQ halfWay.w, halfWay.w;\nMUL halfWay.xyz, halfWay, halfWay.w;\n");
            AppendProgramText ("DP3_SAT texel,halfWay,normal;\n");
            AppendProgramText ("LG2 light.w,texel.x;\nMUL light.w,light.w,glos.x;\nEX2 texel,light.w;\n");
            if (i == 0)
                AppendProgramFormat ("MUL secondary_color, texel,state.lightprod[%d].specular;\n", i);
            else
                AppendProgramFormat ("MAD_SAT secondary_color, texel,state.lightprod[%d].specular, secondary_color;\n", i);
        }
    }
}

void AppendArbSpecularMaps (const QuarnProgramFeatures& f, BlendOperation& op)
{
    ForEachLayer (f, op, IsSpecularMapLayer, [] (int j, const char* operation) {
        AppendProgramFormat ("TEMP spec%d;\n", j);
        AppendProgramFormat ("TEX spec%d, fragment.texcoord[%d],texture[%d],2D;\n", j, j, j);
        AppendProgramFormat ("%s secondary_color.rgb,secondary_color,spec%d;\n", operation, j);
    });
}

// Every colour layer's coordinate offset along the view vector by the height.
void AppendArbParallaxCoordinates (const QuarnProgramFeatures& f, BlendOperation& op)
{
    ForEachLayer (f, op, IsColourLayer, [&f] (int j, const char*) {
        AppendProgramFormat ("TEMP tex_coord%d;\n", j);
        AppendProgramFormat ("MAD tex_coord%d,height,viewVector,fragment.texcoord[%d];\n", j, j);
        if (SampledFlat (f, f.layerFlags[j]))
            AppendProgramFormat ("SWZ tex_coord%d,tex_coord%d,x,y,0,1;\n", j, j);
    });
}

// Each colour layer blended into the colour, or an alpha layer's red into alpha.
void AppendArbColourLayers (const QuarnProgramFeatures& f, BlendOperation& op, bool height)
{
    ForEachLayer (f, op, IsColourLayer, [&f, height] (int j, const char* operation) {
        AppendProgramFormat ("TEMP texel%d;\n", j);
        if (height) {
            AppendProgramFormat ("TEX texel%d, tex_coord%d,texture[%d],2D;\n", j, j, j);
        } else if (SampledFlat (f, f.layerFlags[j])) {
            AppendProgramFormat ("SWZ texel%d,fragment.texcoord[%d],x,y,0,1;\n", j, j);
            AppendProgramFormat ("TEX texel%d, texel%d,texture[%d],2D;\n", j, j, j);
        } else {
            AppendProgramFormat ("TEX texel%d, fragment.texcoord[%d],texture[%d],2D;\n", j, j, j);
        }
        if (IsAlphaLayer (f.layerFlags[j]))
            AppendProgramFormat ("MOV color.a,texel%d.r;\n", j);
        else if (f.layerFlags[j] & REFLECTION_MIX)
            AppendProgramFormat ("LRP color.rgb,%.6f,texel%d,color;\n",
                                 double ((f.layerFlags[j] >> kMixAmountShift) & 0xFF) / 255.0, j);
        else
            AppendProgramFormat ("%s color.rgb,color,texel%d;\n", operation, j);
    });
}

// The stored depth is the packed colour read back with its weights plus the bias; the fragment's
// own distance is the coordinate's z clamped to [0, 1].
void AppendArbShadow (const QuarnProgramFeatures& f)
{
    AppendProgramFormat ("TEMP temp_shadow;\nMOV light,fragment.texcoord[%d];", ShadowCoordinate (f));
    AppendProgramFormat ("MAD temp_shadow,light,program.env[%d],program.env[%d];\n", kFragmentEnvShadowScale,
                         kFragmentEnvShadowOffset);
    AppendProgramFormat ("TEMP shadow;TEX shadow,temp_shadow,texture[%d],2D;\n", ShadowMapUnit (f.layerCount));
    AppendProgramFormat ("PARAM divider=%s;\n", kPackedDepthWeights);
    AppendProgramText ("DP4 shadow.x,shadow,divider;\n");
    AppendProgramFormat ("ADD shadow.x,shadow.x,%s;\n", kPackedDepthBias);
    AppendProgramFormat ("MUL shadow.z,light.w,light.w;\nMAX shadow.z,shadow.z,%s;\nRCP shadow.z,shadow.z;\n",
                         kShadowLeastRiseSquared);
    AppendProgramText ("SUB shadow.z,shadow.z,1;\nMAX shadow.z,shadow.z,0.000001;\n");
    AppendProgramText ("RSQ shadow.w,shadow.z;\nMUL shadow.z,shadow.z,shadow.w;\n");
    AppendProgramFormat ("MAD shadow.x,shadow.z,program.env[%d].z,shadow.x;\n", kFragmentEnvShadowOffset);
    AppendProgramFormat ("MAD_SAT shadow.w,light.w,%s,1;\n", kShadowFacingGain);
    AppendProgramText ("MOV_SAT light.z,light.z;\n");
    AppendProgramText ("SGE shadow.y,shadow.x,light.z;\n");
    if (f.shadowStyle == 2) {
        AppendProgramText ("SUB_SAT shadow.y,light.z,shadow.x;\n");
        AppendProgramText ("SUB shadow.x,1,shadow.x;\n");
        AppendProgramText ("MUL_SAT shadow.x,shadow.x,shadow.y;\n");
        AppendProgramFormat ("MUL_SAT shadow.x,shadow.x,program.env[%d].x;\n", kFragmentEnvShadowShade);
        AppendProgramText ("SUB shadow.y,1,shadow.x;\n");
    }
    AppendProgramText ("MIN shadow.y,shadow.y,shadow.w;\n");
    AppendProgramFormat ("ADD_SAT shadow.x,shadow.y,program.env[%d].y;\n", kFragmentEnvShadowShade);
    AppendProgramText ("MUL color.rgb,color,shadow.x;\n");
}

// Alpha carries (max + min of the colour) x glow value for the glow pass.
void AppendArbGlow (const QuarnProgramFeatures& f)
{
    AppendProgramText ("MAX texel.r,color.r,color.g;MAX texel.r,texel.r,color.b;\n");
    AppendProgramText ("MIN texel.g,color.r,color.g;MIN texel.g,texel.g,color.b;\n");
    AppendProgramFormat ("ADD texel.b,texel.r,texel.g;MUL texel.b,texel.b,program.local[%d].r;\n", kFragmentLocalGlow);
    AppendProgramText (AnyLayer (f, LUMINOSITY) ? "ADD color.a,color.a,texel.b;\n" : "MOV color.a,texel.b;\n");
}

void AppendArbFog ()
{
    AppendProgramText ("TEMP factor;\nPARAM one={1.0,1.0,1.0,0.25};\n");
    AppendProgramText ("EX2 factor,fragment.fogcoord.x;\n");
    AppendProgramText ("SUB_SAT texel,one,factor;\nMUL texel,texel,state.fog.color;\n");
    AppendProgramText ("MAD color.rgb,color,factor,texel;\n");
}

void AppendArbBody (const QuarnProgramFeatures& f)
{
    const bool height = AnyLayer (f, HEIGHT_MAP);
    BlendOperation op {"MUL", "ADD", "MUL"};

    AppendProgramText ("TEMP color,glos,secondary_color,texel,light,light_vector;\n");
    AppendProgramText ("PARAM two=2;\nPARAM m_one=-1;\n");
    AppendArbHeight (f);
    if (f.specular)
        AppendArbViewVector ();
    AppendArbNormal (f, height);
    if (f.specular)
        AppendArbGloss (f, op);
    // A radiance-transfer surface takes its diffuse light from the vertex colour.
    if (!f.radianceTransfer || f.specular)
        AppendArbLights (f);
    if (f.radianceTransfer)
        AppendProgramText ("MUL color,fragment.color.primary,state.material.diffuse;\n");
    // The ambient light, times the surface's diffuse colour, under the lights' (none: alone).
    if (f.ambient && f.lightCount == 0 && !f.radianceTransfer)
        AppendProgramFormat ("MUL color,program.env[%d],state.material.diffuse;\n", kFragmentEnvAmbient);
    else if (f.ambient)
        AppendProgramFormat ("MAD_SAT color,program.env[%d],state.material.diffuse,color;\n", kFragmentEnvAmbient);
    AppendProgramText ("SUB secondary_color.a,secondary_color.a,secondary_color.a;\n");
    if (f.specular)
        AppendArbSpecularMaps (f, op);
    AppendProgramText ("SUB color.a,color.a,color.a;\n");
    if (height)
        AppendArbParallaxCoordinates (f, op);
    AppendArbColourLayers (f, op, height);
    if (f.specular)
        AppendProgramText ("ADD color.rgb, color,secondary_color;\n");
    if (f.shadows)
        AppendArbShadow (f);
    if (f.glow)
        AppendArbGlow (f);
    if (Fogged (f))
        AppendArbFog ();
    AppendProgramText ("MOV result.color,color;\n");
}

// ---- NV dialect --------------------------------------------------------------------------------
// Registers: H0 height or shadow work, H1 view vector, H2 normal, H3 scratch, H4 gloss exponent,
// H5 light vector, H6 colour, H7 half-way vector, H8 specular colour. This dialect always lights
// per pixel and declares no temporaries.

void AppendNvHeight (const QuarnProgramFeatures& f)
{
    for (int j = 0; j < f.layerCount; ++j) {
        if (f.layerFlags[j] & HEIGHT_MAP) {
            AppendProgramFormat ("TEX H0,f[TEX%d],TEX%d,2D;\n", j, j);
            AppendProgramText ("MADH H0,H0,0.06,-0.03;");
        }
    }
}

void AppendNvNormal (const QuarnProgramFeatures& f, bool height)
{
    if (f.normalMapLayer != 0) {
        const int n = f.normalMapLayer - 1;
        AppendProgramFormat (height ? "MADH H2,H0,H1,f[TEX%d];\n" : "MOVH H2,f[TEX%d];\n", n);
        AppendProgramFormat ("TEX H3,H2,TEX%d,2D;\n", n);
        AppendProgramText ("MADH H3,H3,two,m_one;\n");
        AppendProgramText ("DP3H H2.w, H3, H3;\nRSQH H2.w, H2.w;\nMULH H2, H3, H2.w;\n");
    } else {
        AppendProgramText ("MADH H2,f[COL0],two,m_one;\n");
        AppendProgramText ("DP3H H2.w, H2, H2;\nRSQH H2.w, H2.w;\nMULH H2, H2, H2.w;\n");
    }
}

void AppendNvGloss (const QuarnProgramFeatures& f, BlendOperation& op)
{
    AppendProgramText ("MOVH H4,1;\n");
    const int found = ForEachLayer (f, op, IsGlossLayer, [] (int j, const char* operation) {
        AppendProgramFormat ("TEX H3, f[TEX%d],TEX%d,2D;\n", j, j);
        AppendProgramFormat ("%s H4,H4,H3;\n", operation);
    });
    if (found > 0)
        AppendProgramText ("MULH H4,H4,256;\n");
    else
        AppendProgramFormat ("MOVH H4,%s.x;\n", kNamedShininess);
}

// Light i's products are the named parameters 'a' + i (diffuse) and 'A' + i (specular).
void AppendNvLights (const QuarnProgramFeatures& f)
{
    for (int i = 0; i < f.lightCount; ++i) {
        const char diffuse = static_cast<char> (kNamedFirstDiffuse + i);
        const char specular = static_cast<char> (kNamedFirstSpecular + i);
        AppendProgramFormat ("MOVH H5,f[TEX%d];\nDECLARE %c;", LightCoordinate (f.layerCount, i), diffuse);
        AppendProgramText ("DP3H H5.w,H5,H5;\nRSQH H5.w, H5.w;\nMULH H5.xyz, H5, H5.w;\n");
        // Clamped per light, as on the ARB path.
        if (i == 0)
            AppendProgramFormat ("DP3H_SAT H3, H2, H5;\nMULH H6,H3,%c;\n", diffuse);
        else
            AppendProgramFormat ("DP3H_SAT H3, H2, H5;\nMADH_SAT H6,H3,%c,H6;\n", diffuse);
        if (f.specular) {
            AppendProgramFormat ("DECLARE %c;", specular);
            AppendProgramText ("ADDH H7,H1,H5;\nDP3H H7.w,H7,H7;\nRSQH H7.w,H7.w;\nMULH H7.xyz,H7,H7.w;\n");
            AppendProgramText ("DP3H_SAT H3.x,H7,H2;\n");
            AppendProgramText ("LG2H H5.w,H3.x;\nMULH H5.w,H5.w,H4.x;\nEX2H H3,H5.w;\n");
            if (i == 0)
                AppendProgramFormat ("MULH H8,H3,%c;\n", specular);
            else
                AppendProgramFormat ("MADH_SAT H8,H3,%c,H8;\n", specular);
        }
    }
}

void AppendNvSpecularMaps (const QuarnProgramFeatures& f, BlendOperation& op)
{
    ForEachLayer (f, op, IsSpecularMapLayer, [] (int j, const char* operation) {
        AppendProgramFormat ("TEX H3, f[TEX%d],TEX%d,2D;\n", j, j);
        AppendProgramFormat ("%s H8.xyz,H8,H3;\n", operation);
    });
}

void AppendNvColourLayers (const QuarnProgramFeatures& f, BlendOperation& op, bool height)
{
    ForEachLayer (f, op, IsColourLayer, [&f, height] (int j, const char* operation) {
        AppendProgramFormat (height ? "MADH H3,H0,H1,f[TEX%d];\n" : "MOVH H3,f[TEX%d];\n", j);
        if (SampledFlat (f, f.layerFlags[j])) {
            AppendProgramText ("MOVH H3.z,0;\n");
            AppendProgramText ("MOVH H3.w,1;\n");
        }
        AppendProgramFormat ("TEX H3, H3,TEX%d,2D;\n", j);
        if (IsAlphaLayer (f.layerFlags[j]))
            AppendProgramText ("MOVH H6.w,H3.x;\n");
        else
            AppendProgramFormat ("%s H6.xyz,H6,H3;\n", operation);
    });
}

void AppendNvShadow (const QuarnProgramFeatures& f)
{
    AppendProgramFormat ("MOVH H5,f[TEX%d];\n", ShadowCoordinate (f));
    AppendProgramFormat ("DECLARE %s;\nDECLARE %s;\nDECLARE %s;\nMULH H0,H5,%s;\nADDH H0,H0,%s;\n", kNamedShadowOffset,
                         kNamedShadowScale, kNamedShadowShade, kNamedShadowScale, kNamedShadowOffset);
    AppendProgramFormat ("TEX H0,H0,TEX%d,2D;\n", ShadowMapUnit (f.layerCount));
    AppendProgramFormat ("DEFINE divider=%s;\n", kPackedDepthWeights);
    AppendProgramText ("DP4H H0.x,H0,divider;\n");
    AppendProgramFormat ("ADDH H0.x,H0.x,%s;\n", kPackedDepthBias);
    AppendProgramFormat ("MULH H0.z,H5.w,H5.w;\nMAXH H0.z,H0.z,%s;\nRCPH H0.z,H0.z;\n", kShadowLeastRiseSquared);
    AppendProgramText ("SUBH H0.z,H0.z,1;\nMAXH H0.z,H0.z,0.000001;\n");
    AppendProgramText ("RSQH H0.w,H0.z;\nMULH H0.z,H0.z,H0.w;\n");
    AppendProgramFormat ("MADH H0.x,H0.z,%s.z,H0.x;\n", kNamedShadowOffset);
    AppendProgramFormat ("MADH_SAT H0.w,H5.w,%s,1;\n", kShadowFacingGain);
    AppendProgramText ("MOVH_SAT H5.z,H5.z;\n");
    AppendProgramText ("SGEH H0.y,H0.x,H5.z;\n");
    if (f.shadowStyle == 2) {
        AppendProgramText ("SUBH_SAT H0.y,H5.z,H0.x;\n");
        AppendProgramText ("SUBH H0.x,1,H0.x;\n");
        AppendProgramText ("MULH_SAT H0.x,H0.x,H0.y;\n");
        AppendProgramFormat ("MULH_SAT H0.x,H0.x,%s.x;\n", kNamedShadowShade);
        AppendProgramText ("SUBH H0.y,1,H0.x;\n");
    }
    AppendProgramText ("MINH H0.y,H0.y,H0.w;\n");
    AppendProgramFormat ("ADDH_SAT H0.x,H0.y,%s.y;\n", kNamedShadowShade);
    AppendProgramText ("MULH H6.xyz,H6,H0.x;\n");
}

void AppendNvGlow (const QuarnProgramFeatures& f)
{
    AppendProgramFormat ("DECLARE %s;\nMAXH H3.x,H6.x,H6.y;\nMAXH H3.x,H3.x,H6.z;\n", kNamedGlow);
    AppendProgramText ("MINH H3.y,H6.x,H6.y;\nMINH H3.y,H3.y,H6.z;\n");
    AppendProgramFormat ("ADDH H3.z,H3.x,H3.y;\nMULH H3.z,H3.z,%s.x;\n", kNamedGlow);
    AppendProgramText (AnyLayer (f, LUMINOSITY) ? "ADDH H6.w,H6.w,H3.z;\n" : "MOV H6.w,H3.z;\n");
}

void AppendNvFog ()
{
    AppendProgramFormat ("DECLARE %s;\nDEFINE one={1.0,1.0,1.0,0.25};\n", kNamedFogColour);
    AppendProgramText ("EX2H H0.x,f[FOGC].x;\n");
    AppendProgramFormat ("SUBH_SAT H3,one,H0.x;\nMULH H3,H3,%s;\n", kNamedFogColour);
    AppendProgramText ("MADH H6.xyz,H6,H0.x,H3;\n");
}

void AppendNvBody (const QuarnProgramFeatures& f)
{
    const bool height = AnyLayer (f, HEIGHT_MAP);
    BlendOperation op {"MULH", "ADDH", "MULH"};

    AppendProgramFormat ("DEFINE two=2;\nDEFINE m_one=-1;\nDECLARE %s;\n", kNamedShininess);
    AppendNvHeight (f);
    if (f.specular)
        AppendProgramText ("MADH H1,f[COL1],two,m_one;\nDP3H H1.w,H1,H1;\nRSQH H1.w,H1.w;\nMULH H1.xyz, H1,H1.w;\n");
    AppendNvNormal (f, height);
    if (f.specular)
        AppendNvGloss (f, op);
    AppendNvLights (f);
    AppendProgramFormat ("MOVH H8.w,%s.y;\n", kNamedShininess);
    if (f.specular)
        AppendNvSpecularMaps (f, op);
    AppendProgramFormat ("MOVH H6.w,%s.y;\n", kNamedShininess);
    AppendNvColourLayers (f, op, height);
    if (f.specular)
        AppendProgramText ("ADDH H6.xyz,H6,H8;\n");
    if (f.shadows)
        AppendNvShadow (f);
    if (f.glow)
        AppendNvGlow (f);
    if (Fogged (f))
        AppendNvFog ();
    AppendProgramText ("MOV o[COLH],H6;\n");
}

}  // namespace

uint32_t FragmentProgramTarget (const QuarnProgramFeatures& features)
{
    return features.nvFragment ? GL_FRAGMENT_PROGRAM_NV : GL_FRAGMENT_PROGRAM_ARB;
}

void AppendFragmentProgramBody (const QuarnProgramFeatures& features)
{
    if (features.nvFragment)
        AppendNvBody (features);
    else
        AppendArbBody (features);
}

std::string FragmentProgramText (const QuarnProgramFeatures& features)
{
    const QuarnProgramFeatures signature = FragmentProgramSignature (features);
    BeginProgramText (FragmentProgramTarget (signature));
    AppendFragmentProgramBody (signature);
    EndProgramText ();
    return std::string (ProgramText (), ProgramTextLength ());
}

uint32_t BuildFragmentProgram (const QuarnProgramFeatures& features)
{
    RequireProgramFeatures (features);
    const QuarnProgramFeatures signature = FragmentProgramSignature (features);
    const uint32_t target = FragmentProgramTarget (signature);
    uint32_t program = 0;
    BeginProgram (&program, target);
    AppendFragmentProgramBody (signature);
    EndProgram (program, target);
    return program;
}

void GenerateFragmentProgram (QuarnScene* scene, const QuarnObjectData* data, int objectIndex, int surfaceIndex,
                            bool nvFragment)
{
    const QuarnProgramFeatures features = GatherProgramFeatures (scene, data, objectIndex, surfaceIndex, nvFragment);
    QuarnObject& object = scene->objects[objectIndex];
    QuarnSurfaceEntry& entry = object.surfaces[surfaceIndex];
    SetProgramOwner ("fragment program of object %s, surface \"%s\"", object.fileName,
                     data != nullptr && surfaceIndex < data->surfaceCount ? data->surfaces[surfaceIndex].name : "?");
    entry.fragmentProgram = BuildFragmentProgram (features);
}
