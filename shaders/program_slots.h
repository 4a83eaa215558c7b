// The numbering the generated programs and the passes that feed them share: program environment
// and local parameter slots, generic vertex attributes, texture units and coordinates, and the NV
// dialect's named parameters. The generators print these numbers and names into the text; the
// scene pass, the shadow pass and the light projection set the same slots.
#pragma once

// Vertex program environment parameters. The scene set-up sets the camera, caustics and fog slots
// every frame; the shadow slots are set only while shadows are drawn (by both passes); the light
// projection sets its twelve slots per frame and again per object with radiance transfer.
enum VertexEnvSlot : int {
    kVertexEnvCamera = 0,                 // camera position in scene coordinates (cx, cy, cz, 0)
    kVertexEnvViewer = 1,                 // camera in base coordinates (-cx, cy, -cz, 0): origin of view vector and fog distance
    kVertexEnvCaustics = 3,               // caustics projection scale (s, s, 0, 1)
    kVertexEnvShadowDepth = 4,            // shadow distance scale (d, d, d, d)
    kVertexEnvShadowBox = 5,              // shadow box centre (X, Y, Z) and half-size W; y is the map's reference height
    kVertexEnvFog = 6,                    // fog distance scale, height threshold, height offset, 0
    kVertexEnvShLights = 10,              // light projection: red 10-13, green 14-17, blue 18-21
};
constexpr int kShLightSlotsPerChannel = 4;  // four weight vectors of four coefficients per colour channel

// Vertex program local parameters: the bone matrices of a skinned object, set per object.
constexpr int kMaxSkinBones = 50;         // bone matrices in program.local: four rows per bone
constexpr int kBoneMatrixRows = 4;
constexpr int kVertexLocalBoneRows = 0;   // bone b's rows at kVertexLocalBoneRows + 4b .. + 4b + 3

// Fragment program environment parameters (ARB dialect; the NV dialect reads the same values as
// named parameters below).
enum FragmentEnvSlot : int {
    kFragmentEnvCamera = 0,               // as kVertexEnvCamera
    kFragmentEnvViewer = 1,               // as kVertexEnvViewer
    kFragmentEnvShadowOffset = 4,         // (X / 2W + 0.5, Z / 2W + 0.5, r, 0): added to the scaled shadow coordinate;
                                          // r = the lookup's reach in distance units, the slope bias per unit of slope
    kFragmentEnvShadowScale = 5,          // (k, k, 0, 1), k = 1 / (2 W causticsScale)
    kFragmentEnvShadowShade = 6,          // (shadowGradient, shadowFloor, 0, 1): soft-shadow gain, least light in shadow
    kFragmentEnvAmbient = 7,              // the scene's ambient light (r, g, b, 0), LightWave's meaning only
};

// Fragment program local parameters (ARB dialect), set per surface.
constexpr int kFragmentLocalGlow = 0;     // (glow, 0, 0, 1)

// Named parameters of the NV fragment dialect, set per program.
constexpr const char* kNamedShadowOffset = "shadow4";  // as kFragmentEnvShadowOffset
constexpr const char* kNamedShadowScale = "shadow5";   // as kFragmentEnvShadowScale
constexpr const char* kNamedShadowShade = "env6";      // as kFragmentEnvShadowShade
constexpr const char* kNamedGlow = "glow";             // (glow, 0, 0, 1)
constexpr const char* kNamedShininess = "shininess";   // (glossiness, alpha before the alpha layers, 0, 0)
constexpr const char* kNamedFogColour = "fog_color";   // (fog r, g, b, 1), only with fog
constexpr char kNamedFirstDiffuse = 'a';  // light i's diffuse product is named 'a' + i
constexpr char kNamedFirstSpecular = 'A'; // light i's specular product is named 'A' + i

// Generic vertex attributes of the surfaces' interleaved vertices (position and normal are the
// fixed arrays, a layer's UV its texture coordinate array).
constexpr int kAttributeBones = 1;        // bone pair: weight, first row, weight, first row
constexpr int kAttributeTransfer = 3;     // 3 to 6: the sixteen radiance-transfer coefficients, four each
constexpr int kTransferAttributes = 4;
constexpr int kAttributeTangent = 14;
constexpr int kAttributeBinormal = 15;

// Texture units and coordinates: layer j is sampled from unit j with coordinate j; light i's vector
// arrives in coordinate (layer count + i); the packed shadow map sits on the unit after the layers.
constexpr int LightCoordinate (int layerCount, int light) { return layerCount + light; }
constexpr int ShadowMapUnit (int layerCount) { return layerCount; }
