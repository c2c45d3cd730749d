// lightcycle-replay on a network game's recording: the rules alone, stepped tick by tick with
// both players' recorded inputs, as each machine stepped them once both were known.
#pragma once
#include "tools/replay/network_recording.h"

// Plays the recording from its start and prints, per line of ticks, the tick it ends at, the
// score and who has crashed. The exit status: 0 when every check and the final line agree, 3
// naming the first tick that differs (or a recording cut short), 2 for a line it cannot use.
int replayNetworkRecording(ScriptSource& source);
