// The menu bar's items and what each command does.
#pragma once
#include <cstdint>

#include "platform/menu.h"

extern const platform::MenuItem menuResource[]; // menu 101, in order
extern const int menuResourceCount;

void handleMenuCommand(uintptr_t identifier); // every command, known or not
