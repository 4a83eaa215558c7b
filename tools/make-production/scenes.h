// The film's six scenes: their scene files and the envelope files their looks need.
#pragma once

#include "tools/make-production/production.h"

// Scene files, named after the per-scene looks they get. The tunnel's name is in no row of the
// table, so it gets the fallback look.
namespace scene {
constexpr const char* kTitle = "Demo/Login.lws";                        // glow at half size, green
constexpr const char* kSeabed = "Demo/Scena_z_dziadem_dno.lws";         // plain shadows kept at 0.3 light, caustics, fog
constexpr const char* kTunnel = "Demo/Tunel.lws";                       // the fallback look
constexpr const char* kCliff = "Demo/Scena_z_skarpa_babelki.lws";       // shadows, fades by envelope
constexpr const char* kLeap = "Demo/Scena_z_wielorybem_skacze.lws";     // shadows graded by distance
constexpr const char* kCredits = "Demo/FullscreenMime.lws";             // glow and grading off
}  // namespace scene

void AddScenes (Production* production);
