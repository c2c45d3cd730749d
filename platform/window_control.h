// For the replay tool and recordings: the window's size, and hooks into the message loop.
#pragma once
#include "platform/window.h"

namespace platform {

// Replaces the size every later createWindow asks for (the replay tool's --size).
void overrideWindowSize(int width, int height);

// Called at the start of every peekMessage, before the queue is looked at: the replay tool
// feeds its script here (clock, input, messages) and prints the previous pass.
using PassHook = void (*)();
void setPassHook(PassHook hook);
// Called for every message that comes from outside the game (keys, the desktop, the menu bar)
// as it enters the queue, all of them at the start of a pass: a recording notes them there.
using ArrivalHook = void (*)(const Message& message);
void setArrivalHook(ArrivalHook hook);

} // namespace platform
