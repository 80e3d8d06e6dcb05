// The spelling check's dialogs: the scope dialog with its language,
// options and user dictionary dialogs, and the modeless check dialog that
// asks about one word at a time in a message loop of its own.
#pragma once

#include "platform/win_types.h"
#include "spell_session.h"

namespace files {

// The scope dialog (its choice goes into the walker); IDOK or IDCANCEL.
INT_PTR SpellScopeDialog(SpellSession* s);

// The check dialog: a modeless window the run shows while it walks.
class SpellCheckDialog : public SpellPrompt {
public:
    explicit SpellCheckDialog(SpellSession* s) : session_(s) {}
    ~SpellCheckDialog() override;
    bool Create(HWND owner);
    // Empties the texts and the list and disables the word's buttons.
    void Clear();
    int Ask(const SpellQuestion& question, std::string* replacement) override;
    void Message(int id, UINT flags) override;
    HWND Window() const { return window_; }

private:
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
    // Serves the dialog's messages until a command is pressed.
    void WaitForCommand();
    SpellSession* session_;
    HWND window_ = nullptr;
    bool showing_ = false;
};

// The run as the files interface calls it: kind 1 browse, 2 design. The
// scope dialog's result: 1 when a check ran, 0 when cancelled or the engine
// was not usable. `walked` is false when the view had nothing to check.
int SpellRunCheck(int kind, bool* walked = nullptr);

// The spell engine is shared component 3, loaded through the program's
// loader (which reports a missing one); without a loader nothing is checked.
inline constexpr int kSpellEngineComponent = 3;
using ComponentLoader = HMODULE (*)(int index);
void InstallSpellEngineLoader(ComponentLoader loader);

}  // namespace files
