/*
 * Turns window messages into the JSON a script holds and a script's words back into messages; one
 * table serves both directions, so the two cannot disagree on a word.
 */
#include "app/messages.h"

namespace {

struct NamedMessage {
    std::string_view word;
    platform::MessageId id;
    uintptr_t wParam; // the virtual key of a key down
};

constexpr NamedMessage namedMessages[] = {
    {"esc", platform::MessageId::keyDown, platform::virtualKeyEscape},
    {"f1", platform::MessageId::keyDown, platform::virtualKeyF1},
    {"close", platform::MessageId::close, 0},
};

// A key is named by its virtual key, any other message by its id alone.
bool names(const NamedMessage& named, const platform::Message& m) {
    // A close matches whatever its wParam holds; a key down missing from the table matches no
    // entry and ends as empty text.
    return named.id == m.id && (m.id != platform::MessageId::keyDown || named.wParam == m.wParam);
}

} // namespace

std::string scriptMessageText(const platform::Message& m) {
    for (const NamedMessage& named : namedMessages) {
        if (names(named, m)) {
            return std::string("\"").append(named.word).append("\"");
        }
    }
    switch (m.id) {
    case platform::MessageId::command:
        return std::string("{\"") + commandMessageKey + "\":" + std::to_string(m.wParam) + "}";
    case platform::MessageId::size:
        // Both sizes come out of lParam: 640 by 480 gives {"size":[640,480]}.
        return std::string("{\"") + sizeMessageKey + "\":[" +
               std::to_string(platform::sizeWidth(m.lParam)) + "," +
               std::to_string(platform::sizeHeight(m.lParam)) + "]}";
    default:
        return "";
    }
}

// Expects the bare word, without the quotes scriptMessageText adds, in exact case; message stays
// untouched when the result is false.
bool messageNamed(std::string_view word, platform::Message& message) {
    for (const NamedMessage& named : namedMessages) {
        if (named.word == word) {
            message = {nullptr, named.id, named.wParam, 0};
            return true;
        }
    }
    return false;
}
