// The arena's measures, shared by the rules and the drawing.
#pragma once

constexpr float arenaHalfSize = 2000.0f; // the boundary walls stand at +-2000 on x and z
constexpr float floorHeight = -10.0f;    // the grid floor; light walls stand on it and sink to it
// The boundary walls reach from below the floor to well above a light wall.
constexpr float arenaWallBottom = -20.0f;
constexpr float arenaWallTop = 110.0f;
