// The light-cycle model, compiled once into a red and a blue display list.
#pragma once
#include <cstdint>

struct GLUquadric;

struct CycleModel {
    GLUquadric* quadric;
    uint32_t lists[2]; // 0: red (player 1), 1: blue (player 2)
};

// Start-up; the lists die with the rendering context.
extern CycleModel cycleModel;

void buildCycleModels(); // needs the rendering context current
// The commands of one model in body colour B and dark colour D (red, green, blue), for a list
// being compiled.
void drawCycleModelGeometry(const float (&body)[3], const float (&dark)[3]);
