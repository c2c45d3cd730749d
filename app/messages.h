// The messages from outside the game, as a recording writes them down and a script posts them:
// "esc" and "f1" for the two keys, "close" for the close button, {"command": ID} for a menu
// command and {"size": [W, H]} for the new client size. The recorder writes them and the replay
// tool reads them, so both go by these names.
#pragma once
#include <string>
#include <string_view>

#include "platform/window.h"

// The members of the two messages that are written as an object.
constexpr const char* commandMessageKey = "command";
constexpr const char* sizeMessageKey = "size";

// The message in JSON, as a script holds it; empty for one no script can hold.
std::string scriptMessageText(const platform::Message& message);
// The message a script names by a word; false when the word names none.
bool messageNamed(std::string_view word, platform::Message& message);
