// Fragment program text in both dialects: layer roles, lighting, maps, shadow, glow into alpha, fog.
#include "shaders/fragment_program.h"

#include "assets/scene.h"
#include "shaders/object_data.h"
#include "shaders/program_builder.h"
#include "shaders/program_rules.h"
#include "shaders/surface_features.h"

namespace {

constexpr uint32_t kNotColour = NORMAL_MAP | SPECULAR_MAP | GLOSS_MAP | HEIGHT_MAP;
constexpr uint32_t kAlphaRoles = TRANSPARENCY | TRANSLUCENCY | LUMINOSITY;

bool IsColourLayer (uint32_t flags)
{
    return (flags & kNotColour) == 0;
}

bool IsAlphaLayer (uint32_t flags)
{
    return IsColourLayer (flags) && (flags & kAlphaRoles) != 0;
}

bool AnyLayer (const QuarnProgramFeatures& f, uint32_t mask)
{
    for (int j = 0; j < f.layerCount; ++j)
        if (f.layerFlags[j] & mask)
            return true;
    return false;
}

// The first CAUSTICS layer carries the shadow coordinate; without one, coordinate (layer count).
int ShadowCoordinate (const QuarnProgramFeatures& f)
{
    for (int j = 0; j < f.layerCount; ++j)
        if (f.layerFlags[j] & CAUSTICS)
            return j;
    return f.layerCount;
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

void AppendArbBody (const QuarnProgramFeatures& f)
{
    const bool height = AnyLayer (f, HEIGHT_MAP);
    const bool fog = f.fog && f.shadowStyle != 2;
    const int lightBase = f.layerCount;
    BlendOperation op {"MUL", "ADD", "MUL"};

    AppendProgramText ("TEMP color,glos,secondary_color,texel,light,light_vector;\n");
    AppendProgramText ("PARAM two=2;\nPARAM m_one=-1;\n");

    // The height sample h becomes the parallax offset scale 0.06 h - 0.03.
    for (int j = 0; j < f.layerCount; ++j) {
        if (f.layerFlags[j] & HEIGHT_MAP) {
            AppendProgramText ("TEMP height;\n");
            AppendProgramFormat ("TEX height, fragment.texcoord[%d],texture[%d],2D;\n", j, j);
            AppendProgramText ("MAD height,height,0.06,-0.03;");
        }
    }

    if (f.specular)
        AppendProgramText ("TEMP viewVector,halfWay;\nMAD viewVector,fragment.color.secondary,two,m_one;\n"
                           "DP3 viewVector.w,viewVector,viewVector;\nRSQ viewVector.w,viewVector.w;\n"
                           "MUL viewVector.xyz, viewVector,viewVector.w;\n");

    if (f.normalMapLayer != 0) {
        const int n = f.normalMapLayer - 1;
        if (height)
            AppendProgramFormat ("TEMP normal;\nMAD normal,height,viewVector,fragment.texcoord[%d];\n", n);
        else
            AppendProgramFormat ("TEMP normal;\nMOV normal,fragment.texcoord[%d];\n", n);
        AppendProgramFormat ("TEX texel,normal,texture[%d],2D;\n", n);
        AppendProgramText ("MAD texel,texel,two,m_one;\n");
        AppendProgramText ("DP3 normal.a, texel, texel;\nRSQ normal.a, normal.a;\nMUL normal.rgb, texel, normal.a;\n");
    } else {
        AppendProgramText ("TEMP normal;\n");
        AppendProgramText ("MAD normal,fragment.color.primary,two,m_one;\n");
        AppendProgramText ("DP3 normal.a, normal, normal;\nRSQ normal.a, normal.a;\nMUL normal.rgb, normal, normal.a;\n");
    }

    if (f.specular) {
        AppendProgramText ("MOV glos,1;\n");
        bool found = false;
        for (int j = 0; j < f.layerCount; ++j) {
            const char* operation = op.Update (f.layerFlags[j]);
            if (f.layerFlags[j] & GLOSS_MAP) {
                AppendProgramFormat ("TEMP glos%d;\n", j);
                AppendProgramFormat ("TEX glos%d, fragment.texcoord[%d],texture[%d],2D;\n", j, j, j);
                AppendProgramFormat ("%s glos,glos,glos%d;\n", operation, j);
                found = true;
            }
        }
        AppendProgramText (found ? "MUL glos,glos,256;\n" : "MOV glos,state.material.shininess.x;\n");
    }

    // A radiance-transfer surface takes its diffuse light from the vertex colour.
    if (!f.radianceTransfer || f.specular) {
        for (int i = 0; i < f.lightCount; ++i) {
            AppendProgramFormat ("MOV light_vector,fragment.texcoord[%d];\n", lightBase + i);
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

    if (f.radianceTransfer)
        AppendProgramText ("MUL color,fragment.color.primary,state.material.diffuse;\n");

    AppendProgramText ("SUB secondary_color.a,secondary_color.a,secondary_color.a;\n");

    if (f.specular) {
        for (int j = 0; j < f.layerCount; ++j) {
            const char* operation = op.Update (f.layerFlags[j]);
            if (f.layerFlags[j] & SPECULAR_MAP) {
                AppendProgramFormat ("TEMP spec%d;\n", j);
                AppendProgramFormat ("TEX spec%d, fragment.texcoord[%d],texture[%d],2D;\n", j, j, j);
                AppendProgramFormat ("%s secondary_color.rgb,secondary_color,spec%d;\n", operation, j);
            }
        }
    }

    AppendProgramText ("SUB color.a,color.a,color.a;\n");

    // With the shadow map, a caustics coordinate carries the shadow distance in z: sample with z 0.
    if (height) {
        for (int j = 0; j < f.layerCount; ++j) {
            op.Update (f.layerFlags[j]);
            if (!IsColourLayer (f.layerFlags[j]))
                continue;
            AppendProgramFormat ("TEMP tex_coord%d;\n", j);
            AppendProgramFormat ("MAD tex_coord%d,height,viewVector,fragment.texcoord[%d];\n", j, j);
            if ((f.layerFlags[j] & CAUSTICS) && f.shadows)
                AppendProgramFormat ("SWZ tex_coord%d,tex_coord%d,x,y,0,1;\n", j, j);
        }
    }

    for (int j = 0; j < f.layerCount; ++j) {
        const char* operation = op.Update (f.layerFlags[j]);
        if (!IsColourLayer (f.layerFlags[j]))
            continue;
        AppendProgramFormat ("TEMP texel%d;\n", j);
        if (height) {
            AppendProgramFormat ("TEX texel%d, tex_coord%d,texture[%d],2D;\n", j, j, j);
        } else if ((f.layerFlags[j] & CAUSTICS) && f.shadows) {
            AppendProgramFormat ("SWZ texel%d,fragment.texcoord[%d],x,y,0,1;\n", j, j);
            AppendProgramFormat ("TEX texel%d, texel%d,texture[%d],2D;\n", j, j, j);
        } else {
            AppendProgramFormat ("TEX texel%d, fragment.texcoord[%d],texture[%d],2D;\n", j, j, j);
        }
        if (IsAlphaLayer (f.layerFlags[j]))
            AppendProgramFormat ("MOV color.a,texel%d.r;\n", j);
        else
            AppendProgramFormat ("%s color.rgb,color,texel%d;\n", operation, j);
    }

    if (f.specular)
        AppendProgramText ("ADD color.rgb, color,secondary_color;\n");

    // The stored depth is the packed colour read back with the weights {1, 1/255, 1/255^2,
    // 1/255^3} plus a bias; the fragment's own distance is the coordinate's z clamped to [0, 1].
    if (f.shadows) {
        AppendProgramFormat ("TEMP temp_shadow;\nMOV light,fragment.texcoord[%d];", ShadowCoordinate (f));
        AppendProgramText ("MAD temp_shadow,light,program.env[5],program.env[4];\n");
        AppendProgramFormat ("TEMP shadow;TEX shadow,temp_shadow,texture[%d],2D;\n", f.layerCount);
        AppendProgramText ("PARAM divider={1.0,0.00392156,0.0000153787,0.00000006031};\n");
        AppendProgramText ("DP4 shadow.x,shadow,divider;\n");
        AppendProgramText ("ADD shadow.x,shadow.x,0.00692156;\n");
        AppendProgramText ("MOV_SAT light.z,light.z;\n");
        AppendProgramText ("SGE shadow.y,shadow.x,light.z;\n");
        if (f.shadowStyle == 2) {
            AppendProgramText ("SUB_SAT shadow.y,light.z,shadow.x;\n");
            AppendProgramText ("SUB shadow.x,1,shadow.x;\n");
            AppendProgramText ("MUL_SAT shadow.x,shadow.x,shadow.y;\n");
            AppendProgramText ("MUL_SAT shadow.x,shadow.x,program.env[6].x;\n");
            AppendProgramText ("SUB shadow.y,1,shadow.x;\n");
        }
        AppendProgramText ("ADD_SAT shadow.x,shadow.y,program.env[6].y;\n");
        AppendProgramText ("MUL color.rgb,color,shadow.x;\n");
    }

    // Alpha carries (max + min of the colour) x glow value for the glow pass.
    if (f.glow) {
        AppendProgramText ("MAX texel.r,color.r,color.g;MAX texel.r,texel.r,color.b;\n");
        AppendProgramText ("MIN texel.g,color.r,color.g;MIN texel.g,texel.g,color.b;\n");
        AppendProgramText ("ADD texel.b,texel.r,texel.g;MUL texel.b,texel.b,program.local[0].r;\n");
        AppendProgramText (AnyLayer (f, LUMINOSITY) ? "ADD color.a,color.a,texel.b;\n" : "MOV color.a,texel.b;\n");
    }

    if (fog) {
        AppendProgramText ("TEMP factor;\nPARAM one={1.0,1.0,1.0,0.25};\n");
        AppendProgramText ("EX2 factor,fragment.fogcoord.x;\n");
        AppendProgramText ("SUB_SAT texel,one,factor;\nMUL texel,texel,state.fog.color;\n");
        AppendProgramText ("MAD color.rgb,color,factor,texel;\n");
    }

    AppendProgramText ("MOV result.color,color;\n");
}

// Registers: H0 height or shadow work, H1 view vector, H2 normal, H3 scratch, H4 gloss exponent,
// H5 light vector, H6 colour, H7 half-way vector, H8 specular colour. This dialect always lights
// per pixel and declares no temporaries.
void AppendNvBody (const QuarnProgramFeatures& f)
{
    const bool height = AnyLayer (f, HEIGHT_MAP);
    const bool fog = f.fog && f.shadowStyle != 2;
    const int lightBase = f.layerCount;
    BlendOperation op {"MULH", "ADDH", "MULH"};

    AppendProgramText ("DEFINE two=2;\nDEFINE m_one=-1;\nDECLARE shininess;\n");

    for (int j = 0; j < f.layerCount; ++j) {
        if (f.layerFlags[j] & HEIGHT_MAP) {
            AppendProgramFormat ("TEX H0,f[TEX%d],TEX%d,2D;\n", j, j);
            AppendProgramText ("MADH H0,H0,0.06,-0.03;");
        }
    }

    if (f.specular)
        AppendProgramText ("MADH H1,f[COL1],two,m_one;\nDP3H H1.w,H1,H1;\nRSQH H1.w,H1.w;\nMULH H1.xyz, H1,H1.w;\n");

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

    if (f.specular) {
        AppendProgramText ("MOVH H4,1;\n");
        bool found = false;
        for (int j = 0; j < f.layerCount; ++j) {
            const char* operation = op.Update (f.layerFlags[j]);
            if (f.layerFlags[j] & GLOSS_MAP) {
                AppendProgramFormat ("TEX H3, f[TEX%d],TEX%d,2D;\n", j, j);
                AppendProgramFormat ("%s H4,H4,H3;\n", operation);
                found = true;
            }
        }
        AppendProgramText (found ? "MULH H4,H4,256;\n" : "MOVH H4,shininess.x;\n");
    }

    for (int i = 0; i < f.lightCount; ++i) {
        const char diffuse = static_cast<char> ('a' + i);
        const char specular = static_cast<char> ('A' + i);
        AppendProgramFormat ("MOVH H5,f[TEX%d];\nDECLARE %c;", lightBase + i, diffuse);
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

    AppendProgramText ("MOVH H8.w,shininess.y;\n");

    if (f.specular) {
        for (int j = 0; j < f.layerCount; ++j) {
            const char* operation = op.Update (f.layerFlags[j]);
            if (f.layerFlags[j] & SPECULAR_MAP) {
                AppendProgramFormat ("TEX H3, f[TEX%d],TEX%d,2D;\n", j, j);
                AppendProgramFormat ("%s H8.xyz,H8,H3;\n", operation);
            }
        }
    }

    AppendProgramText ("MOVH H6.w,shininess.y;\n");

    for (int j = 0; j < f.layerCount; ++j) {
        const char* operation = op.Update (f.layerFlags[j]);
        if (!IsColourLayer (f.layerFlags[j]))
            continue;
        AppendProgramFormat (height ? "MADH H3,H0,H1,f[TEX%d];\n" : "MOVH H3,f[TEX%d];\n", j);
        if ((f.layerFlags[j] & CAUSTICS) && f.shadows) {
            AppendProgramText ("MOVH H3.z,0;\n");
            AppendProgramText ("MOVH H3.w,1;\n");
        }
        AppendProgramFormat ("TEX H3, H3,TEX%d,2D;\n", j);
        if (IsAlphaLayer (f.layerFlags[j]))
            AppendProgramText ("MOVH H6.w,H3.x;\n");
        else
            AppendProgramFormat ("%s H6.xyz,H6,H3;\n", operation);
    }

    if (f.specular)
        AppendProgramText ("ADDH H6.xyz,H6,H8;\n");

    if (f.shadows) {
        AppendProgramFormat ("MOVH H5,f[TEX%d];\n", ShadowCoordinate (f));
        AppendProgramText ("DECLARE shadow4;\nDECLARE shadow5;\nDECLARE env6;\nMULH H0,H5,shadow5;\nADDH H0,H0,shadow4;\n");
        AppendProgramFormat ("TEX H0,H0,TEX%d,2D;\n", f.layerCount);
        AppendProgramText ("DEFINE divider={1.0,0.00392156,0.0000153787,0.00000006031};\n");
        AppendProgramText ("DP4H H0.x,H0,divider;\n");
        AppendProgramText ("ADDH H0.x,H0.x,0.00692156;\n");
        AppendProgramText ("MOVH_SAT H5.z,H5.z;\n");
        AppendProgramText ("SGEH H0.y,H0.x,H5.z;\n");
        if (f.shadowStyle == 2) {
            AppendProgramText ("SUBH_SAT H0.y,H5.z,H0.x;\n");
            AppendProgramText ("SUBH H0.x,1,H0.x;\n");
            AppendProgramText ("MULH_SAT H0.x,H0.x,H0.y;\n");
            AppendProgramText ("MULH_SAT H0.x,H0.x,env6.x;\n");
            AppendProgramText ("SUBH H0.y,1,H0.x;\n");
        }
        AppendProgramText ("ADDH_SAT H0.x,H0.y,env6.y;\n");
        AppendProgramText ("MULH H6.xyz,H6,H0.x;\n");
    }

    if (f.glow) {
        AppendProgramText ("DECLARE glow;\nMAXH H3.x,H6.x,H6.y;\nMAXH H3.x,H3.x,H6.z;\n");
        AppendProgramText ("MINH H3.y,H6.x,H6.y;\nMINH H3.y,H3.y,H6.z;\n");
        AppendProgramText ("ADDH H3.z,H3.x,H3.y;\nMULH H3.z,H3.z,glow.x;\n");
        AppendProgramText (AnyLayer (f, LUMINOSITY) ? "ADDH H6.w,H6.w,H3.z;\n" : "MOV H6.w,H3.z;\n");
    }

    if (fog) {
        AppendProgramText ("DECLARE fog_color;\nDEFINE one={1.0,1.0,1.0,0.25};\n");
        AppendProgramText ("EX2H H0.x,f[FOGC].x;\n");
        AppendProgramText ("SUBH_SAT H3,one,H0.x;\nMULH H3,H3,fog_color;\n");
        AppendProgramText ("MADH H6.xyz,H6,H0.x,H3;\n");
    }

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

void GenerateFragmentProgram (QuarnScene* scene, int objectIndex, int surfaceIndex, bool nvFragment)
{
    const QuarnProgramFeatures features = GatherProgramFeatures (scene, objectIndex, surfaceIndex, nvFragment);
    QuarnObject& object = scene->objects[objectIndex];
    QuarnSurfaceEntry& entry = object.surfaces[surfaceIndex];
    SetProgramOwner ("fragment program of object %s, surface \"%s\"", object.fileName, entry.surfaceData->name);
    entry.fragmentProgram = BuildFragmentProgram (features);
}
