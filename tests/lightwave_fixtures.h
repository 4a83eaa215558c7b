// The real LightWave files the readers are tested on, written by tools none of us wrote. They lie in
// tests/fixtures/lightwave with their licences and sources (see its README), so every checkout has
// them and a test that cannot find one fails.
#pragma once

#include <string>

// The fixtures' folder, ending in '/'.
inline const std::string kLightWaveFixtures = QUARN_SOURCE_DIR "/tests/fixtures/lightwave/";
