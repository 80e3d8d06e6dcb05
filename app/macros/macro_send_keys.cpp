/*
 * Expands named key sequences inside a Send keys text and plays the result. A name in double
 * square brackets stands for a definition of the document, whose keys may contain further names,
 * so the expansion is recursive. MacPlaySendKeys expands first and plays only a complete,
 * non-empty result, so a failed expansion sends no keys at all.
 */
#include "macro_send_keys.h"

#include "app_state.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace macros {
namespace {

const MacSendKeys* FindDefinition(const MacSendKeysArray& definitions, const std::string& name) {
    for (const MacSendKeys& d : definitions)
        if (d.name == name) return &d;
    return nullptr;
}

// With a status pointer the failure is only recorded there; without one the user gets a message
// box.
std::optional<std::string> Fail(int code, int message, const std::string& name, int* status) {
    if (status) *status = code;
    else app::ShowMessageId(message, MB_OK | MB_ICONEXCLAMATION, {app::MsgArg::Text(name.c_str())});
    return std::nullopt;
}

struct KeyName {
    int key;
    const char* name;
};
constexpr KeyName kKeyNames[] = {
    {3, "{BREAK}"},  {8, "{BACKSPACE}"}, {9, "{TAB}"},      {12, "{CLEAR}"},   {13, "{ENTER}"},
    {20, "{CAPSLOCK}"}, {27, "{ESC}"},   {33, "{PGUP}"},    {34, "{PGDN}"},    {35, "{END}"},
    {36, "{HOME}"},  {37, "{LEFT}"},     {38, "{UP}"},      {39, "{RIGHT}"},   {40, "{DOWN}"},
    {45, "{INSERT}"}, {46, "{DEL}"},     {112, "{F1}"},     {144, "{NUMLOCK}"}, {145, "{SCROLLLOCK}"},
};

}  // namespace

// The visited set holds the names being expanded at this moment, from the outermost inwards. With
// X defined as 1, the text a[[X]]b[[X]] gives a1b1; an X that contains [[X]] is a loop and fails.
std::optional<std::string> MacExpandSendKeys(const std::string& text, const MacSendKeysArray& definitions,
                                             std::set<std::string>* visited, int* status) {
    std::set<std::string> own;
    if (!visited) visited = &own;
    std::string result;
    size_t pos = 0;
    for (;;) {
        const size_t open = text.find("[[", pos);
        if (open == std::string::npos) break;
        const size_t close = text.find("]]", open + 2);
        // Opening brackets without closing ones are no reference; they stay in the text as they
        // are.
        if (close == std::string::npos) break;
        result.append(text, pos, open - pos);
        const std::string name = text.substr(open + 2, close - open - 2);
        const MacSendKeys* definition = FindDefinition(definitions, name);
        if (!definition) return Fail(kSendKeysUnknownName, kMsgSendKeysUnknownName, name, status);
        if (visited->count(name)) {
            visited->clear();
            return Fail(kSendKeysLoop, kMsgSendKeysLoop, name, status);
        }
        visited->insert(name);
        std::optional<std::string> inner = MacExpandSendKeys(definition->keys, definitions, visited, status);
        // The inner call has already reported the failure, so it is not reported again.
        if (!inner) return std::nullopt;
        // Taken out again so that the same name may be used a second time further on without
        // counting as a loop.
        visited->erase(name);
        result += *inner;
        pos = close + 2;
    }
    result.append(text, pos, std::string::npos);
    return result;
}

int MacPlaySendKeys(const DocumentRecord* doc, const std::string& text) {
    static const MacSendKeysArray none;
    const MacSendKeysArray* definitions = MacSendKeysList(doc);
    const std::optional<std::string> keys = MacExpandSendKeys(text, definitions ? *definitions : none, nullptr, nullptr);
    // A failed expansion and an empty text both answer -1.
    if (!keys || keys->empty()) return -1;
    HWND frame = app::App().mainWindow;
    HWND view = app::CurrentView().window;
    // While the main window is disabled and the form dialog flag is 0, it is enabled for the
    // playback and the view gets the focus. Afterwards the focus goes back first, then the window
    // is disabled again.
    const bool lend = frame && !IsWindowEnabled(frame) && app::FormDialogFlag() == 0;
    HWND focus = nullptr;
    if (lend) {
        EnableWindow(frame, TRUE);
        focus = view ? SetFocus(view) : nullptr;
    }
    const int played = app::Neighbour().script->ScrPlaySendKeys(keys->c_str());
    if (lend) {
        if (focus) SetFocus(focus);
        EnableWindow(frame, FALSE);
    }
    return played;
}

const char* MacVirtualKeyName(int key) {
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return k.name;
    // A key outside the table gives an empty string, not null.
    return "";
}

}  // namespace macros
