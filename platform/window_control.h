// For the replay tool: the window's size, and a hook into the message loop.
#pragma once

namespace platform {

// Replaces the size every later createWindow asks for (the replay tool's --size).
void overrideWindowSize(int width, int height);

// Called at the start of every peekMessage, before the queue is looked at: the replay tool
// feeds its script here (clock, input, messages) and prints the previous pass.
using PassHook = void (*)();
void setPassHook(PassHook hook);

} // namespace platform
