// lightcycle-replay's script: JSON Lines, one object per loop pass, read as the replay goes so
// that a script of any length takes the same memory; and when it is a recording, its first line
// (the counter frequency and what the game started with) and its final one (the state the game
// ended in).
#pragma once
#include "tools/replay/script_json.h"
#include "tools/replay/script_source.h"
#include "tools/replay/script_state.h"

// Reads on to the next line that stands for passes, into script.line; false at the end of the
// script. A line that cannot be used is a ScriptError; in a recording it ends the reading
// instead, noted in brokenLine, so that the replay goes as far as the recording does. A read
// error is a ScriptReadError, not the script's end.
bool readScriptLine(Script& script, ScriptSource& source);
