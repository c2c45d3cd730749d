// The four directions on the computer's maps, as the cycles number them, and the turns between
// them: what both the maps and Hard's search step along.
#pragma once

// The step of each direction on x and on z (0 toward -z, 1 toward +x, 2 toward +z, 3 toward -x).
constexpr int stepX[4] = {0, 1, 0, -1};
constexpr int stepZ[4] = {-1, 0, 1, 0};

constexpr int leftOf(int d) {
    return (d + 3) & 3;
}
constexpr int rightOf(int d) {
    return (d + 1) & 3;
}
