// WAV files loaded into voices.
#pragma once

int loadSound(const char* fileName); // voice handle, or -1
