// The game's icon at every size it is shown: the window's and the desktop theme's.
#pragma once

constexpr int windowIconSide = 64;          // pixels, written as the game's icon.bmp
constexpr int themeIconSides[] = {48, 256}; // written as lightcycle-SIDE.png

// Writes the window icon and the theme's PNG icons into directory; 0 on success, -1 on failure.
int writeIcons(const char* directory);
