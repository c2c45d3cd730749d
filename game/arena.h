// The arena's measures, shared by the rules and the drawing.
#pragma once

constexpr float arenaHalfSize = 2000.0f; // the boundary walls stand at +-2000 on x and z
constexpr float floorHeight = -10.0f;    // the grid floor; light walls stand on it and sink to it
