// Send-keys texts: references to the document's send-keys definitions
// ("[[" name "]]") replaced by their keystrokes, and the key names the
// recorder writes for keys that are not characters.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "macro_model.h"

namespace macros {

// Why an expansion failed (its status target).
inline constexpr int kSendKeysUnknownName = 2;
inline constexpr int kSendKeysLoop = 3;
// Shown when the caller gives no status target, with the name.
inline constexpr int kMsgSendKeysUnknownName = 60005;
inline constexpr int kMsgSendKeysLoop = 60006;

// The text with every "[[" name "]]" replaced by that definition's
// keystrokes (expanded in turn; names compare exactly). Null on an unknown
// name or a definition that reaches itself again: the status becomes 2 or 3
// when given, else the message is shown. `visited` holds the names being
// expanded; it is emptied on a loop.
std::optional<std::string> MacExpandSendKeys(const std::string& text, const MacSendKeysArray& definitions,
                                             std::set<std::string>* visited, int* status);

// Plays a Send keys step's text into the current view window through the
// script engine's key player, references expanded (an expansion that fails
// shows its message and plays nothing). A frame a running macro disabled is
// enabled for the moment the keys are handed over, with the focus on the
// current view window. The player's answer; -1 when nothing was played.
int MacPlaySendKeys(const DocumentRecord* doc, const std::string& text);

// The braced name the recorder writes for a virtual key ("{TAB}" for 9);
// empty for a key it does not name.
const char* MacVirtualKeyName(int key);

}  // namespace macros
