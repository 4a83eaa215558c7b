// Vertex program text: skinning, tangent frame, fog, view vector, lights, layers, radiance transfer.
#include "shaders/vertex_program.h"

#include "assets/scene.h"
#include "shaders/object_data.h"
#include "shaders/program_builder.h"
#include "shaders/program_rules.h"
#include "shaders/program_slots.h"
#include "shaders/surface_features.h"

namespace {

// Position of one bone's matrix rows (a0.x selects the bone), and its normal rotation.
constexpr const char* kBonePosition =
    "DP4 eyeVertex.x,vertex.position,matrices[a0.x];\nDP4 eyeVertex.y,vertex.position,matrices[a0.x+1];\n"
    "DP4 eyeVertex.z,vertex.position,matrices[a0.x+2];\nDP4 eyeVertex.w,vertex.position,matrices[a0.x+3];\n";
constexpr const char* kBoneNormal =
    "DP3 eyeNormal.x,vertex.normal,matrices[a0.x];\nDP3 eyeNormal.y,vertex.normal,matrices[a0.x+1];\n"
    "DP3 eyeNormal.z,vertex.normal,matrices[a0.x+2];\n";
// Tangent (t2) and binormal (t1) through one bone's matrix rows, as the normal.
constexpr const char* kBoneTangent =
    "DP3 t2.x,tan,matrices[a0.x];\nDP3 t2.y,tan,matrices[a0.x+1];\nDP3 t2.z,tan,matrices[a0.x+2];\n"
    "DP3 t1.x,bin,matrices[a0.x];\nDP3 t1.y,bin,matrices[a0.x+1];\nDP3 t1.z,bin,matrices[a0.x+2];\n";
constexpr const char* kNormalise =
    "DP3 eyeNormal.w, eyeNormal, eyeNormal;\nRSQ eyeNormal.w, eyeNormal.w;\nMUL eyeNormal.xyz, eyeNormal.w, eyeNormal;\n";
constexpr const char* kMatrices =
    "PARAM projection[4] = {state.matrix.projection};\nPARAM model[4] = {state.matrix.modelview};\n";
constexpr const char* kRigidPosition =
    "DP4 eyeVertex.x, model[0], vertex.position;\nDP4 eyeVertex.y, model[1], vertex.position;\n"
    "DP4 eyeVertex.z, model[2], vertex.position;\nDP4 eyeVertex.w, model[3], vertex.position;\n";
constexpr const char* kProjection =
    "DP4 result.position.x, projection[0], eyeVertex;\nDP4 result.position.y, projection[1], eyeVertex;\n"
    "DP4 result.position.z, projection[2], eyeVertex;\nDP4 result.position.w, projection[3], eyeVertex;\n";

// The bone matrices, the bone pair and the address register of a skinned program.
void AppendBoneSetup ()
{
    constexpr int rows = kMaxSkinBones * kBoneMatrixRows;
    AppendProgramFormat ("PARAM matrices[%d] = { program.local[%d..%d] };\nATTRIB bones=vertex.attrib[%d];\nADDRESS a0;\n",
                         rows, kVertexLocalBoneRows, kVertexLocalBoneRows + rows - 1, kAttributeBones);
}

// The two-bone blend: the first bone's rows (bones.y) weighted by bones.x plus the second's
// (bones.w) weighted by bones.z, for the position and, when asked, the normal.
void AppendBoneBlend (bool normal)
{
    AppendProgramText ("ARL a0.x,bones.y;\n");
    AppendProgramText (kBonePosition);
    AppendProgramText ("MUL tempVertex,eyeVertex,bones.x;\n");
    if (normal) {
        AppendProgramText (kBoneNormal);
        AppendProgramText ("MUL tempNormal,eyeNormal,bones.x;\n");
    }
    AppendProgramText ("ARL a0.x,bones.w;\n");
    AppendProgramText (kBonePosition);
    AppendProgramText ("MAD eyeVertex,eyeVertex,bones.z,tempVertex;\n");
    if (normal) {
        AppendProgramText (kBoneNormal);
        AppendProgramText ("MAD eyeNormal,eyeNormal,bones.z,tempNormal;\n");
    }
}

// The shadow distance below the shadow map's reference height, in all four components of
// texture coordinate 0.
void AppendDepthTail ()
{
    AppendProgramFormat ("SUB distVector.w,program.env[%d].y,eyeVertex.y;\n", kVertexEnvShadowBox);
    AppendProgramFormat ("\nMUL distVector.w,distVector.w,program.env[%d];\n", kVertexEnvShadowDepth);
    AppendProgramText ("MOV result.texcoord[0],distVector.w;\n");
}

// The two-bone blend of the position only (depth and colour programs).
void AppendSkinnedPosition ()
{
    AppendProgramText (kMatrices);
    AppendProgramText ("TEMP eyeVertex,distVector;\n");
    AppendProgramText ("TEMP tempVertex;");
    AppendBoneSetup ();
    AppendBoneBlend (false);
}

void AppendDeclarations (const QuarnProgramFeatures& f)
{
    if (!f.skinned)
        AppendProgramText ("OPTION ARB_position_invariant;\n");
    AppendProgramText (kMatrices);
    AppendProgramText ("TEMP eyeNormal,eyeVertex,lightVector,viewVector;\n");
    AppendProgramText ("PARAM half = {0.5,0.5,0.5,0.5};\n");
}

// Position and normal in the model-view space, a fixed world frame (the camera is in the projection).
void AppendPositionAndNormal (const QuarnProgramFeatures& f)
{
    if (f.skinned) {
        AppendProgramText ("TEMP tempVertex,tempNormal;");
        AppendBoneSetup ();
        AppendBoneBlend (true);
        AppendProgramText (kNormalise);
    } else {
        AppendProgramText ("DP3 eyeNormal.x, model[0], vertex.normal;\nDP3 eyeNormal.y, model[1], vertex.normal;\n"
                           "DP3 eyeNormal.z, model[2], vertex.normal;\n");
        AppendProgramText (kNormalise);
        AppendProgramText (kRigidPosition);
    }
}

// Tangent space axes -t2, -t1, t3; the binormal is recomputed from tangent and normal.
void AppendTangentFrame (const QuarnProgramFeatures& f)
{
    AppendProgramText ("TEMP t1,t2,t3;\n");
    AppendProgramFormat ("ATTRIB tan=vertex.attrib[%d];\nATTRIB bin=vertex.attrib[%d];\n", kAttributeTangent,
                         kAttributeBinormal);
    if (f.skinned) {
        // The model-view matrix of a skinned object is the identity: the tangent and binormal
        // take the same two-bone blend as the normal, through the same matrix rows.
        AppendProgramText ("ARL a0.x,bones.y;\n");
        AppendProgramText (kBoneTangent);
        AppendProgramText ("MUL tempNormal,t2,bones.x;\nMUL tempVertex,t1,bones.x;\n");
        AppendProgramText ("ARL a0.x,bones.w;\n");
        AppendProgramText (kBoneTangent);
        AppendProgramText ("MAD t2,t2,bones.z,tempNormal;\nMAD t1,t1,bones.z,tempVertex;\n");
    } else {
        AppendProgramText ("DP3 t2.x, model[0], tan;\nDP3 t2.y, model[1], tan;\nDP3 t2.z, model[2], tan;\n");
        AppendProgramText ("DP3 t1.x, model[0], bin;\nDP3 t1.y, model[1], bin;\nDP3 t1.z, model[2], bin;\n");
    }
    AppendProgramText ("MOV t3, eyeNormal;\n");
    AppendProgramText ("DP3 t2.w, t2, t2;\nRSQ t2.w, t2.w;MUL t2,t2,t2.w;\n");
    AppendProgramText ("XPD t1, t2,-t3;\n");
}

// Fog coordinate: distance to the viewer times fog.x over (height above fog.y, else 0) minus
// fog.z; the fragment program raises 2 to it.
void AppendFogCoordinate ()
{
    AppendProgramFormat ("SUB viewVector,eyeVertex,program.env[%d];\n", kVertexEnvViewer);
    AppendProgramText ("DP3 viewVector.w, viewVector, viewVector;\nRSQ viewVector.w, viewVector.w;\n");
    AppendProgramFormat ("RCP viewVector.w,viewVector.w;\nMUL viewVector.w,viewVector.w,program.env[%d].x;\n",
                         kVertexEnvFog);
    AppendProgramFormat ("SGE viewVector.y,eyeVertex.y,program.env[%d].y;\nMUL viewVector.z,viewVector.y,eyeVertex.y;\n"
                         "SUB viewVector.z,viewVector.z,program.env[%d].z;\n"
                         "RCP viewVector.z,viewVector.z;MUL result.fogcoord.x,viewVector.w,viewVector.z;\n",
                         kVertexEnvFog, kVertexEnvFog);
}

// The unit view vector packed into the secondary colour, in tangent space with a normal map.
void AppendViewVector (bool normalMap)
{
    AppendProgramFormat ("SUB viewVector,program.env[%d],eyeVertex;\n", kVertexEnvViewer);
    AppendProgramText ("DP3 viewVector.w, viewVector, viewVector;\nRSQ viewVector.w, viewVector.w;\n");
    AppendProgramText ("MUL viewVector.xyz, viewVector.w,viewVector;\n");
    if (!normalMap) {
        AppendProgramText ("MAD result.color.secondary,viewVector,half,half;\n");
    } else {
        AppendProgramText ("DP3 lightVector.x, -t2, viewVector;\nDP3 lightVector.y, -t1, viewVector;\n"
                           "DP3 lightVector.z, t3, viewVector;\n");
        AppendProgramText ("MAD result.color.secondary,lightVector,half,half;\n");
    }
}

void AppendTangentBlock (int coordinate)
{
    AppendProgramFormat ("DP3 result.texcoord[%d].x, -t2, lightVector;\nDP3 result.texcoord[%d].y, -t1, lightVector;\n"
                         "DP3 result.texcoord[%d].z, t3, lightVector;\n",
                         coordinate, coordinate, coordinate);
}

// Light vectors, unnormalised: only distant and point lights get a coordinate.
void AppendLightVectors (const QuarnProgramFeatures& f)
{
    const bool normalMap = f.normalMapLayer != 0;
    int lit = 0;
    for (int i = 0; i < f.lightCount; ++i) {
        const int coordinate = LightCoordinate (f.layerCount, lit);
        if (f.lightTypes[i] == kLightDistant) {
            if (!normalMap) {
                AppendProgramFormat ("MOV result.texcoord[%d],state.light[%d].position;\n", coordinate, i);
            } else {
                AppendProgramFormat ("MOV lightVector, state.light[%d].position;\n", i);
                AppendTangentBlock (coordinate);
            }
            ++lit;
        } else if (f.lightTypes[i] == kLightPoint) {
            if (!normalMap) {
                AppendProgramFormat ("SUB result.texcoord[%d],state.light[%d].position, eyeVertex;\n", coordinate, i);
            } else {
                AppendProgramFormat ("SUB lightVector, state.light[%d].position, eyeVertex;\n", i);
                AppendTangentBlock (coordinate);
            }
            ++lit;
        }
    }
}

// Projected x and z, and with the shadow map the scaled shadow distance in the third component and
// the normal's upward part in the fourth: the fragment program reads this coordinate for the
// shadow lookup too.
void AppendCausticsCoordinate (int layer, bool shadows)
{
    AppendProgramFormat ("PARAM Caustics=program.env[%d];\n", kVertexEnvCaustics);
    AppendProgramText ("SWZ lightVector,eyeVertex,x,z,0,1;\nMUL lightVector,lightVector,Caustics;\n");
    if (shadows) {
        AppendProgramFormat ("TEMP distVector;SUB distVector.w,program.env[%d].y,eyeVertex.y;\n", kVertexEnvShadowBox);
        AppendProgramFormat ("MUL lightVector.z,distVector.w,program.env[%d];\n", kVertexEnvShadowDepth);
        AppendProgramText ("MOV lightVector.w,eyeNormal.y;\n");
    }
    AppendProgramFormat ("MOV result.texcoord[%d],lightVector;\n", layer);
}

// A receiver without the caustics projection gets the same coordinate in a set of its own: the
// projected x and z, the scaled shadow distance and the normal's upward part.
void AppendShadowCoordinate (const QuarnProgramFeatures& f)
{
    AppendProgramText ("TEMP shadowVector;\nSWZ shadowVector,eyeVertex,x,z,0,1;\n");
    AppendProgramFormat ("MUL shadowVector,shadowVector,program.env[%d];\n", kVertexEnvCaustics);
    AppendProgramFormat ("SUB shadowVector.z,program.env[%d].y,eyeVertex.y;\n", kVertexEnvShadowBox);
    AppendProgramFormat ("MUL shadowVector.z,shadowVector.z,program.env[%d];\n", kVertexEnvShadowDepth);
    AppendProgramText ("MOV shadowVector.w,eyeNormal.y;\n");
    AppendProgramFormat ("MOV result.texcoord[%d],shadowVector;\n", ShadowCoordinate (f));
}

// Layer j's coordinate: the first of UV, reflection and caustics among its flags decides.
void AppendLayerCoordinates (const QuarnProgramFeatures& f)
{
    for (int j = 0; j < f.layerCount; ++j) {
        const uint32_t flags = f.layerFlags[j];
        if (flags & UV_MAPPED)
            AppendProgramFormat ("MOV result.texcoord[%d],vertex.texcoord[%d];\n", j, j);
        else if (flags & REFLECTION)
            AppendProgramFormat ("SWZ eyeNormal,eyeNormal,x,y,z,1;\nMOV result.texcoord[%d],eyeNormal;\n", j);
        else if (flags & CAUSTICS)
            AppendCausticsCoordinate (j, f.shadows != 0);
    }
}

// Each channel sums the 16 coefficients against that channel's four weight vectors; this colour
// replaces the packed normal written before.
void AppendRadianceTransferColour ()
{
    static_assert (kTransferAttributes == 4 && kShLightSlotsPerChannel == 4, "one DP4 per attribute and slot");
    AppendProgramText ("TEMP PRT,res;\n");
    const char channels[3] = {'x', 'y', 'z'};
    for (int c = 0; c < 3; ++c) {
        const int env = kVertexEnvShLights + kShLightSlotsPerChannel * c;
        const int a = kAttributeTransfer;
        AppendProgramFormat ("DP4 PRT.x,vertex.attrib[%d],program.env[%d];\nDP4 PRT.y, vertex.attrib[%d],program.env[%d];\n"
                             "DP4 PRT.z, vertex.attrib[%d],program.env[%d];\nDP4 PRT.w, vertex.attrib[%d],program.env[%d];\n",
                             a, env, a + 1, env + 1, a + 2, env + 2, a + 3, env + 3);
        AppendProgramFormat ("DP4 res.%c,PRT,1;\n", channels[c]);
    }
    AppendProgramText ("MOV result.color.primary,res;\n");
}

}  // namespace

void AppendVertexProgramBody (const QuarnProgramFeatures& f)
{
    AppendDeclarations (f);
    AppendPositionAndNormal (f);
    // A two-sided surface seen from behind is lit on that side: the normal turns to the viewer.
    // (Decided per vertex: the fragment dialect has no facing.)
    if (f.twoSided)
        AppendProgramFormat ("SUB lightVector,program.env[%d],eyeVertex;\nDP3 lightVector.w,lightVector,eyeNormal;\n"
                             "SLT lightVector.w,lightVector.w,0;\nMAD lightVector.w,lightVector.w,-2,1;\n"
                             "MUL eyeNormal.xyz,eyeNormal,lightVector.w;\n",
                             kVertexEnvViewer);
    if (f.normalMapLayer != 0)
        AppendTangentFrame (f);
    else
        AppendProgramText ("MAD result.color.primary,eyeNormal,half,half;\n");
    if (f.fog)
        AppendFogCoordinate ();
    if (f.specular)
        AppendViewVector (f.normalMapLayer != 0);
    AppendLightVectors (f);
    AppendLayerCoordinates (f);
    if (f.shadows && CausticsProjectionLayer (f) < 0)
        AppendShadowCoordinate (f);
    if (f.radianceTransfer)
        AppendRadianceTransferColour ();
    // A skinned program is not position-invariant: the bone matrices end in the model-view space.
    if (f.skinned)
        AppendProgramText (kProjection);
}

std::string VertexProgramText (const QuarnProgramFeatures& features)
{
    BeginProgramText (GL_VERTEX_PROGRAM_ARB);
    AppendVertexProgramBody (VertexProgramSignature (features));
    EndProgramText ();
    return std::string (ProgramText (), ProgramTextLength ());
}

uint32_t BuildVertexProgram (const QuarnProgramFeatures& features)
{
    RequireProgramFeatures (features);
    uint32_t program = 0;
    BeginProgram (&program, GL_VERTEX_PROGRAM_ARB);
    AppendVertexProgramBody (VertexProgramSignature (features));
    EndProgram (program, GL_VERTEX_PROGRAM_ARB);
    return program;
}

void BuildDepthPrograms (uint32_t* skinnedDepth, uint32_t* rigidDepth)
{
    SetProgramOwner ("skinned depth vertex program");
    BeginProgram (skinnedDepth, GL_VERTEX_PROGRAM_ARB);
    AppendSkinnedPosition ();
    AppendDepthTail ();
    AppendProgramText (kProjection);
    EndProgram (*skinnedDepth, GL_VERTEX_PROGRAM_ARB);

    SetProgramOwner ("rigid depth vertex program");
    BeginProgram (rigidDepth, GL_VERTEX_PROGRAM_ARB);
    AppendProgramText ("OPTION ARB_position_invariant;\n");
    AppendProgramText (kMatrices);
    AppendProgramText ("TEMP eyeVertex,distVector;\n");
    AppendProgramText (kRigidPosition);
    AppendDepthTail ();
    EndProgram (*rigidDepth, GL_VERTEX_PROGRAM_ARB);
}

void BuildDepthPackingProgram (uint32_t* program)
{
    // d in texture coordinate 0 becomes (floor r, floor g, floor b, floor a) / 255 with r = 255 d,
    // g = 255 frac r, b = 255 frac g, a = 255 frac b: whole 255ths, which the 8-bit channels hold
    // exactly and the fragment programs' weights read back as d. (In 256ths each channel from 128
    // up was stored one step short, and every distance past 0.5 read back 1/255 too near, more than
    // half the comparison's bias.)
    SetProgramOwner ("depth-packing fragment program");
    BeginProgram (program, GL_FRAGMENT_PROGRAM_ARB);
    AppendProgramText ("PARAM divider=0.00392156862;");
    AppendProgramText ("PARAM multiplier=255.0;");
    AppendProgramText ("TEMP temp_color;");
    AppendProgramText ("MUL temp_color.r,fragment.texcoord[0].r,multiplier;");
    AppendProgramText ("FRC temp_color.g,temp_color.r;");
    AppendProgramText ("MUL temp_color.g,temp_color.g,multiplier;");
    AppendProgramText ("FRC temp_color.b,temp_color.g;");
    AppendProgramText ("MUL temp_color.b,temp_color.b,multiplier;");
    AppendProgramText ("FRC temp_color.a,temp_color.b;");
    AppendProgramText ("MUL temp_color.a,temp_color.a,multiplier;");
    AppendProgramText ("FLR temp_color,temp_color;");
    AppendProgramText ("MUL temp_color,temp_color,divider;");
    AppendProgramText ("MOV result.color,temp_color;\n");
    EndProgram (*program, GL_FRAGMENT_PROGRAM_ARB);
}

void BuildSkinnedColourProgram (uint32_t* program)
{
    SetProgramOwner ("skinned colour vertex program");
    BeginProgram (program, GL_VERTEX_PROGRAM_ARB);
    AppendSkinnedPosition ();
    AppendProgramText ("MOV result.color.primary,vertex.color.primary;\n");
    AppendProgramText (kProjection);
    EndProgram (*program, GL_VERTEX_PROGRAM_ARB);
}

void GenerateVertexProgram (QuarnScene* scene, const QuarnObjectData* data, int objectIndex, int surfaceIndex,
                            bool nvFragment)
{
    const QuarnProgramFeatures features = GatherProgramFeatures (scene, data, objectIndex, surfaceIndex, nvFragment);
    QuarnObject& object = scene->objects[objectIndex];
    QuarnSurfaceEntry& entry = object.surfaces[surfaceIndex];
    SetProgramOwner ("vertex program of object %s, surface \"%s\"", object.fileName,
                     data != nullptr && surfaceIndex < data->surfaceCount ? data->surfaces[surfaceIndex].name : "?");
    entry.vertexProgram = BuildVertexProgram (features);
}
