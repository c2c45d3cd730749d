// The sixteen images the game reads, drawn by us.
#pragma once

int writeImages(const char* directory); // 0 on success, -1 on failure
