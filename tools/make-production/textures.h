// The film's pictures: object textures, the animated plasma, the clip pictures and masks and the
// loading picture. Names are the archive names that objects and scripts refer to.
#pragma once

#include "tools/make-production/production.h"

namespace texture {
constexpr const char* kSand = "Demo/Tex/Sand.jpg";
constexpr const char* kSandNormal = "Demo/Tex/SandNormal.bmp";
constexpr const char* kSandHeight = "Demo/Tex/SandHeight.bmp";
constexpr const char* kCaustics = "Demo/Tex/Caustics.tga";
constexpr const char* kGlitter = "Demo/Tex/Glitter.tga";           // the sea's projected sparkle
constexpr const char* kRock = "Demo/Tex/Rock.jpg";
constexpr const char* kRockNormal = "Demo/Tex/RockNormal.bmp";
constexpr const char* kPanel = "Demo/Tex/Panel.jpg";
constexpr const char* kPanelNormal = "Demo/Tex/PanelNormal.bmp";
constexpr const char* kPanelGloss = "Demo/Tex/PanelGloss.bmp";     // specular exponent (RIND layer)
constexpr const char* kPanelSpecular = "Demo/Tex/PanelSpec.bmp";   // specular colour (GLOS layer)
constexpr const char* kStrip = "Demo/Tex/Strip.tga";               // luminous strips, run-length encoded
constexpr const char* kBubble = "Demo/Tex/Bubble.tga";
constexpr const char* kBubbleAlpha = "Demo/Tex/BubbleAlpha.bmp";
constexpr const char* kSkin = "Demo/Tex/Skin.jpg";
constexpr const char* kSkinNormal = "Demo/Tex/SkinNormal.bmp";
constexpr const char* kSky = "Demo/Tex/Sky.jpg";                   // reflection map, looked up by the normal
constexpr const char* kMarble = "Demo/Tex/Marble.jpg";
constexpr const char* kWater = "Demo/Tex/Water.jpg";
constexpr const char* kLighthouse = "Demo/Tex/Lighthouse.png";   // the tower's bands, projected round it
constexpr int kLighthouseBands = 6;                                // red at the picture's foot, white, red …
constexpr const char* kNebula = "Demo/Tex/Nebula.jpg";             // the title's far backdrop: clouds and stars
constexpr const char* kEveningSky = "Demo/Tex/EveningSky.jpg";     // the leap's sky, the horizon its bottom row
constexpr const char* kStageFloor = "Demo/Tex/StageFloor.jpg";     // the credits' floor, fading out from its middle
constexpr const char* kTitlePlate = "Demo/Tex/TitlePlate.tga";
constexpr const char* kTitleGlow = "Demo/Tex/TitleGlow.bmp";
// The plasma: kPlasmaFrames frames kPlasmaPrefix + 000 … + kPlasmaSuffix.
constexpr const char* kPlasmaPrefix = "Demo/Tex/Plasma/plasma";
constexpr const char* kPlasmaSuffix = ".tga";
constexpr int kPlasmaDigits = 3;
constexpr int kPlasmaFrames = 8;

constexpr const char* kClipTitleColor = "Demo/Clips/TitleColor.jpg";
constexpr const char* kClipTitleMask = "Demo/Clips/TitleMask.bmp";
constexpr const char* kClipSubtitleMask = "Demo/Clips/SubtitleMask.bmp";
constexpr const char* kClipTunnelMask = "Demo/Clips/TunnelMask.bmp";  // the tunnel's title, drawn electric
constexpr const char* kClipTunnelShade = "Demo/Clips/TunnelShade.bmp";  // a soft dark rim round its letters
constexpr const char* kClipShade = "Demo/Clips/Shade.jpg";           // the rim's colour: deep blue-black
constexpr const char* kClipCredits = "Demo/Clips/Credits.tga";     // four banners, one above the other
constexpr int kCreditBanners = 4;

constexpr const char* kLoadingPicture = "Demo/VodidAvore.jpg";
}  // namespace texture

void AddTextures (Production* production);
