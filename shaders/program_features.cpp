// Program keys and signatures: what the program caches are keyed by.
#include "shaders/program_features.h"

#include "assets/scene.h"

namespace {

// Shift counts past 31 wrap round: the seventh layer's fragment code lands on bits 1 to 4.
uint32_t Shifted (uint32_t value, int count)
{
    // A shift by 32 or more is undefined for a 32-bit value, so the mask keeps the keys defined.
    // Bits pushed past the top are dropped.
    return value << (count & 31);
}

// The order of the tests is the rule: a layer that is both UV mapped and CAUSTICS gets 1, so code
// 3 is left for a pure caustics projection. Codes fit the two bits per layer that VertexProgramKey
// gives them.
uint32_t VertexLayerCode (uint32_t flags)
{
    if (flags & UV_MAPPED)
        return 1;
    if (flags & REFLECTION)
        return 2;
    if (flags & CAUSTICS)
        return 3;
    return 0;
}

uint32_t FragmentLayerCode (uint32_t flags)
{
    uint32_t blend = 0;
    if (flags & MULTIPLY_BLEND)
        blend = 1;
    else if (flags & ADD_BLEND)
        blend = 2;
    uint32_t role = 0;
    if (flags & NORMAL_MAP)
        role = 3;
    else if (flags & SPECULAR_MAP)
        role = 4;
    else if (flags & GLOSS_MAP)
        role = 5;
    else if (flags & HEIGHT_MAP)
        role = 6;
    else if (flags & (TRANSPARENCY | TRANSLUCENCY | LUMINOSITY))
        role = 7;
    else if (flags & CAUSTICS)
        role = 8;
    else if (flags & REFLECTION)
        role = 9;
    // The two codes overlap: MULTIPLY_BLEND with NORMAL_MAP gives 1 | 3 = 3, and so does ADD_BLEND
    // with 2 | 3. The signature keeps the flags themselves and tells such layers apart.
    return blend | role;
}

}  // namespace

int CausticsProjectionLayer (const QuarnProgramFeatures& f)
{
    for (int j = 0; j < f.layerCount && j < kMaxLayers; ++j)
        if (VertexLayerCode (f.layerFlags[j]) == 3)
            return j;
    return -1;
}

int ShadowCoordinate (const QuarnProgramFeatures& f)
{
    const int caustics = CausticsProjectionLayer (f);
    // With 2 layers and 3 lights, sets 0 to 4 are taken and the shadow gets set 5; if layer index
    // 1 is the caustics projection, the answer is 1.
    return caustics >= 0 ? caustics : f.layerCount + f.lightCount;
}

uint32_t VertexProgramKey (const QuarnProgramFeatures& f)
{
    uint32_t key = 0;
    if (f.skinned)
        key |= 0x1;
    if (f.fog)
        key |= 0x2;
    if (f.shadows)
        key |= 0x4;
    if (f.normalMapLayer != 0)
        key |= 0x8;
    if (f.specular)
        key |= 0x10;
    // Counts up to 7 stay in bits 5 to 7; a count of 8 sets bit 8, which the first light's distant
    // flag also uses.
    key |= Shifted (f.lightCount, 5);
    for (int i = 0; i < f.lightCount; ++i)
        if (f.lightTypes[i] == kLightDistant)
            key |= Shifted (1, 8 + i);
    // Layer codes start right after the light bits: with 2 lights, layer index 1 uses bits 12 and
    // 13.
    for (int j = 0; j < f.layerCount; ++j)
        key |= Shifted (VertexLayerCode (f.layerFlags[j]), 8 + f.lightCount + 2 * j);
    // The key can be 0 when no feature sets a bit; AddProgram refuses that key.
    return key;
}

uint32_t FragmentProgramKey (const QuarnProgramFeatures& f)
{
    uint32_t key = 0;
    if (f.fog)
        key |= 0x1;
    if (f.shadows && f.shadowStyle == 1)
        key |= 0x2;
    if (f.shadows && f.shadowStyle == 2)
        key |= 0x4;
    if (f.normalMapLayer != 0)
        key |= 0x8;
    if (f.specular)
        key |= 0x10;
    if (f.glow)
        key |= 0x20;
    key |= Shifted (f.lightCount, 6);
    // Layer index 5 starts at bit 29, so the top bit of its code is lost: a code of 8 adds nothing
    // to the key.
    for (int j = 0; j < f.layerCount; ++j)
        key |= Shifted (FragmentLayerCode (f.layerFlags[j]), 9 + 4 * j);
    return key;
}

QuarnProgramFeatures VertexProgramSignature (const QuarnProgramFeatures& f)
{
    // Fields not copied below stay zero and compare equal, so glow or ambient light alone never
    // splits vertex programs. An input newly read by the vertex text must be copied here.
    QuarnProgramFeatures s {};
    s.skinned = f.skinned != 0;
    s.fog = f.fog != 0;
    s.shadows = f.shadows != 0;
    s.specular = f.specular != 0;
    s.normalMapLayer = f.normalMapLayer != 0;
    s.radianceTransfer = f.radianceTransfer != 0;
    s.twoSided = f.twoSided != 0;
    s.lightCount = f.lightCount;
    s.layerCount = f.layerCount;
    // Distant and point lights get a coordinate each; every other type is alike: none.
    for (int i = 0; i < f.lightCount && i < kMaxProgramLights; ++i) {
        const int32_t type = f.lightTypes[i];
        s.lightTypes[i] = (type == kLightDistant || type == kLightPoint) ? type : kLightSpot;
    }
    // The first of these flags decides what a layer's coordinate is.
    for (int j = 0; j < f.layerCount && j < kMaxLayers; ++j) {
        const uint32_t flags = f.layerFlags[j];
        s.layerFlags[j] = (flags & UV_MAPPED) ? UV_MAPPED : (flags & REFLECTION) ? REFLECTION : (flags & CAUSTICS);
    }
    return s;
}

QuarnProgramFeatures FragmentProgramSignature (const QuarnProgramFeatures& f)
{
    constexpr uint32_t kMixAmount = 0xFFu << kMixAmountShift;
    // REFLECTION is missing here although FragmentLayerCode reads it, so equal signatures can come
    // with different keys.
    constexpr uint32_t kFragmentFlags = MULTIPLY_BLEND | ADD_BLEND | NORMAL_MAP | LUMINOSITY | CAUSTICS |
                                        TRANSPARENCY | TRANSLUCENCY | SPECULAR_MAP | GLOSS_MAP | HEIGHT_MAP |
                                        BUMP_HEIGHT | REFLECTION_MIX | kMixAmount;
    QuarnProgramFeatures s {};
    s.fog = f.fog != 0;
    s.shadows = f.shadows != 0;
    s.shadowStyle = f.shadowStyle == 2 ? 2 : 0;  // style 2 changes the shadow block and drops fog
    s.specular = f.specular != 0;
    s.glow = f.glow != 0;
    s.normalMapLayer = f.normalMapLayer;
    // Set before the next two fields, which read it from s.
    s.nvFragment = f.nvFragment != 0;
    s.radianceTransfer = !s.nvFragment && f.radianceTransfer != 0;  // the NV dialect always lights per pixel
    s.ambient = !s.nvFragment && f.ambient != 0;  // the NV dialect adds no ambient light
    s.lightCount = f.lightCount;
    s.layerCount = f.layerCount;
    // With the shadow map, which layer's coordinate is the caustics projection decides where the
    // lookup reads.
    const uint32_t coordinateFlags = s.shadows ? UV_MAPPED | REFLECTION : 0;
    for (int j = 0; j < f.layerCount && j < kMaxLayers; ++j)
        s.layerFlags[j] = f.layerFlags[j] & (kFragmentFlags | coordinateFlags);
    return s;
}
