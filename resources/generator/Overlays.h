// Procedural overlays, each a pure function of its recipe (JSON), its seed and its size: light
// leaks (glows on black for the screen blend), dust and scratches (specks on black), frames
// (RGBA with a transparent centre) and the film grain texture (around mid-grey for the overlay
// blend).
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "resources/generator/Canvas.h"

namespace ardeno::resgen {

// Light that fogged the film through the camera back: warm burns from an edge or corner.
Canvas renderLeak(const nlohmann::json& recipe, std::uint64_t seed, int width, int height);
// Light that bounced inside the lens: flares with ghosts, bokeh, prism rainbows, haze.
Canvas renderFlare(const nlohmann::json& recipe, std::uint64_t seed, int width, int height);
Canvas renderDust(const nlohmann::json& recipe, std::uint64_t seed, int width, int height);
// RGBA; `design` is one entry of the frame list.
Canvas renderFrame(const nlohmann::json& design, std::uint64_t seed, int width, int height);
Canvas renderGrain(const nlohmann::json& recipe, std::uint64_t seed, int width, int height);

}  // namespace ardeno::resgen
