// The film's objects: geometry, surfaces and texture layers, one LWO2 (or LWO3) file each.
#pragma once

#include "tools/make-production/production.h"

namespace object {
constexpr const char* kSeabed = "Demo/Obj/Seabed.lwo";
constexpr const char* kCliff = "Demo/Obj/Cliff.lwo";
constexpr const char* kRock = "Demo/Obj/Rock.lwo";
constexpr const char* kWhale = "Demo/Obj/Whale.lwo";
// The same two without the caustics of the water, for the scene above the sea.
constexpr const char* kRockInAir = "Demo/Obj/RockInAir.lwo";
constexpr const char* kWhaleInAir = "Demo/Obj/WhaleInAir.lwo";
constexpr const char* kFractal = "Demo/Obj/Fractal.lwo";
constexpr const char* kBubble = "Demo/Obj/Bubble.lwo";
constexpr const char* kTunnel = "Demo/Obj/Tunnel.lwo";
constexpr const char* kTitlePlate = "Demo/Obj/TitlePlate.lwo";
constexpr const char* kCrystal = "Demo/Obj/Crystal.lwo";
constexpr const char* kSea = "Demo/Obj/Sea.lwo";
constexpr const char* kKnot = "Demo/Obj/Knot.lwo";
constexpr const char* kPedestal = "Demo/Obj/Pedestal.lwo";
constexpr const char* kTitleSky = "Demo/Obj/TitleSky.lwo";      // a far plane behind the title, facing -z
constexpr const char* kEveningSky = "Demo/Obj/EveningSky.lwo";  // a ring of sky round the sea, facing in
constexpr const char* kStageFloor = "Demo/Obj/StageFloor.lwo";  // a wide floor under the credits' pedestal
constexpr const char* kLighthouse = "Demo/Obj/Lighthouse.lwo";  // LWO3, its bands projected round the tower
constexpr const char* kBuoy = "Demo/Obj/Buoy.lwo";              // subdivision patches
constexpr const char* kBuoyMark = "Demo/Obj/BuoyMark.lwo";      // the buoy's top mark, its child
}  // namespace object

// The lighthouse tower's height, its base at y = 0; the lantern and the roof stand above it.
constexpr float kLighthouseTower = 7.0f;

// The whale's skeleton: kWhaleBones bones in a chain from the head (at z = kWhaleLength) back to
// the tail, each kWhaleLength / kWhaleBones long, weight maps "Bone1" … along the body.
constexpr int kWhaleBones = 5;
constexpr float kWhaleLength = 6.0f;

// The tunnel's centre line at s in [0, 1] (scene units); the tunnel object and the camera that
// flies through it both follow it.
struct TunnelPoint {
    float x, y, z;
};
TunnelPoint TunnelCentre (float s);
constexpr float kTunnelRadius = 3.5f;

// The height of the sea floor terrain and of the cliff terrain at (x, z), so that scenes can set
// things on them.
float SeabedHeight (float x, float z);
float CliffHeight (float x, float z);

void AddObjects (Production* production);
