// The five sounds the game plays, synthesised by us.
#pragma once

int writeSounds(const char* directory); // 0 on success, -1 on failure
