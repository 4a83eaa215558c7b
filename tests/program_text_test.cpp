// Generated program text for known surfaces, and the program keys, as a creator reads them.
#include <gtest/gtest.h>

#include <string>

#include "shaders/fragment_program.h"
#include "shaders/program_features.h"
#include "shaders/program_rules.h"
#include "shaders/vertex_program.h"

namespace {

// Multiplies its texel into the colour and reads the mesh's own UVs. The key tests below rely on
// it packing to code 1 in both keys: 1u << 8 in the vertex key and 1u << 9 in the fragment key
// when there are no lights.
constexpr uint32_t kColourLayer = MULTIPLY_BLEND | UV_MAPPED;  // COLR, opacity Normal

// Builds a feature record from layer flags and light types, with list position as the slot number.
// Switches such as fog, shadows or specular stay zero and are set by the caller afterwards. In the
// light list 0 is a distant light, 1 a point light and 2 a spot light. Both lists must fit the
// arrays in the record.
QuarnProgramFeatures Surface (std::initializer_list<uint32_t> layers, std::initializer_list<int> lights = {})
{
    // Value-initialisation matters here: the counts start at 0 and serve as the write index below,
    // and switches a test doesn't mention must read as off.
    QuarnProgramFeatures f {};
    for (uint32_t flags : layers)
        f.layerFlags[f.layerCount++] = flags;
    for (int type : lights)
        f.lightTypes[f.lightCount++] = type;
    return f;
}

// Pieces of text every rigid vertex program starts with.
const std::string kRigidStart =
    "!!ARBvp1.0\n"
    "OPTION ARB_position_invariant;\n"
    "PARAM projection[4] = {state.matrix.projection};\nPARAM model[4] = {state.matrix.modelview};\n"
    "TEMP eyeNormal,eyeVertex,lightVector,viewVector;\n"
    "PARAM half = {0.5,0.5,0.5,0.5};\n"
    "DP3 eyeNormal.x, model[0], vertex.normal;\nDP3 eyeNormal.y, model[1], vertex.normal;\nDP3 eyeNormal.z, model[2], vertex.normal;\n"
    "DP3 eyeNormal.w, eyeNormal, eyeNormal;\nRSQ eyeNormal.w, eyeNormal.w;\nMUL eyeNormal.xyz, eyeNormal.w, eyeNormal;\n"
    "DP4 eyeVertex.x, model[0], vertex.position;\nDP4 eyeVertex.y, model[1], vertex.position;\n"
    "DP4 eyeVertex.z, model[2], vertex.position;\nDP4 eyeVertex.w, model[3], vertex.position;\n"
    "MAD result.color.primary,eyeNormal,half,half;\n";

// The comparison is byte for byte, so the missing line break between OPTION and TEMP is part of
// the expected text. The constants two and m_one are declared here because the normal unpacking
// that follows uses them.
const std::string kArbFragmentStart =
    "!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;"
    "TEMP color,glos,secondary_color,texel,light,light_vector;\n"
    "PARAM two=2;\nPARAM m_one=-1;\n";

// Undoes the vertex program's packing of the normal into the primary colour. Packing is n * 0.5 +
// 0.5 and unpacking c * 2 - 1, so a component of -1 travels as 0 and comes back as -1, and 0
// travels as 0.5. Interpolation between vertices shortens the vector, hence the normalisation
// afterwards.
const std::string kArbPackedNormal =
    "TEMP normal;\nMAD normal,fragment.color.primary,two,m_one;\n"
    "DP3 normal.a, normal, normal;\nRSQ normal.a, normal.a;\nMUL normal.rgb, normal, normal.a;\n";

// The same unpacking in the NV dialect. It leaves the unit normal in H2, which the per-light
// DP3H_SAT lines then read, so H2 must survive until the last light is done.
const std::string kNvPackedNormal =
    "MADH H2,f[COL0],two,m_one;\nDP3H H2.w, H2, H2;\nRSQH H2.w, H2.w;\nMULH H2, H2, H2.w;\n";

// Fits surfaces with exactly one layer: that layer holds coordinate 0, so the first light's vector
// arrives in coordinate 1. It is normalised per fragment because the vertex program passes it on
// unnormalised.
const std::string kArbLight0 =
    "MOV light_vector,fragment.texcoord[1];\n"
    "DP3 light.a, light_vector,light_vector;\nRSQ light.a, light.a;\nMUL light.rgb, light_vector, light.a;\n";

// Compares whole programs, so a changed space or line break fails as surely as a changed
// instruction. The rows pin down how texture coordinates are shared out: layers first, then the
// lights that get a vector, then the shadow lookup if it needs a coordinate of its own.
TEST (ProgramTextTest, VertexProgramsOfKnownSurfaces)
{
    struct Case {
        const char* what;
        QuarnProgramFeatures features;
        std::string expected;
    };
    // Surface takes just layers and lights, so a row that needs a switch builds its record
    // beforehand or in a lambda.
    QuarnProgramFeatures transfer = Surface ({kColourLayer});
    // Three colour channels are each a sum over four vertex attributes and four env registers: x
    // from 10-13, y from 14-17, z from 18-21. The DP4 with 1 adds the four partial results. The
    // final MOV overwrites the packed normal that the common start put in the primary colour.
    transfer.radianceTransfer = 1;
    // A light's coordinate is the layer count plus its place among the lights that get one. With
    // one layer and types 1, 2, 1 the spot light is passed over, so slots 0 and 2 write
    // coordinates 1 and 2, while state.light keeps the slot number. A height layer counts as a
    // layer though it writes no coordinate here, which moves light 0 from 1 to 2.
    const Case cases[] = {
        {"one UV layer, nothing else", Surface ({kColourLayer}),
         kRigidStart + "MOV result.texcoord[0],vertex.texcoord[0];\nEND\n"},
        {"a spot light between two point lights", Surface ({kColourLayer}, {1, 2, 1}),
         kRigidStart +
             "SUB result.texcoord[1],state.light[0].position, eyeVertex;\n"
             "SUB result.texcoord[2],state.light[2].position, eyeVertex;\n"
             "MOV result.texcoord[0],vertex.texcoord[0];\nEND\n"},
        {"a height layer moves the light coordinate", Surface ({kColourLayer, HEIGHT_MAP | MULTIPLY_BLEND}, {1}),
         kRigidStart +
             "SUB result.texcoord[2],state.light[0].position, eyeVertex;\n"
             "MOV result.texcoord[0],vertex.texcoord[0];\nEND\n"},
        {"radiance transfer replaces the packed normal", transfer,
         kRigidStart +
             "MOV result.texcoord[0],vertex.texcoord[0];\n"
             "TEMP PRT,res;\n"
             "DP4 PRT.x,vertex.attrib[3],program.env[10];\nDP4 PRT.y, vertex.attrib[4],program.env[11];\n"
             "DP4 PRT.z, vertex.attrib[5],program.env[12];\nDP4 PRT.w, vertex.attrib[6],program.env[13];\n"
             "DP4 res.x,PRT,1;\n"
             "DP4 PRT.x,vertex.attrib[3],program.env[14];\nDP4 PRT.y, vertex.attrib[4],program.env[15];\n"
             "DP4 PRT.z, vertex.attrib[5],program.env[16];\nDP4 PRT.w, vertex.attrib[6],program.env[17];\n"
             "DP4 res.y,PRT,1;\n"
             "DP4 PRT.x,vertex.attrib[3],program.env[18];\nDP4 PRT.y, vertex.attrib[4],program.env[19];\n"
             "DP4 PRT.z, vertex.attrib[5],program.env[20];\nDP4 PRT.w, vertex.attrib[6],program.env[21];\n"
             "DP4 res.z,PRT,1;\n"
             "MOV result.color.primary,res;\nEND\n"},
        {"caustics in a shadowed scene carry the shadow distance",
         [] {
             // The caustics layer already projects the vertex from x and z, so its coordinate 0
             // also carries the shadow distance in z and the normal's y in w. No further
             // coordinate is written. Light 0 is distant, so its position is copied as a direction
             // instead of having the vertex subtracted.
             QuarnProgramFeatures f = Surface ({CAUSTICS | MULTIPLY_BLEND}, {0});
             f.shadows = 1;
             return f;
         }(),
         kRigidStart +
             "MOV result.texcoord[1],state.light[0].position;\n"
             "PARAM Caustics=program.env[3];\n"
             "SWZ lightVector,eyeVertex,x,z,0,1;\nMUL lightVector,lightVector,Caustics;\n"
             "TEMP distVector;SUB distVector.w,program.env[5].y,eyeVertex.y;\n"
             "MUL lightVector.z,distVector.w,program.env[4];\n"
             "MOV lightVector.w,eyeNormal.y;\n"
             "MOV result.texcoord[0],lightVector;\nEND\n"},
        {"a shadowed surface without caustics gets the same coordinate after the lights'",
         [] {
             // Without a caustics layer the projection needs its own coordinate: one layer plus
             // two lights puts it at 3. The fragment program has to arrive at the same number on
             // its own.
             QuarnProgramFeatures f = Surface ({kColourLayer}, {0, 1});
             f.shadows = 1;
             return f;
         }(),
         kRigidStart +
             "MOV result.texcoord[1],state.light[0].position;\n"
             "SUB result.texcoord[2],state.light[1].position, eyeVertex;\n"
             "MOV result.texcoord[0],vertex.texcoord[0];\n"
             "TEMP shadowVector;\nSWZ shadowVector,eyeVertex,x,z,0,1;\nMUL shadowVector,shadowVector,program.env[3];\n"
             "SUB shadowVector.z,program.env[5].y,eyeVertex.y;\nMUL shadowVector.z,shadowVector.z,program.env[4];\n"
             "MOV shadowVector.w,eyeNormal.y;\n"
             "MOV result.texcoord[3],shadowVector;\nEND\n"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label tells
    // which row failed.
    for (const Case& c : cases)
        EXPECT_EQ (VertexProgramText (c.features), c.expected) << c.what;
}

// The bones attribute holds two weight and index pairs: x weighs the matrix at y, z the one at w.
// With weights 0.75 and 0.25 the result is 0.75 * p0 + 0.25 * p1. The first product is saved in a
// temporary because the second bone reuses the same registers, and the address register must be
// loaded before each set of matrix rows is read.
TEST (ProgramTextTest, SkinnedNormalMapBlendsTheTangentFrameWithTheBones)
{
    QuarnProgramFeatures f = Surface ({NORMAL_MAP | UV_MAPPED | MULTIPLY_BLEND}, {1});
    f.skinned = 1;
    // Counts from one: 1 names layer 0, and 0 is what a surface without a normal map carries.
    f.normalMapLayer = 1;
    // Four rows per bone are read from a0.x onward, so the 200 rows hold 50 matrices and the index
    // in the attribute is a row offset, not a bone number.
    const std::string position =
        "DP4 eyeVertex.x,vertex.position,matrices[a0.x];\nDP4 eyeVertex.y,vertex.position,matrices[a0.x+1];\n"
        "DP4 eyeVertex.z,vertex.position,matrices[a0.x+2];\nDP4 eyeVertex.w,vertex.position,matrices[a0.x+3];\n";
    // Three rows and DP3 leave out the translation, which must not affect a direction. The blended
    // normal is normalised afterwards.
    const std::string normal =
        "DP3 eyeNormal.x,vertex.normal,matrices[a0.x];\nDP3 eyeNormal.y,vertex.normal,matrices[a0.x+1];\n"
        "DP3 eyeNormal.z,vertex.normal,matrices[a0.x+2];\n";
    // Tangent goes to t2 and bitangent to t1. Their blend borrows tempNormal and tempVertex, which
    // is possible because position and normal are finished by then.
    const std::string tangent =
        "DP3 t2.x,tan,matrices[a0.x];\nDP3 t2.y,tan,matrices[a0.x+1];\nDP3 t2.z,tan,matrices[a0.x+2];\n"
        "DP3 t1.x,bin,matrices[a0.x];\nDP3 t1.y,bin,matrices[a0.x+1];\nDP3 t1.z,bin,matrices[a0.x+2];\n";
    // Position invariance is not requested, because a program using that option may not write
    // result.position and skinning has to. After blending, t1 is taken as the cross product of t2
    // and -t3, which makes it perpendicular to both. The light vector is then expressed in that
    // frame, so coordinate 1 carries it in the normal map's space.
    const std::string expected =
        "!!ARBvp1.0\n"
        "PARAM projection[4] = {state.matrix.projection};\nPARAM model[4] = {state.matrix.modelview};\n"
        "TEMP eyeNormal,eyeVertex,lightVector,viewVector;\n"
        "PARAM half = {0.5,0.5,0.5,0.5};\n"
        "TEMP tempVertex,tempNormal;PARAM matrices[200] = { program.local[0..199] };\n"
        "ATTRIB bones=vertex.attrib[1];\nADDRESS a0;\n"
        "ARL a0.x,bones.y;\n" + position + "MUL tempVertex,eyeVertex,bones.x;\n" + normal +
        "MUL tempNormal,eyeNormal,bones.x;\n"
        "ARL a0.x,bones.w;\n" + position + "MAD eyeVertex,eyeVertex,bones.z,tempVertex;\n" + normal +
        "MAD eyeNormal,eyeNormal,bones.z,tempNormal;\n"
        "DP3 eyeNormal.w, eyeNormal, eyeNormal;\nRSQ eyeNormal.w, eyeNormal.w;\nMUL eyeNormal.xyz, eyeNormal.w, eyeNormal;\n"
        "TEMP t1,t2,t3;\n"
        "ATTRIB tan=vertex.attrib[14];\nATTRIB bin=vertex.attrib[15];\n"
        "ARL a0.x,bones.y;\n" + tangent + "MUL tempNormal,t2,bones.x;\nMUL tempVertex,t1,bones.x;\n"
        "ARL a0.x,bones.w;\n" + tangent + "MAD t2,t2,bones.z,tempNormal;\nMAD t1,t1,bones.z,tempVertex;\n"
        "MOV t3, eyeNormal;\n"
        "DP3 t2.w, t2, t2;\nRSQ t2.w, t2.w;MUL t2,t2,t2.w;\n"
        "XPD t1, t2,-t3;\n"
        "SUB lightVector, state.light[0].position, eyeVertex;\n"
        "DP3 result.texcoord[1].x, -t2, lightVector;\nDP3 result.texcoord[1].y, -t1, lightVector;\n"
        "DP3 result.texcoord[1].z, t3, lightVector;\n"
        "MOV result.texcoord[0],vertex.texcoord[0];\n"
        "DP4 result.position.x, projection[0], eyeVertex;\nDP4 result.position.y, projection[1], eyeVertex;\n"
        "DP4 result.position.z, projection[2], eyeVertex;\nDP4 result.position.w, projection[3], eyeVertex;\n"
        "END\n";
    EXPECT_EQ (VertexProgramText (f), expected);
}

// Expected texts follow a fixed order: header, unpacked normal, lighting, layers, shadow, fog,
// output. The two dialects are built from separate pieces, so a change to one of them has to be
// checked against its own rows.
TEST (ProgramTextTest, FragmentProgramsOfKnownSurfaces)
{
    struct Case {
        const char* what;
        QuarnProgramFeatures features;
        std::string expected;
    };
    // The light is there to show the difference between the dialects. The ARB text ignores it and
    // multiplies the interpolated primary colour by the material's diffuse colour, while the NV
    // text computes a cosine for it.
    QuarnProgramFeatures transfer = Surface ({kColourLayer}, {1});
    transfer.radianceTransfer = 1;
    QuarnProgramFeatures transferNv = transfer;
    transferNv.nvFragment = 1;
    // Fog is switched on in both records, and the style alone decides whether fog code is written,
    // even with shadows off.
    QuarnProgramFeatures fogStyle2 = Surface ({kColourLayer});
    fogStyle2.fog = 1;
    fogStyle2.shadowStyle = 2;
    // The fog factor is 2 to the power of the fog coordinate, and the result is colour * factor +
    // fog colour * (1 - factor). A coordinate of -1 gives 0.5, an even mix; 0 gives 1 and leaves
    // the colour as it was.
    QuarnProgramFeatures fogStyle1 = fogStyle2;
    fogStyle1.shadowStyle = 1;
    // The first light starts the sum with a multiply, the second adds to it with saturation. Point
    // and distant lights read alike here, because the vertex program has already turned both into
    // a vector. The NV text declares one named parameter per light, a then b, where ARB reads
    // state.lightprod.
    QuarnProgramFeatures twoLightsNv = Surface ({kColourLayer}, {1, 0});
    twoLightsNv.nvFragment = 1;
    // One layer and one light put the shadow lookup at coordinate 2 and its map at texture unit 1,
    // after the layer's. The w component is the normal's y: 0.6 gives a slope of sqrt(1 / 0.36 -
    // 1) = 1.333. Clamping ny^2 to 0.0025 caps the slope near 20, and the floor of 0.000001 keeps
    // RSQ from dividing by zero when y is 1. The kept light, 8 * y + 1, falls from 1 at y = 0 to 0
    // at y = -0.125.
    QuarnProgramFeatures shadowed = Surface ({kColourLayer}, {1});
    shadowed.shadows = 1;
    shadowed.shadowStyle = 1;

    // Writes rgb alone, so the alpha set to zero just before stays untouched by the layer.
    const std::string colourLayer0 =
        "TEMP texel0;\nTEX texel0, fragment.texcoord[0],texture[0],2D;\nMUL color.rgb,color,texel0;\n";
    // Subtracting a register from itself yields zero. It comes after the lighting, whose
    // instructions write the whole colour including alpha, and before the layers.
    const std::string alphaClears = "SUB secondary_color.a,secondary_color.a,secondary_color.a;\nSUB color.a,color.a,color.a;\n";
    const Case cases[] = {
        {"one colour layer, nothing else", Surface ({kColourLayer}),
         kArbFragmentStart + kArbPackedNormal + alphaClears + colourLayer0 + "MOV result.color,color;\nEND\n"},
        {"an additive layer, then a difference layer: both add",
         Surface ({ADD_BLEND | UV_MAPPED, DIFFERENCE_BLEND | UV_MAPPED}),
         kArbFragmentStart + kArbPackedNormal + alphaClears +
             "TEMP texel0;\nTEX texel0, fragment.texcoord[0],texture[0],2D;\nADD color.rgb,color,texel0;\n"
             "TEMP texel1;\nTEX texel1, fragment.texcoord[1],texture[1],2D;\nADD color.rgb,color,texel1;\n"
             "MOV result.color,color;\nEND\n"},
        {"radiance transfer without specular: no lighting step", transfer,
         kArbFragmentStart + kArbPackedNormal + "MUL color,fragment.color.primary,state.material.diffuse;\n" +
             alphaClears + colourLayer0 + "MOV result.color,color;\nEND\n"},
        {"the NV dialect lights a radiance-transfer surface per light", transferNv,
         "!!FP1.0\nDEFINE two=2;\nDEFINE m_one=-1;\nDECLARE shininess;\n" + kNvPackedNormal +
             "MOVH H5,f[TEX1];\nDECLARE a;DP3H H5.w,H5,H5;\nRSQH H5.w, H5.w;\nMULH H5.xyz, H5, H5.w;\n"
             "DP3H_SAT H3, H2, H5;\nMULH H6,H3,a;\n"
             "MOVH H8.w,shininess.y;\nMOVH H6.w,shininess.y;\n"
             "MOVH H3,f[TEX0];\nTEX H3, H3,TEX0,2D;\nMULH H6.xyz,H6,H3;\n"
             "MOV o[COLH],H6;\nEND\n"},
        {"two lights, each cosine clamped", Surface ({kColourLayer}, {1, 0}),
         kArbFragmentStart + kArbPackedNormal + kArbLight0 +
             "DP3_SAT texel, normal, light;\nMUL color, texel,state.lightprod[0].diffuse;\n"
             "MOV light_vector,fragment.texcoord[2];\n"
             "DP3 light.a, light_vector,light_vector;\nRSQ light.a, light.a;\nMUL light.rgb, light_vector, light.a;\n"
             "DP3_SAT texel, normal, light;\nMAD_SAT color, texel,state.lightprod[1].diffuse, color;\n" +
             alphaClears + colourLayer0 + "MOV result.color,color;\nEND\n"},
        {"two lights in the NV dialect, each cosine clamped", twoLightsNv,
         "!!FP1.0\nDEFINE two=2;\nDEFINE m_one=-1;\nDECLARE shininess;\n" + kNvPackedNormal +
             "MOVH H5,f[TEX1];\nDECLARE a;DP3H H5.w,H5,H5;\nRSQH H5.w, H5.w;\nMULH H5.xyz, H5, H5.w;\n"
             "DP3H_SAT H3, H2, H5;\nMULH H6,H3,a;\n"
             "MOVH H5,f[TEX2];\nDECLARE b;DP3H H5.w,H5,H5;\nRSQH H5.w, H5.w;\nMULH H5.xyz, H5, H5.w;\n"
             "DP3H_SAT H3, H2, H5;\nMADH_SAT H6,H3,b,H6;\n"
             "MOVH H8.w,shininess.y;\nMOVH H6.w,shininess.y;\n"
             "MOVH H3,f[TEX0];\nTEX H3, H3,TEX0,2D;\nMULH H6.xyz,H6,H3;\n"
             "MOV o[COLH],H6;\nEND\n"},
        {"fog with shadow style 2: no fog", fogStyle2,
         kArbFragmentStart + kArbPackedNormal + alphaClears + colourLayer0 + "MOV result.color,color;\nEND\n"},
        {"fog with shadow style 1", fogStyle1,
         kArbFragmentStart + kArbPackedNormal + alphaClears + colourLayer0 +
             "TEMP factor;\nPARAM one={1.0,1.0,1.0,0.25};\nEX2 factor,fragment.fogcoord.x;\n"
             "SUB_SAT texel,one,factor;\nMUL texel,texel,state.fog.color;\nMAD color.rgb,color,factor,texel;\n"
             "MOV result.color,color;\nEND\n"},
        {"no caustics layer: the shadow coordinate follows the light's", shadowed,
         kArbFragmentStart + kArbPackedNormal + kArbLight0 +
             "DP3_SAT texel, normal, light;\nMUL color, texel,state.lightprod[0].diffuse;\n" + alphaClears + colourLayer0 +
             "TEMP temp_shadow;\nMOV light,fragment.texcoord[2];MAD temp_shadow,light,program.env[5],program.env[4];\n"
             "TEMP shadow;TEX shadow,temp_shadow,texture[1],2D;\n"
             "PARAM divider={1.0,0.00392156,0.0000153787,0.00000006031};\n"
             "DP4 shadow.x,shadow,divider;\nADD shadow.x,shadow.x,0.00692156;\n"
             // the slope bias, the reach times sqrt (1 / ny^2 - 1), and the light a face turned down keeps
             "MUL shadow.z,light.w,light.w;\nMAX shadow.z,shadow.z,0.0025;\nRCP shadow.z,shadow.z;\n"
             "SUB shadow.z,shadow.z,1;\nMAX shadow.z,shadow.z,0.000001;\n"
             "RSQ shadow.w,shadow.z;\nMUL shadow.z,shadow.z,shadow.w;\n"
             "MAD shadow.x,shadow.z,program.env[4].z,shadow.x;\n"
             "MAD_SAT shadow.w,light.w,8,1;\n"
             "MOV_SAT light.z,light.z;\nSGE shadow.y,shadow.x,light.z;\n"
             "MIN shadow.y,shadow.y,shadow.w;\n"
             "ADD_SAT shadow.x,shadow.y,program.env[6].y;\nMUL color.rgb,color,shadow.x;\n"
             "MOV result.color,color;\nEND\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ (FragmentProgramText (c.features), c.expected) << c.what;
}

// Pins the exact bit layout of both keys, including what happens when counts outgrow their fields.
// An edit that moves a bit shows up here even if the program texts stay the same.
TEST (ProgramTextTest, KeysAsTheEngineHasAlwaysComputedThem)
{
    struct Case {
        const char* what;
        QuarnProgramFeatures features;
        // Switches sit in bits 0-4 and the light count starts at bit 5. From bit 8 comes one bit
        // per light, set for a distant one, and then two bits per layer. The layer codes therefore
        // start at 8 + light count: bit 8 with no lights, bit 9 with one.
        uint32_t vertexKey;
        // The light count starts at bit 6 and each layer takes four bits from bit 9, wherever the
        // lights end. Light types leave no trace: a point and a distant light give plain 2u << 6.
        uint32_t fragmentKey;
    };
    // In the vertex key, two lights give 2u << 5, light 0 being distant sets bit 8, and the layer
    // codes start at 8 + 2 = 10, so the second layer lands at 12. In the fragment key the same
    // layers stay at bits 9 and 13.
    QuarnProgramFeatures everything = Surface ({kColourLayer, NORMAL_MAP | UV_MAPPED | MULTIPLY_BLEND}, {0, 1});
    everything.skinned = everything.fog = everything.shadows = everything.specular = everything.glow = 1;
    everything.shadowStyle = 2;
    everything.normalMapLayer = 2;
    // In the seven-layer row the first six layers have flags 0 and contribute nothing, which
    // leaves the last one visible by itself: 8 + 2 * 6 = 20 in the vertex key.
    const Case cases[] = {
        {"nothing", Surface ({}), 0, 0},
        {"one colour layer", Surface ({kColourLayer}), 1u << 8, 1u << 9},
        {"one point light, a UV layer", Surface ({kColourLayer}, {1}), (1u << 5) | (1u << 9), (1u << 6) | (1u << 9)},
        {"a height layer adds nothing to the vertex key", Surface ({kColourLayer, HEIGHT_MAP | MULTIPLY_BLEND}, {1}),
         (1u << 5) | (1u << 9), (1u << 6) | (1u << 9) | (7u << 13)},
        {"reflection and caustics layers", Surface ({REFLECTION | ADD_BLEND, CAUSTICS | ADD_BLEND}),
         (2u << 8) | (3u << 10), (11u << 9) | (10u << 13)},
        {"a distant light sets its bit", Surface ({}, {1, 0}), (2u << 5) | (1u << 9), 2u << 6},
        {"every switch", everything, 0x1Fu | (2u << 5) | (1u << 8) | (1u << 10) | (1u << 12),
         0x3Du | (2u << 6) | (1u << 9) | (3u << 13)},
        // Seven lights fill bits 5-7; the eighth reaches bit 8, light 0's distant bit.
        {"seven point lights", Surface ({}, {1, 1, 1, 1, 1, 1, 1}), 7u << 5, 7u << 6},
        {"eight point lights", Surface ({}, {1, 1, 1, 1, 1, 1, 1, 1}), 8u << 5, 8u << 6},
        // The seventh layer's fragment shift, 9 + 24 = 33, wraps to 1.
        {"seven layers", Surface ({0, 0, 0, 0, 0, 0, kColourLayer}), 1u << 20, 1u << 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ (VertexProgramKey (c.features), c.vertexKey) << c.what;
        EXPECT_EQ (FragmentProgramKey (c.features), c.fragmentKey) << c.what;
    }
}

// Two surfaces can need different programs and still share a key, so a lookup by key alone would
// hand one of them the other's program. The signature has to tell such pairs apart.
TEST (ProgramTextTest, SurfacesTheKeysConfuseHaveDifferentSignatures)
{
    QuarnProgramFeatures transfer = Surface ({kColourLayer});
    transfer.radianceTransfer = 1;
    QuarnProgramFeatures specularMap = Surface ({kColourLayer, SPECULAR_MAP | UV_MAPPED | MULTIPLY_BLEND});
    QuarnProgramFeatures glossMap = Surface ({kColourLayer, GLOSS_MAP | UV_MAPPED | MULTIPLY_BLEND});
    // Both records get the same switch, so the kind of map in the second layer is the one thing
    // that differs.
    specularMap.specular = glossMap.specular = 1;
    struct Case {
        const char* what;
        QuarnProgramFeatures a, b;
        // Chooses which program's key, signature and text the pair is checked against.
        bool vertex;
    };
    const Case cases[] = {
        {"radiance transfer", Surface ({kColourLayer}), transfer, true},
        {"a height layer", Surface ({kColourLayer}, {1}), Surface ({kColourLayer, HEIGHT_MAP | MULTIPLY_BLEND}, {1}), true},
        {"point and spot light", Surface ({kColourLayer}, {1}), Surface ({kColourLayer}, {2}), true},
        {"specular map and gloss map", specularMap, glossMap, false},
        {"radiance transfer (fragment)", Surface ({kColourLayer}), transfer, false},
    };
    for (const Case& c : cases) {
        if (c.vertex) {
            // Equal keys are the premise of the row. ASSERT ends the test if it no longer holds,
            // since differing signatures would then prove nothing about a collision.
            ASSERT_EQ (VertexProgramKey (c.a), VertexProgramKey (c.b)) << c.what;
            EXPECT_NE (VertexProgramSignature (c.a), VertexProgramSignature (c.b)) << c.what;
            // Confirms that the pair really needs two programs; the signature check would mean
            // little if the texts were identical.
            EXPECT_NE (VertexProgramText (c.a), VertexProgramText (c.b)) << c.what;
        } else {
            ASSERT_EQ (FragmentProgramKey (c.a), FragmentProgramKey (c.b)) << c.what;
            EXPECT_NE (FragmentProgramSignature (c.a), FragmentProgramSignature (c.b)) << c.what;
            EXPECT_NE (FragmentProgramText (c.a), FragmentProgramText (c.b)) << c.what;
        }
    }
}

// Checks both the verdict and the wording, since the message is what a creator sees. Messages
// count layers from one, so slots 0 and 2 are reported as layers 1 and 3.
TEST (ProgramTextTest, ContentTheProgramsCannotTakeIsNamed)
{
    // The first value is the number of texture coordinates, the 8 quoted in the messages.
    const QuarnProgramLimits limits {8, 16};
    // The helpers take the record by value and return the changed copy, so they can wrap a Surface
    // call directly inside the table.
    auto specular = [] (QuarnProgramFeatures f) {
        f.specular = 1;
        return f;
    };
    auto bumped = [] (QuarnProgramFeatures f) {
        // The one-based number of the last layer equals the layer count, so the normal map must
        // come last in the list.
        f.normalMapLayer = static_cast<uint8_t> (f.layerCount);
        return f;
    };
    auto shadowed = [] (QuarnProgramFeatures f) {
        f.shadows = 1;
        return f;
    };
    struct Case {
        const char* what;
        QuarnProgramFeatures features;
        const char* fault;                // nullptr: the programs can be written
    };
    // The coordinate budget is layers + lights + one for a shadow lookup. Six layers, a light and
    // a shadow map make 8 and fit; seven make 9 and don't. With a caustics layer among the seven,
    // the lookup shares that layer's coordinate and the sum is 8 again.
    const Case cases[] = {
        {"two caustics layers", Surface ({CAUSTICS | MULTIPLY_BLEND, kColourLayer, CAUSTICS | ADD_BLEND}),
         "layers 1 and 3 are both caustics (SPEC) layers; a surface takes one"},
        {"two height layers", specular (Surface ({HEIGHT_MAP, kColourLayer, HEIGHT_MAP})),
         "layers 1 and 3 are both height (DIFF) layers; a surface takes one"},
        {"a height layer without specular", Surface ({kColourLayer, HEIGHT_MAP}),
         "layer 2 is a height (DIFF) layer but the surface has no specular level above 0.001"},
        {"a height layer with specular", specular (Surface ({kColourLayer, HEIGHT_MAP})), nullptr},
        {"UV layer 7 with a normal map",
         bumped (Surface ({kColourLayer, kColourLayer, kColourLayer, kColourLayer, kColourLayer, kColourLayer,
                           kColourLayer, NORMAL_MAP | UV_MAPPED})),
         "layer 7 is UV mapped, but on a normal-mapped surface the texture coordinates of layers 7 and 8 carry the "
         "tangent frame"},
        {"seven layers and two lights", Surface ({0, 0, 0, 0, 0, 0, kColourLayer}, {1, 1}),
         "7 layers and 2 lights need 9 texture coordinates; this driver interpolates 8"},
        {"eight layers, no light, a shadow map", shadowed (Surface ({0, 0, 0, 0, 0, 0, 0, kColourLayer})),
         "8 layers and 0 lights need 9 texture coordinates; this driver interpolates 8"},
        {"seven layers, a light, a shadow map: the lookup's own coordinate is the ninth",
         shadowed (Surface ({0, 0, 0, 0, 0, 0, kColourLayer}, {0})),
         "7 layers and 1 lights need 9 texture coordinates; this driver interpolates 8"},
        {"six layers, a light, a shadow map", shadowed (Surface ({0, 0, 0, 0, 0, kColourLayer}, {0})), nullptr},
        {"seven layers with the caustics projection, a light, a shadow map",
         shadowed (Surface ({0, 0, 0, 0, 0, 0, CAUSTICS | ADD_BLEND}, {0})), nullptr},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so a message left by the previous one cannot satisfy the
        // comparison.
        char fault[256] = "";
        EXPECT_EQ (CheckProgramFeatures (c.features, limits, fault, sizeof fault), c.fault == nullptr) << c.what;
        // An accepted surface must leave the buffer empty. The null pointer is mapped to an empty
        // string because EXPECT_STREQ treats the two as different.
        EXPECT_STREQ (fault, c.fault != nullptr ? c.fault : "") << c.what;
    }
}

}  // namespace
