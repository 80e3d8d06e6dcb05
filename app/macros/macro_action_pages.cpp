/*
 * Builds and runs the settings pages of the macro step editor, one page class per kind of step.
 * MakeActionPage maps a step type to a dialog template and a page; Load fills the controls from a
 * step, or with defaults for a null step, OnCommand keeps the controls consistent while the user
 * works, and SaveToStep writes them back. SaveToStep answers -1 when the input cannot be stored, 0
 * when the step stays as it was and 1 when it changed. Pages whose settings come from other
 * dialogs hold their own working copy and a modified flag, so the step itself is touched at save
 * time. Load has to come before SaveToStep, because it resets the typed and modified flags by
 * which saving decides what to recompile or copy.
 */
#include "macro_action_pages.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_services.h"
#include "app_state.h"
#include "dialog_runners.h"
#include "find_mode.h"
#include "find_record.h"
#include "find_services.h"
#include "field_list_dialog.h"
#include "formulas.h"
#include "calc_eval.h"
#include "command_state.h"
#include "dispatcher.h"
#include "list_fill.h"
#include "macro_define.h"
#include "macro_field_refs.h"
#include "macro_references.h"
#include "macro_model.h"
#include "macro_print_settings.h"
#include "menu_maps.h"
#include "message_box.h"
#include "neighbours.h"
#include "view_context.h"
#include "option_pages.h"
#include "print_dialogs.h"
#include "print_view.h"
#include "sort_list.h"
#include "page_controls.h"
#include "table_transfer.h"
#include "transfer_params.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace macros {
namespace {

// The entry with the data gets the text, or is added with it.
void SetEntryByData(HWND combo, LRESULT data, const std::string& text) {
    // FindData gives the index of the entry that carries the data, negative when there is none.
    const LRESULT at = FindData(combo, data);
    if (at < 0) {
        AddEntry(combo, text, data);
        return;
    }
    // A combo entry's text cannot be changed in place, so the entry is deleted and added again at
    // the same index. Deleting the selected entry clears the selection, so it is noted before and
    // set again after: with entry 3 chosen and renamed, index 3 is chosen again.
    const bool chosen = SendMessageA(combo, CB_GETCURSEL, 0, 0) == at;
    SendMessageA(combo, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
    AddEntry(combo, text, data, at);
    if (chosen) SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// The document's macros (item data their numbers), then its script
// procedures as "Sub name" (8001 on); an empty entry for the macro being
// defined when `beingDefined`.
void FillMacros(HWND combo, DocumentRecord* doc, bool beingDefined) {
    // Emptying the combo first lets a page fill it again on a later Load. Item data, not the
    // index, identifies a macro: the first procedure carries kFirstProcedure, the third
    // kFirstProcedure + 2. A document without a macro list leaves at most the entry for the macro
    // being defined.
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    if (const AMacroArray* array = MacArray(doc)) {
        for (int i = 0; i < array->Count(); ++i) AddEntry(combo, array->At(i)->name, i);
        for (size_t n = 0; n < array->procedures.size(); ++n)
            AddEntry(combo, "Sub " + array->procedures[n], kFirstProcedure + static_cast<LRESULT>(n));
    }
    // The entry is found again by its item data, so SetEntryByData called with the same number can
    // give it a text later.
    if (beingDefined) AddEntry(combo, std::string(), kMacroBeingDefined);
}

// Steps hold macro numbers in unsigned 16-bit halves; read as signed, a half of 0xFFFF becomes -1
// again, so negative marker values compare equal to their constants.
int16_t Signed(uint16_t half) { return static_cast<int16_t>(half); }

// Whether every field reference of a typed text names a field.
bool ReferencesResolve(DocumentRecord* doc, const std::string& text) { return MacFieldRefsResolve(doc, text); }

// Sets a step's text; whether it changed.
bool StoreText(std::optional<std::string>& slot, const std::string& text) {
    // An unset slot is not the same as an empty text: storing "" in an unset slot counts as a
    // change, storing it a second time does not.
    if (slot && *slot == text) return false;
    slot = text;
    return true;
}

// A formula compiled from typed text, in the step's own form; null when it
// does not compile or (with `wantBoolean`) is not true-or-false.
FormulaPtr CompileTyped(const std::string& text, DocumentRecord* doc, uint16_t table, bool wantBoolean) {
    constexpr uint8_t kBooleanResult = 5;
    // Blank text is refused here, before the compiler is asked.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
    uint8_t* block = nullptr;
    const int status = schema::FormulaCompile(text.c_str(), doc, table, 0, &block);
    FormulaPtr made;
    if (status == 0 && block && (!wantBoolean || block[kFormulaResultTypeAt] == kBooleanResult))
        made = CopyFormula(block);
    // The compiler's block is freed on success and on refusal alike. That is possible because the
    // result is a copy of the block, made before this point.
    if (block) schema::FormulaFree(block);
    return made;
}

// The formula dialog on an edit's text; the edit takes the confirmed
// formula's text. Whether it did.
bool EditFormula(HWND owner, HWND edit, DocumentRecord* doc, uint16_t table) {
    uint8_t* block = nullptr;
    const std::string typed = TextOf(edit);
    // Text that does not compile does not stop the dialog: a block the compiler left behind is
    // freed, and the dialog starts from a null block instead.
    if (!typed.empty() && schema::FormulaCompile(typed.c_str(), doc, table, 0, &block) != 0 && block) {
        schema::FormulaFree(block);
        block = nullptr;
    }
    // The dialog gets the block's address and may put another block there, so whatever it leaves
    // is what gets freed below. The text has to be made from the block before that.
    const bool confirmed = FormulaDlgRun(owner, doc, &block, nullptr) == 1;
    std::optional<std::string> text = confirmed ? MacFormulaText(block, doc, 1, table) : std::nullopt;
    if (block) schema::FormulaFree(block);
    if (confirmed && !text) app::FatalMessageBox(3);
    // A cancelled dialog, or a formula whose text equals the typed one, reports false, and the
    // callers then do not mark the formula as edited.
    if (!text || *text == typed) return false;
    SetWindowTextA(edit, text->c_str());
    return true;
}

// The pages that choose a field: combo 400 the tables, 410 the chosen
// table's fields.
class FieldPage : public MacroPageWindow {
protected:
    FieldPage(DocumentRecord* doc, uint32_t fieldFlags) : doc_(doc), fieldFlags_(fieldFlags) {}
    // The upper 16 bits of a field id are the table: 0x10001 >> 16 is table 1. The table is chosen
    // before FillFields runs, because the field list is built from the chosen table. A variable,
    // or a table the combo does not list, falls back to the first table.
    void LoadField(uint32_t fieldId) {
        HWND tables = Item(kTables);
        ListFillTables(doc_, tables, 0);
        const uint16_t table = static_cast<uint16_t>(fieldId >> 16);
        if (table == kVariableTable || !ListChooseTable(tables, table)) SendMessageA(tables, CB_SETCURSEL, 0, 0);
        FillFields(fieldId);
    }
    // The chosen table's fields; the field chosen before stays chosen when
    // the table has it.
    void FillFields(uint32_t wanted) {
        ListFillFields(doc_, ListChosenTable(Item(kTables)), Window(), kFields, fieldFlags_);
        // A step without a field of the table offers the table's first.
        if (!SelectData(Item(kFields), static_cast<LRESULT>(wanted))) SendMessageA(Item(kFields), CB_SETCURSEL, 0, 0);
    }
    void OnCommand(int id, int code) override {
        // The chosen field id is read while the argument is evaluated, before FillFields rebuilds
        // the field combo and its selection is lost.
        if (id == kTables && code == CBN_SELCHANGE) FillFields(static_cast<uint32_t>(SelectedData(Item(kFields))));
    }
    // The chosen field's id; false when none is chosen.
    bool ChosenField(uint32_t* id) const {
        // The item data is the field id itself. Without a selection *id keeps the value the caller
        // gave it.
        const LRESULT data = SelectedData(Item(kFields));
        if (data == CB_ERR) return false;
        *id = static_cast<uint32_t>(data);
        return true;
    }
    uint16_t ContextTable() const {
        // With no table chosen (0), formulas are compiled and shown against table 1.
        const uint16_t table = ListChosenTable(Item(kTables));
        return table ? table : 1;
    }
    static constexpr int kTables = 400, kFields = 410;
    static constexpr uint16_t kVariableTable = 0x7FFE;
    DocumentRecord* doc_;

private:
    uint32_t fieldFlags_;
};

// Dial: the field whose value is dialed.
class DialPage final : public FieldPage {
public:
    explicit DialPage(DocumentRecord* doc) : FieldPage(doc, kDialFieldFlags) {}
    int SaveToStep(MacStep& step) override {
        uint32_t field = 0;
        if (!ChosenField(&field)) return -1;
        if (field == step.value) return 0;
        step.value = field;
        return 1;
    }
    // Without a step the page asks for field id 0x10001; if the list does not have it, FillFields
    // settles on the first entry.
    void Load(const MacStep* step) override { LoadField(step ? step->value : kFirstField); }

private:
    static constexpr uint32_t kDialFieldFlags = 124, kFirstField = 0x10001;
};

// Set: the field and the formula whose value it is given.
class SetPage final : public FieldPage {
public:
    explicit SetPage(DocumentRecord* doc) : FieldPage(doc, kSetFieldFlags) {}
    int SaveToStep(MacStep& step) override {
        uint32_t field = 0;
        if (!ChosenField(&field)) return -1;
        // The stored formula is kept only if its text was not touched, the field is the same and
        // there is a formula at all. A new field forces a compile even of untouched text, because
        // the formula is compiled against the chosen table.
        if (!formulaTyped_ && field == step.value && step.formula) return 0;
        FormulaPtr formula = CompileTyped(TextOf(Item(kFormula)), doc_, ContextTable(), false);
        if (!formula) return -1;
        // Field and formula are written together after the compile has succeeded, so a text that
        // does not compile leaves the step's old pair intact.
        step.value = field;
        step.formula = std::move(formula);
        return 1;
    }
    void Load(const MacStep* step) override {
        // LoadField goes first: ContextTable, needed for the formula's text below, reads the table
        // that LoadField chooses.
        LoadField(step ? step->value : 0x10001);
        std::optional<std::string> text = MacFormulaText(step ? step->formula.get() : nullptr, doc_, 0, ContextTable());
        if (!text) {
            // The cancel is posted, not sent, so the dialog handles it after Load has returned;
            // until then the edit shows an empty text.
            PostMessageA(Dialog(), WM_COMMAND, IDCANCEL, 0);
            text = std::string();
        }
        SetWindowTextA(Item(kFormula), text->c_str());
        // Cleared after the text is set, because SetWindowTextA can raise EN_CHANGE, which would
        // mark the loaded formula as typed.
        formulaTyped_ = false;
    }
    void OnCommand(int id, int code) override {
        FieldPage::OnCommand(id, code);
        if (id == kFormula && code == EN_CHANGE) formulaTyped_ = true;
        // EditFormula puts its result in with SetWindowTextA, for which a multiline edit sends no
        // EN_CHANGE, so the flag is also set here.
        if (id == kFormulaButton && code == BN_CLICKED && EditFormula(Dialog(), Item(kFormula), doc_, ContextTable()))
            formulaTyped_ = true;
    }

private:
    static constexpr uint32_t kSetFieldFlags = 192;
    static constexpr int kFormula = 149, kFormulaButton = 150;
    bool formulaTyped_ = false;
};

// Delete: the record, the found set's records or a file (edit 448), and
// whether to ask first (452).
class DeletePage final : public MacroPageWindow {
public:
    explicit DeletePage(DocumentRecord* doc) : doc_(doc) {}
    int SaveToStep(MacStep& step) override {
        // The low two bits of the option are the target (0 the record, 1 the found set, 2 a file)
        // and the value 4 means ask first. Deleting a file after asking is 4 | 2 = 6.
        uint32_t option = Checked(Item(kAsk)) ? 4 : 0;
        if (Checked(Item(kFound))) option |= 1;
        else if (Checked(Item(kFile))) option |= kFileBit;
        bool changed = option != step.option;
        step.option = option;
        if (option & kFileBit) {
            const std::string name = TextOf(Item(kPath));
            // A file target needs a name whose field references resolve. For the other two targets
            // the edit is not read and the step keeps the text it had.
            if (name.empty() || !ReferencesResolve(doc_, name)) return -1;
            // StoreText stands on the left of || so that it runs even when the option has already
            // changed; the other way round the new name would not be stored.
            changed = StoreText(step.valueText, name) || changed;
        }
        return changed ? 1 : 0;
    }
    void Load(const MacStep* step) override {
        uint32_t option = step ? step->option : 0;
        SetChecked(Item(kAsk), option & 4);
        // Both target bits together match none of the three radios, so such an option is shown as
        // the record.
        if ((option & 3) == 3) option &= ~3u;
        // The radio ids are 10 apart, so the target picks its radio by arithmetic: a file, 2,
        // gives 500 + 10 * 2 = 520.
        for (int id : {kRecord, kFound, kFile}) SetChecked(Item(id), id == kRecord + 10 * static_cast<int>(option & 3));
        SetWindowTextA(Item(kPath), step && step->valueText ? step->valueText->c_str() : "");
    }
    void OnCommand(int id, int code) override {
        // Putting the cursor in the path edit is enough to choose the file radio. For the browse
        // button the radio is set before the browse dialog opens.
        if ((id == kPath && code == EN_SETFOCUS) || (id == kBrowse && code == BN_CLICKED)) ChooseFile();
        if (id == kBrowse && code == BN_CLICKED) Browse(true);
    }

private:
    void ChooseFile() {
        for (int id : {kRecord, kFound, kFile}) SetChecked(Item(id), id == kFile);
    }
    static constexpr int kAsk = 452, kRecord = 500, kFound = 510, kFile = 520, kPath = 448, kBrowse = 444;
    static constexpr uint32_t kFileBit = 2;
    DocumentRecord* doc_;
};

// Open: a document (500) or a file or program (510) named in edit 448.
class OpenPage final : public MacroPageWindow {
public:
    explicit OpenPage(DocumentRecord* doc) : doc_(doc) {}
    int SaveToStep(MacStep& step) override {
        // Bit 0 is the one option bit this page owns; the others are carried over from the step.
        const uint32_t option = (step.option & ~1u) | (Checked(Item(kFile)) ? 1u : 0u);
        bool changed = option != step.option;
        step.option = option;
        const std::string name = TextOf(Item(kPath));
        if (!ReferencesResolve(doc_, name)) return -1;
        changed = StoreText(step.valueText, name) || changed;
        return changed ? 1 : 0;
    }
    void Load(const MacStep* step) override {
        // The text is set before the radios, because setting it can raise EN_CHANGE, and OnCommand
        // answers that by choosing the file radio. Set in the other order, a step that opens a
        // document could show up as one that opens a file.
        SetWindowTextA(Item(kPath), step && step->valueText ? step->valueText->c_str() : "");
        const bool file = step && (step->option & 1);
        SetChecked(Item(kDocument), !file);
        SetChecked(Item(kFile), file);
    }
    std::string BrowseTitle() const override { return app::UtilLoadText(kStrOpenTitle).substr(0, 40); }
    void OnCommand(int id, int code) override {
        const bool browse = id == kBrowse && code == BN_CLICKED;
        if ((id == kPath && code == EN_CHANGE) || browse) {
            SetChecked(Item(kDocument), false);
            SetChecked(Item(kFile), true);
        }
        if (browse) Browse(false);
    }

private:
    static constexpr int kDocument = 500, kFile = 510, kPath = 448, kBrowse = 444, kStrOpenTitle = 8346;
    DocumentRecord* doc_;
};

// Menu switch: the menu the view shows, the document's own or the program's.
// In design, button 410 edits the document's menus.
class MenuSwitchPage final : public MacroPageWindow {
public:
    explicit MenuSwitchPage(DocumentRecord* doc) : doc_(doc) {}
    int SaveToStep(MacStep& step) override {
        const std::string name = ChosenName();
        if (name.empty()) return -1;
        bool changed = StoreText(step.valueText, name);
        // The option records the string id of a program menu whose name matches the chosen one,
        // and 0 for other names. The name itself is stored in either case.
        uint32_t option = 0;
        for (int id : {app::kStringStandardMenuName, kStrReducedMenu}) {
            const std::string named = app::UtilLoadText(id);
            if (!named.empty() && named == name) option = static_cast<uint32_t>(id);
        }
        changed = changed || option != step.option;
        step.option = option;
        return changed ? 1 : 0;
    }
    void Load(const MacStep* step) override {
        FillMenus();
        EnableWindow(Item(kEditMenus), app::MakeCommandContext().Design());
        Choose(step && step->valueText ? *step->valueText : std::string());
    }
    // The menus are edited through the main window's command; the name
    // chosen before stays chosen when the menu is still there.
    void OnCommand(int id, int code) override {
        if (id != kEditMenus || code != BN_CLICKED) return;
        // The name is remembered instead of the index, since editing can add or remove entries.
        // SendMessageA returns after the command has been handled, so the refill below reads the
        // menu maps as they are afterwards.
        const std::string chosen = ChosenName();
        SendMessageA(app::App().mainWindow, WM_COMMAND, app::kCmdNamedItems, 0);
        FillMenus();
        Choose(chosen);
    }

private:
    void FillMenus() {
        HWND menus = Item(kMenus);
        SendMessageA(menus, CB_RESETCONTENT, 0, 0);
        // The document's menus are added before the program's. Either map may be null, and entries
        // without a name are skipped because ChosenName uses an empty name to say that nothing is
        // chosen.
        for (const app::MenuMap* map : {app::DocMenuMap(doc_), app::MenuEnsureStandardMap()}) {
            if (!map) continue;
            for (const auto& entry : *map)
                if (!entry.first.empty()) AddEntry(menus, entry.first, 0);
        }
    }
    // Chooses the menu of that name, or the first.
    void Choose(const std::string& name) {
        HWND menus = Item(kMenus);
        LRESULT at = CB_ERR;
        // CB_FINDSTRINGEXACT compares whole entries without regard to case, and a start of -1
        // makes it search from the first entry.
        if (!name.empty())
            at = SendMessageA(menus, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
        SendMessageA(menus, CB_SETCURSEL, static_cast<WPARAM>(at < 0 ? 0 : at), 0);
    }
    std::string ChosenName() const {
        HWND menus = Item(kMenus);
        const LRESULT at = SendMessageA(menus, CB_GETCURSEL, 0, 0);
        if (at < 0) return std::string();
        // The length a combo reports can be larger than the real text, and the buffer has one
        // character more for the terminator, so the string is cut at its first zero character
        // afterwards.
        std::string name(static_cast<size_t>(SendMessageA(menus, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0)) + 1, '\0');
        SendMessageA(menus, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name.data()));
        name.resize(std::char_traits<char>::length(name.c_str()));
        return name;
    }
    static constexpr int kMenus = 400, kEditMenus = 410, kStrReducedMenu = 177;
    DocumentRecord* doc_;
};

// Message: the box's title (500) and text (510), its button captions (560,
// 570) and the macro each button runs (590, 600).
class MessagePage final : public MacroPageWindow {
public:
    explicit MessagePage(DocumentRecord* doc) : doc_(doc) {}
    int SaveToStep(MacStep& step) override {
        const std::string title = TextOf(Item(kTitle));
        // The edit's limit set in Load holds for typing but not for text put in by SetWindowTextA,
        // so the length is enforced again here.
        std::string text = TextOf(Item(kText)).substr(0, kTextMax);
        // Both texts are checked before either is stored, so a bad reference in the message text
        // does not leave a new title behind.
        if (!ReferencesResolve(doc_, title) || !ReferencesResolve(doc_, text)) return -1;
        bool changed = StoreText(step.valueText, title);
        changed = StoreText(step.optionText, text) || changed;
        if (!step.message) {
            step.message = std::make_unique<MacMessageData>();
            changed = true;
        }
        MacMessageData& m = *step.message;
        // The fields are overwritten straight from the controls, so the comparison below needs
        // this copy of the old values.
        const MacMessageData before = m;
        m.button1 = TextOf(Item(kCaption1));
        m.button2 = TextOf(Item(kCaption2));
        m.macro1 = ButtonMacro(Item(kMacro1));
        m.macro2 = ButtonMacro(Item(kMacro2));
        changed = changed || m.button1 != before.button1 || m.button2 != before.button2 || m.macro1 != before.macro1 ||
                  m.macro2 != before.macro2;
        return changed ? 1 : 0;
    }
    void Load(const MacStep* step) override {
        SendMessageA(Item(kText), EM_LIMITTEXT, kTextMax, 0);
        // The default title and text stand in for a missing text; one that was stored empty is
        // shown empty.
        SetWindowTextA(Item(kTitle), step && step->valueText ? step->valueText->c_str()
                                                              : app::UtilLoadText(kStrDefaultTitle).c_str());
        SetWindowTextA(Item(kText), step && step->optionText ? step->optionText->c_str()
                                                              : app::UtilLoadText(kStrDefaultText).c_str());
        const MacMessageData m = step && step->message ? *step->message : MacMessageData{};
        LoadButton(Item(kMacro1), m.macro1, true);
        LoadButton(Item(kMacro2), m.macro2, false);
        SetWindowTextA(Item(kCaption1), m.button1.c_str());
        SetWindowTextA(Item(kCaption2), m.button2.c_str());
    }
    void SetMacroContext(int number, const std::string& name) override {
        // A combo without an entry for the number gets one appended, so the macro can be picked
        // for both buttons afterwards.
        for (int id : {kMacro1, kMacro2}) SetEntryByData(Item(id), number, name);
    }
    bool RefreshesOn(int id, int code) const override { return (id == kTitle || id == kText) && code == EN_CHANGE; }

private:
    // The fixed entries come first: do nothing, then stop the macro.
    void LoadButton(HWND combo, int16_t macro, bool first) {
        FillMacros(combo, doc_, macro == kMacroBeingDefined);
        // The two entries are inserted at 0 and 1 after the macros are filled in, which moves the
        // macros down by two: the first macro, with number 0, ends up at index 2. ButtonMacro
        // depends on these positions.
        AddEntry(combo, app::UtilLoadText(kStrDoNothing), kMessageDoNothing, 0);
        AddEntry(combo, app::UtilLoadText(kStrStopMacro), kMessageStopMacro, 1);
        // With no macro set, the first button shows "do nothing", while the second shows no
        // selection, which ButtonMacro reads back as kNoMacro. A macro that is not in the list
        // makes FindData negative and clears the selection as well.
        LRESULT at = CB_ERR;
        if (macro == kMessageStopMacro) at = 1;
        else if (macro == kMessageDoNothing || (macro == kNoMacro && first)) at = 0;
        else if (macro != kNoMacro) at = FindData(combo, macro);
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    static int16_t ButtonMacro(HWND combo) {
        // The fixed entries are told by their position and the macros by their item data, the
        // reverse of what LoadButton set up.
        const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        if (at == 0) return kMessageDoNothing;
        if (at == 1) return kMessageStopMacro;
        if (at < 0) return kNoMacro;
        return static_cast<int16_t>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    }
    static constexpr int kTitle = 500, kText = 510, kCaption1 = 560, kCaption2 = 570, kMacro1 = 590, kMacro2 = 600;
    static constexpr int kTextMax = 1000;
    static constexpr int kStrDefaultTitle = 8301, kStrDefaultText = 8302, kStrDoNothing = 15, kStrStopMacro = 14;
    DocumentRecord* doc_;
};

// Run: a macro, with or without coming back (570), or by a condition (580)
// a then action and an else action, each with its macro.
class RunPage final : public MacroPageWindow {
public:
    explicit RunPage(DocumentRecord* doc) : doc_(doc) {}
    int SaveToStep(MacStep& step) override {
        const bool conditional = Checked(Item(kConditional));
        FormulaPtr compiled;
        // An untouched condition keeps its compiled form. Otherwise the text has to compile
        // against table 1 and give true or false, or the page refuses to save.
        if (conditional && (conditionTyped_ || !step.formula)) {
            compiled = CompileTyped(TextOf(Item(kCondition)), doc_, 1, true);
            if (!compiled) return -1;
        }
        uint16_t elseAction = 0, thenAction = 0;
        int16_t thenMacro = kNoMacro, elseMacro = kNoMacro;
        if (conditional) {
            const LRESULT then = SelectedData(Item(kThenAction));
            if (then == CB_ERR) return -1;
            thenAction = static_cast<uint16_t>(then);
            if (Checked(Item(kHasElse))) {
                const LRESULT otherwise = SelectedData(Item(kElseAction));
                if (otherwise == CB_ERR) return -1;
                elseAction = static_cast<uint16_t>(otherwise);
            }
            // A macro is demanded for an action that runs one. For other actions the number stays
            // kNoMacro, whatever the hidden combo still has selected.
            if (ActionRunsMacro(thenAction) && !ChosenMacro(kThenMacro, &thenMacro)) return -1;
            if (ActionRunsMacro(elseAction) && !ChosenMacro(kElseMacro, &elseMacro)) return -1;
        } else {
            elseAction = Checked(Item(kComeBack)) ? 1 : 0;
            if (!ChosenMacro(kMacro, &thenMacro)) return -1;
        }
        // The low half is the macro of the plain run or of the then action, the high half that of
        // the else action. The casts through uint16_t keep a negative number from spreading into
        // the other half. Then macro 2 with else macro 5 gives 0x00050002.
        const uint32_t value = static_cast<uint16_t>(thenMacro) | static_cast<uint32_t>(static_cast<uint16_t>(elseMacro)) << 16;
        // The high half is the then action, and 0 there marks a plain run, which is how Load tells
        // the two forms apart. The low half is the else action, 0 for none, or in a plain run 1
        // for coming back.
        const uint32_t option = elseAction | static_cast<uint32_t>(thenAction) << 16;
        // The refusals all lie above this point, so the step is either updated completely or not
        // touched.
        const bool changed = value != step.value || option != step.option;
        step.value = value;
        step.option = option;
        const bool compiledOne = compiled != nullptr;
        // A newly compiled condition replaces the old one. A plain run that changed has nothing
        // compiled, so the move clears the step's formula. A condition that was not edited stays,
        // even when its actions or macros changed.
        if ((changed || compiledOne) && (compiledOne || !conditional)) step.formula = std::move(compiled);
        return changed || compiledOne ? 1 : 0;
    }
    void Load(const MacStep* step) override {
        // The action combos are filled once per page, because Load can run again and would add the
        // entries twice. The action numbers run without gaps from kRunNoReturn to kRunStop and
        // serve both as string ids and as item data.
        if (!actionsFilled_) {
            for (int id : {kThenAction, kElseAction})
                for (int action = kRunNoReturn; action <= kRunStop; ++action)
                    AddEntry(Item(id), app::UtilLoadText(action), action);
            actionsFilled_ = true;
        }
        const MacStep none(kStepRun);
        // A fresh run step stands in for a missing one, so defaults and real steps take the same
        // path below.
        const MacStep& s = step ? *step : none;
        const uint16_t thenAction = s.Option2(), elseAction = s.Option1();
        const int16_t first = Signed(s.Value1()), second = Signed(s.Value2());
        // The entry for the macro being defined goes into all three combos when either number
        // needs it; SelectData finds entries by their data and could not choose it otherwise.
        const bool beingDefined = first == kMacroBeingDefined || second == kMacroBeingDefined;
        for (int id : {kMacro, kThenMacro, kElseMacro}) FillMacros(Item(id), doc_, beingDefined);
        const bool conditional = thenAction != 0;
        SelectData(Item(kMacro), conditional ? CB_ERR : first);
        SelectData(Item(kThenMacro), conditional ? first : CB_ERR);
        SelectData(Item(kElseMacro), conditional ? second : CB_ERR);
        SelectData(Item(kThenAction), conditional ? thenAction : kRunAndReturn);
        SetChecked(Item(kHasElse), conditional && elseAction != 0);
        SelectData(Item(kElseAction), conditional && elseAction != 0 ? elseAction : kRunAndReturn);
        SetChecked(Item(kComeBack), !conditional && elseAction != 0);
        // A condition whose text cannot be made shows as empty. Because conditionTyped_ is cleared
        // below, saving without editing still keeps the compiled condition.
        const std::optional<std::string> text =
            conditional ? MacFormulaText(s.formula.get(), doc_, 0, 1) : std::optional<std::string>(std::string());
        // The text is set before the flag and the radios, since its EN_CHANGE would make OnCommand
        // raise conditionTyped_ and switch a plain run to the conditional form.
        SetWindowTextA(Item(kCondition), text ? text->c_str() : "");
        conditionTyped_ = false;
        SetChecked(Item(kPlain), !conditional);
        SetChecked(Item(kConditional), conditional);
        Enable();
    }
    void SetMacroContext(int number, const std::string& name) override {
        for (int id : {kMacro, kThenMacro, kElseMacro}) SetEntryByData(Item(id), number, name);
        RefreshRowText();
    }
    void OnCommand(int id, int code) override {
        if ((id == kPlain || id == kConditional) && code == BN_CLICKED) {
            SetChecked(Item(kPlain), id == kPlain);
            SetChecked(Item(kConditional), id == kConditional);
        }
        if (id == kCondition && code == EN_CHANGE) {
            conditionTyped_ = true;
            // Enable leaves the condition edit usable in the plain form, so typing there is taken
            // as choosing the conditional form and the radios follow.
            if (Checked(Item(kPlain))) {
                SetChecked(Item(kPlain), false);
                SetChecked(Item(kConditional), true);
            }
        }
        if (id == kFormulaButton && code == BN_CLICKED && EditFormula(Dialog(), Item(kCondition), doc_, 1))
            conditionTyped_ = true;
        // Runs after each command, because the radios, the else check box and both action combos
        // all affect which controls are usable.
        Enable();
    }

private:
    // Which controls take input: the plain run's or the condition's; the
    // macro combos show only for actions that run a macro.
    void Enable() {
        const bool plain = Checked(Item(kPlain)), conditional = Checked(Item(kConditional));
        const bool hasElse = Checked(Item(kHasElse));
        EnableWindow(Item(kMacro), plain);
        EnableWindow(Item(kComeBack), plain);
        for (int id : {kFormulaButton, kHasElse, kThenAction}) EnableWindow(Item(id), conditional);
        const bool thenRuns = ActionRunsMacro(static_cast<uint16_t>(SelectedData(Item(kThenAction))));
        // Without an else action the else macro combo follows the then combo in being shown or
        // hidden, but stays disabled.
        const bool elseRuns = hasElse ? ActionRunsMacro(static_cast<uint16_t>(SelectedData(Item(kElseAction)))) : thenRuns;
        EnableWindow(Item(kThenMacro), conditional && thenRuns);
        ShowWindow(Item(kThenMacro), thenRuns ? SW_SHOW : SW_HIDE);
        EnableWindow(Item(kElseAction), conditional && hasElse);
        EnableWindow(Item(kElseMacro), conditional && hasElse && elseRuns);
        ShowWindow(Item(kElseMacro), elseRuns ? SW_SHOW : SW_HIDE);
    }
    bool ChosenMacro(int combo, int16_t* macro) const {
        const LRESULT data = SelectedData(Item(combo));
        if (data == CB_ERR) return false;
        *macro = static_cast<int16_t>(data);
        return true;
    }
    static constexpr int kMacro = 500, kElseMacro = 510, kHasElse = 550, kComeBack = 560, kPlain = 570,
                         kConditional = 580, kThenAction = 600, kElseAction = 610, kThenMacro = 620, kCondition = 107,
                         kFormulaButton = 144;
    DocumentRecord* doc_;
    bool actionsFilled_ = false;
    bool conditionTyped_ = false;
};

// Find: a simple find command, or a stored find of the document (500)
// with the macro run when it finds nothing.
class FindPage final : public MacroPageWindow {
public:
    explicit FindPage(DocumentRecord* doc) : doc_(doc) {}
    int SaveToStep(MacStep& step) override {
        uint16_t option = 0;
        if (Checked(Item(kStored))) {
            // The combo is read again here, so the number saved is the one now selected, not the
            // one from an earlier command.
            ReadChosenFind();
            if (chosen_ == 0) {
                step.SetOptionHalves(kFindRunNamed, step.Option2());
                return -1;
            }
            option = kFindRunNamed;
        } else {
            // The radio ids double as option values, so the checked id is stored as it is. With
            // none of them checked, 530 is used. The stored find has its own branch above.
            option = 530;
            for (int id : {510, 520, 530, 540, 590})
                if (Checked(Item(id))) {
                    option = static_cast<uint16_t>(id);
                    break;
                }
        }
        // The second half of the option is the find number for a stored find and 0 for the simple
        // commands, so an old number does not linger.
        const uint16_t find = option == kFindRunNamed ? chosen_ : 0;
        bool changed = option != step.Option1() || find != step.Option2();
        step.SetOptionHalves(option, find);
        LRESULT noRecords = Checked(Item(kHasNoRecordsMacro)) ? SelectedData(Item(kNoRecordsMacro)) : kNoMacro;
        // The macro for an empty result is saved for a stored find and for option 510. The other
        // commands save kNoMacro, even when the check box is still set from an earlier choice.
        if (noRecords == CB_ERR || (option != kFindRunNamed && option != 510)) noRecords = kNoMacro;
        // The macro number replaces the low half and the high half is carried over: extra
        // 0x00070000 with macro 4 becomes 0x00070004.
        const uint32_t extra = (step.extra & 0xFFFF0000u) | static_cast<uint16_t>(noRecords);
        changed = changed || extra != step.extra;
        step.extra = extra;
        return changed ? 1 : 0;
    }
    void Load(const MacStep* step) override {
        const uint16_t option = step ? step->Option1() : kFindAssistant;
        for (int id : kRadios) SetChecked(Item(id), id == option);
        // An option that matches none of the radios is shown as the find assistant, so one radio
        // is checked in any case.
        if (!IsRadio(option)) SetChecked(Item(kFindAssistant), true);
        FillFindList();
        // The number is kept in chosen_ before the combo is asked to select it, so a find that the
        // list leaves out for want of a name is still remembered.
        chosen_ = option == kFindRunNamed && step ? step->Option2() : 0;
        SelectData(Item(kFinds), chosen_ ? chosen_ : CB_ERR);
        const int16_t noRecords = step ? Signed(static_cast<uint16_t>(step->extra & 0xFFFF)) : kNoMacro;
        SetChecked(Item(kHasNoRecordsMacro), noRecords != kNoMacro);
        FillMacros(Item(kNoRecordsMacro), doc_, noRecords == kMacroBeingDefined);
        SelectData(Item(kNoRecordsMacro), noRecords == kNoMacro ? CB_ERR : noRecords);
        UpdateControls();
    }
    void SetMacroContext(int number, const std::string& name) override {
        SetEntryByData(Item(kNoRecordsMacro), number, name);
        RefreshRowText();
    }
    void OnCommand(int id, int code) override {
        if (id == kFinds && code == CBN_SELCHANGE) {
            for (int radio : kRadios) SetChecked(Item(radio), radio == kStored);
        }
        if (IsRadio(id) && code == BN_CLICKED)
            for (int radio : kRadios) SetChecked(Item(radio), radio == id);
        if (id == kNewFind && code == BN_CLICKED) NewFind();
        // The number has to be nonzero here, because DefineByExample takes 0 as the request for a
        // new find.
        if (id == kChangeFind && code == BN_CLICKED && chosen_) DefineByExample(chosen_);
        UpdateControls();
    }

private:
    static bool IsRadio(int id) {
        for (int radio : kRadios)
            if (radio == id) return true;
        return false;
    }
    // The document's named finds in order, item data their numbers.
    void FillFindList() {
        HWND finds = Item(kFinds);
        SendMessageA(finds, CB_RESETCONTENT, 0, 0);
        // Find numbers start at 1, and finds without a name are skipped, so index and number can
        // differ: with 1 and 3 named and 2 not, the second entry added carries 3. strnlen is used
        // because a name may fill its array without a terminator.
        for (uint16_t n = 1; doc_ && n <= doc_->findCount; ++n) {
            const finds::FindRecord* find = finds::FindAt(doc_, n);
            if (find && find->name[0]) AddEntry(finds, std::string(find->name, strnlen(find->name, sizeof find->name)), n);
        }
    }
    void ReadChosenFind() {
        const LRESULT data = SelectedData(Item(kFinds));
        // An empty selection does not reset chosen_, since the chosen find may have no name and so
        // no entry in the list.
        if (data != CB_ERR) chosen_ = static_cast<uint16_t>(data);
    }
    void UpdateControls() {
        // The selection is read into chosen_ first, because whether the change button is enabled
        // depends on it.
        ReadChosenFind();
        const bool stored = Checked(Item(kStored));
        EnableWindow(Item(kChangeFind), stored && chosen_ != 0);
        EnableWindow(Item(kNewFind), stored);
        EnableWindow(Item(kHasNoRecordsMacro), stored);
        EnableWindow(Item(kNoRecordsMacro), stored);
    }
    // A new find: with the find assistant, or typed into the view.
    void NewFind() {
        // Answer 1 runs the assistant and 2 lets the user type requests; with other answers the
        // chosen find stays.
        const int how = app::ShowThreeButtonMessage(kMsgHowNewFind, kStrAssistant, kStrTypeRequests, kStrCancel, {});
        if (how == 1) {
            app::Neighbour().assistants->AsstRunFindAssistant();
            FillFindList();
            // The named find with the highest number is selected. UpdateControls below then copies
            // it into chosen_, since selecting by code sends no CBN_SELCHANGE.
            if (doc_ && doc_->findCount) SelectData(Item(kFinds), LastNamedFind());
        } else if (how == 2) {
            DefineByExample(finds::kNoFind);
        }
        UpdateControls();
        RefreshRowText();
    }
    uint16_t LastNamedFind() const {
        // Counts down from the last find to the first one with a name; 0 means that no find is
        // named.
        for (uint16_t n = doc_->findCount; n > 0; --n)
            if (const finds::FindRecord* f = finds::FindAt(doc_, n); f && f->name[0]) return n;
        return 0;
    }
    // The definition steps aside while the user types find requests into
    // the view (a copy of find n, or a new one for 0); performing them makes
    // their find the chosen one, Esc leaves the chosen find as it was.
    void DefineByExample(uint16_t n) {
        HWND dialog = Dialog();
        HWND frame = app::App().mainWindow;
        app::PropertyPanelServices* panels = app::Neighbour().panels;
        // Whether the panel was open is remembered, so both ways out of this method can open it
        // again.
        const bool propboxWasOpen = panels->PbxGetWindow() != nullptr;
        if (propboxWasOpen) panels->PbxClose();
        // The view says itself why it cannot take requests (55600: nothing
        // to type them into).
        if (finds::Services().RecCommitCurrent(1, 2) == 0 || !finds::ViewEnterFindMode(n)) {
            // Up to here only the panel was closed, so opening it again is all there is to undo.
            if (propboxWasOpen) panels->PbxOpen(0);
            return;
        }
        // Requests are typed into the main window, which may be disabled while a dialog is up. Its
        // state is noted, the window enabled and brought to the front, and the state put back once
        // the loop has ended.
        const bool frameWasEnabled = frame && IsWindowEnabled(frame);
        EnableWindow(dialog, FALSE);
        ShowWindow(dialog, SW_HIDE);
        if (frame) {
            EnableWindow(frame, TRUE);
            SetForegroundWindow(frame);
            SetActiveWindow(frame);
        }
        app::Neighbour().script->OleSetBusy(1);
        active_ = true;
        // A message loop of its own keeps this call waiting while the user works in the view. It
        // ends when FilterWhileDefining clears active_, when the page's window is destroyed, or on
        // WM_QUIT.
        while (active_ && IsWindow(Window())) {
            MSG m{};
            // PeekMessageA returns at once when the queue is empty, so WaitMessage puts the thread
            // to sleep until something arrives; without it the loop would spin.
            if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                WaitMessage();
                continue;
            }
            if (m.message == WM_QUIT) {
                // The quit message has been taken from the queue here, so it is posted again for
                // the outer message loop, which also has to end.
                PostQuitMessage(static_cast<int>(m.wParam));
                PassEscapeToView();
                break;
            }
            // A message the filter takes is not dispatched, so Enter, Esc and the find commands do
            // not also reach the window they were meant for.
            if (FilterWhileDefining(m)) continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // The break on WM_QUIT leaves active_ set, so it is cleared here too. What was set up
        // before the loop is then undone: busy state, find mode, property panel, main window and
        // dialog.
        active_ = false;
        app::Neighbour().script->OleSetBusy(0);
        finds::ViewLeaveFindMode();
        finds::Services().ViewPrepareBrowse();
        if (HWND view = app::CurrentView().window) InvalidateRect(view, nullptr, TRUE);
        if (propboxWasOpen) panels->PbxOpen(0);
        if (frame) EnableWindow(frame, frameWasEnabled);
        EnableWindow(dialog, TRUE);
        ShowWindow(dialog, SW_SHOW);
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // The list is built again because the typed requests may have added a find and moved a
        // name to it. A cancelled session selects the former find again.
        FillFindList();
        SelectData(Item(kFinds), chosen_ ? chosen_ : CB_ERR);
        if (chosen_) {
            for (int radio : kRadios) SetChecked(Item(radio), radio == kStored);
        }
    }
    // The messages of the thread while the user types requests; true when
    // the message was taken.
    bool FilterWhileDefining(const MSG& m) {
        // Only messages taken from the queue come through here; a WM_COMMAND sent directly to a
        // window does not pass this test.
        const bool command = m.message == WM_COMMAND;
        const int id = command ? LOWORD(m.wParam) : 0;
        if ((m.message == WM_CHAR && m.wParam == '\r') ||
            (command && (id == kCmdPerformFind || id == kCmdBrowseMode || id == kCmdFindPerform))) {
            // When the record cannot be committed, active_ stays set and the user goes on typing.
            // The message counts as taken either way.
            if (TakeTypedFind()) active_ = false;
            return true;
        }
        if ((m.message == WM_CHAR && m.wParam == 27) || (command && id == kCmdCancelFind)) {
            PassEscapeToView();
            active_ = false;
            return true;
        }
        // Windows uses the low four bits of a system command itself, so they are masked off before
        // the comparison: 0xF062 & 0xFFF0 is 0xF060, which is SC_CLOSE.
        const bool closing = m.message == WM_CLOSE || m.message == kMsgCloseRequest ||
                             (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE) ||
                             (command && id == kCmdCloseMain);
        if (!closing) return false;
        const int answer = app::ShowMessageId(kMsgKeepMacroChanges, MB_YESNOCANCEL | MB_ICONSTOP, {});
        // Cancel drops the close request and returns the user to the requests being typed.
        if (answer == IDCANCEL) return true;
        // Yes needs the typed find first; if the record in edit cannot be committed, closing stops
        // here and typing goes on.
        if (answer == IDYES && !TakeTypedFind()) return true;
        if (answer != IDYES) PassEscapeToView();
        active_ = false;
        // The definition ends without further questions (Yes stores the
        // macro), the Macros dialog after it, and then the close goes on.
        HWND dialog = Dialog();
        HWND macrosDialog = GetWindow(dialog, GW_OWNER);
        // These messages are posted, not sent: with active_ cleared, the loop in DefineByExample
        // ends and restores the dialog before they are handled. They arrive in the order posted,
        // so the definition is finished before the close is repeated.
        PostMessageA(dialog, WM_COMMAND, answer == IDYES ? IDOK : kDefinitionDiscard, 0);
        // An owner that is the main window itself is no Macros dialog, and gets no OK.
        if (macrosDialog && macrosDialog != app::App().mainWindow) PostMessageA(macrosDialog, WM_COMMAND, IDOK, 0);
        PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
        return true;
    }
    // The requests typed become a find; it takes over the chosen find's
    // name and the steps that ran the chosen find run it. False when the
    // record in edit cannot be committed.
    bool TakeTypedFind() {
        if (finds::Services().RecCommitCurrent(0, 0) == 0) return false;
        const uint16_t made = finds::FindTidyCurrent(true);
        // No find came out of the typing: the view gets an Esc, the chosen find stays as it was,
        // and true still ends the session.
        if (made == finds::kNoFind) {
            PassEscapeToView();
            return true;
        }
        // With find 3 chosen and find 7 made, the steps that ran 3 are changed to run 7, and 7
        // takes the name of 3. This is skipped when no find was chosen before or the chosen find
        // itself came back.
        if (made != chosen_ && chosen_) {
            MacReferenceArgument renumber;
            renumber.number = chosen_;
            renumber.newNumber = made;
            if (AMacroArray* list = MacArray(doc_)) MacFindReferences(list, kRenumberFind, renumber);
            finds::FindRecord* old = finds::FindAt(doc_, chosen_);
            finds::FindRecord* found = finds::FindAt(doc_, made);
            if (old && found && old->name[0]) {
                // The whole name array is copied. Clearing the first character of the old name is
                // then enough to drop that find from FillFindList, so the name is not listed
                // twice.
                std::memcpy(found->name, old->name, sizeof found->name);
                old->name[0] = '\0';
            }
        }
        finds::FindAddRef(doc_, made);
        chosen_ = made;
        return true;
    }
    static void PassEscapeToView() {
        if (HWND view = app::CurrentView().window) SendMessageA(view, WM_CHAR, 27, 0);
    }
    static constexpr int kMsgHowNewFind = 9688, kStrAssistant = 9684, kStrTypeRequests = 9685, kStrCancel = 9683;
    static constexpr int kCmdPerformFind = 3403, kCmdBrowseMode = 4322, kCmdFindPerform = 4339, kCmdCancelFind = 4403,
                         kCmdCloseMain = 1014;
    static constexpr UINT kMsgCloseRequest = 1013;
    // Set while the loop in DefineByExample runs; FilterWhileDefining clears it to end that loop.
    bool active_ = false;
    static constexpr int kStored = 500, kFindAssistant = 590, kFinds = 600, kHasNoRecordsMacro = 570,
                         kNoRecordsMacro = 580, kChangeFind = 550, kNewFind = 560;
    // The six radios are switched by code: choosing one goes through this list and clears the
    // others. It has to hold each radio, or a missing one could stay checked beside the new
    // choice.
    static constexpr int kRadios[] = {500, 510, 520, 530, 540, 590};
    DocumentRecord* doc_;
    uint16_t chosen_ = 0;
};

// Export: the step runs with the export settings the page keeps, made in
// the export dialog (button 400), or asks through the dialog when it runs.
class ExportPage final : public MacroPageWindow {
public:
    int SaveToStep(MacStep& step) override {
        const bool kept = Checked(Item(kKept));
        int result = kept != ((step.option & 1) != 0) ? 1 : 0;
        if (kept) {
            // Keeping settings without having any is refused; the radio alone can be set before
            // the export dialog was ever confirmed.
            if (!params_) return -1;
            // The settings are copied into the step when they were edited here or when the step
            // has none yet; otherwise the step's own are still current.
            if (modified_ || !step.exported) {
                // release() hands the new settings over to the step's own pointer type, and the
                // step owns them from then on.
                if (!step.exported) step.exported.reset(transfer::ExportParamsCreate().release());
                if (!step.exported || !transfer::ExportParamsCopy(step.exported.get(), *params_)) {
                    app::FatalMessageBox(3);
                    return -1;
                }
                result = 1;
            }
        } else {
            // A step that asks when it runs holds no settings, so the ones it had are freed.
            step.exported.reset();
        }
        step.option = kept ? step.option | 1 : step.option & ~1u;
        return result;
    }
    void Load(const MacStep* step) override {
        const bool kept = step && (step->option & 1);
        SetChecked(Item(kAsk), !kept);
        SetChecked(Item(kKept), kept);
        params_.reset();
        // The page works on a copy, so the step does not change before SaveToStep. If copying
        // fails, params_ stays null and saving with the kept radio is refused.
        if (kept && step->exported) params_ = CopyOf(*step->exported);
        modified_ = false;
    }
    void OnCommand(int id, int code) override {
        if (id != kDefine || code != BN_CLICKED) return;
        // The dialog edits a second copy, or fresh settings when there are none. If it is not
        // confirmed the copy is simply dropped and params_ stays as it was.
        ExportPtr edited = params_ ? CopyOf(*params_) : ExportPtr(transfer::ExportParamsCreate().release());
        if (!edited) return;
        if (records::TblExport(edited.get(), 0) != 0) {
            modified_ = true;
            SetChecked(Item(kAsk), false);
            SetChecked(Item(kKept), true);
            params_ = std::move(edited);
        }
        RefreshRowText();
    }

private:
    static ExportPtr CopyOf(const transfer::ExportParams& source) {
        ExportPtr copy(transfer::ExportParamsCreate().release());
        // On failure the half-made copy is freed by its pointer, and null tells the caller to go
        // without settings.
        if (copy && transfer::ExportParamsCopy(copy.get(), source)) return copy;
        app::FatalMessageBox(3);
        return nullptr;
    }
    static constexpr int kAsk = 410, kKept = 420, kDefine = 400;
    ExportPtr params_;
    bool modified_ = false;
};

// Import: the step runs with the import settings the page keeps, made in
// the import dialog (button 510 chooses a file, 500 edits the settings
// kept), or asks when it runs.
class ImportPage final : public MacroPageWindow {
public:
    explicit ImportPage(DocumentRecord* doc) : doc_(doc) {}
    int SaveToStep(MacStep& step) override {
        const bool kept = Checked(Item(kKept));
        int result = kept != ((step.option & 1) != 0) ? 1 : 0;
        if (kept) {
            if (!params_) return -1;
            if (modified_ || !step.imported) {
                // Import settings are created with the document's segment, so this page needs a
                // document that is not null.
                if (!step.imported) step.imported.reset(transfer::ImportParamsCreate(doc_->segment).release());
                if (!step.imported || !transfer::ImportParamsCopy(step.imported.get(), *params_)) {
                    app::FatalMessageBox(3);
                    return -1;
                }
                result = 1;
            }
        } else {
            step.imported.reset();
        }
        step.option = kept ? step.option | 1 : step.option & ~1u;
        return result;
    }
    void Load(const MacStep* step) override {
        const bool kept = step && (step->option & 1);
        SetChecked(Item(kAsk), !kept);
        SetChecked(Item(kKept), kept);
        params_.reset();
        if (kept && step->imported) params_ = CopyOf(*step->imported);
        modified_ = false;
        // There is something to edit only once settings exist, so the button follows params_ here
        // and after each dialog.
        EnableWindow(Item(kEditKept), params_ != nullptr);
    }
    void OnCommand(int id, int code) override {
        if (code != BN_CLICKED || (id != kEditKept && id != kChooseFile)) return;
        // Choosing a file also starts from the settings kept so far when there are any. A dialog
        // that returns 0 leaves params_ untouched, since it worked on a copy.
        ImportPtr edited = params_ ? CopyOf(*params_) : ImportPtr(transfer::ImportParamsCreate(doc_->segment).release());
        if (!edited) return;
        const int result = records::TblImport(edited.get(), id == kEditKept ? kModeEditKept : kModeChooseFile);
        if (result != 0) {
            modified_ = true;
            SetChecked(Item(kAsk), false);
            SetChecked(Item(kKept), true);
            params_ = std::move(edited);
        }
        EnableWindow(Item(kEditKept), params_ != nullptr);
        RefreshRowText();
    }

private:
    ImportPtr CopyOf(const transfer::ImportParams& source) const {
        ImportPtr copy(transfer::ImportParamsCreate(doc_->segment).release());
        if (copy && transfer::ImportParamsCopy(copy.get(), source)) return copy;
        app::FatalMessageBox(3);
        return nullptr;
    }
    static constexpr int kAsk = 410, kKept = 420, kEditKept = 500, kChooseFile = 510;
    static constexpr int kModeEditKept = 2, kModeChooseFile = 1;
    DocumentRecord* doc_;
    ImportPtr params_;
    bool modified_ = false;
};

// Mail: the step sends with the message and options made in the mail
// dialogs (button 520), or asks when it runs. Option bit 2 marks a kept
// message.
class MailPage final : public MacroPageWindow {
public:
    int SaveToStep(MacStep& step) override {
        int result = modified_ ? 1 : 0;
        // The whole option word belongs to this page, so any difference in it counts as a change,
        // even when the message was not edited.
        if (step.option != flags_) result = 1;
        step.option = flags_;
        // The message is copied into the step only if it was edited and the flags say that one is
        // kept; the step gets its own message object first when it has none.
        if (modified_ && (flags_ & kKeptMessage) && message_) {
            if (!step.mail) step.mail.reset(Files()->MailNewMessage());
            if (!step.mail) return -1;
            Files()->MailParamsCopy(step.mail.get(), message_.get());
        }
        // No flags at all means the step asks when it runs, so the message it held is freed.
        if (flags_ == 0) step.mail.reset();
        return result;
    }
    void Load(const MacStep* step) override {
        flags_ = step ? step->option : 0;
        // The page starts from a fresh message of its own and copies the step's into it, so the
        // mail dialogs do not work on the step's message.
        message_.reset(Files()->MailNewMessage());
        if (step && step->mail && (flags_ & kKeptMessage) && message_)
            Files()->MailParamsCopy(message_.get(), step->mail.get());
        SetChecked(Item(kAsk), !(flags_ & kKeptMessage));
        SetChecked(Item(kKept), (flags_ & kKeptMessage) != 0);
        modified_ = false;
        EnableWindow(Item(kDefine), Files()->OffersMailRecords());
    }
    void OnCommand(int id, int code) override {
        if (code != BN_CLICKED) return;
        if (id == kAsk) {
            // Choosing to ask discards the page's message and flags at once; the modified flag
            // then makes the next save report a change.
            message_.reset(Files()->MailNewMessage());
            flags_ = 0;
            modified_ = true;
        } else if (id == kDefine && message_) {
            HWND dialog = Dialog();
            // The definition dialog is disabled while the mail dialogs run, and afterwards enabled
            // and raised to the top again without being moved or resized.
            EnableWindow(dialog, FALSE);
            const int defined = Files()->MailDefineMessage(&flags_, message_.get());
            EnableWindow(dialog, TRUE);
            SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            if (defined != 0) {
                modified_ = true;
                SetChecked(Item(kAsk), false);
                SetChecked(Item(kKept), true);
            }
            RefreshRowText();
        }
    }

private:
    static app::FilesServices* Files() { return app::Neighbour().files; }
    static constexpr uint32_t kKeptMessage = 4;
    static constexpr int kAsk = 500, kKept = 510, kDefine = 520;
    uint32_t flags_ = 0;
    MailPtr message_;
    bool modified_ = false;
};

// Replicate: the step replicates between the two databases with the
// options the groupware database chooser gave (button 520), or with the
// default options when it runs.
class ReplicatePage final : public MacroPageWindow {
public:
    int SaveToStep(MacStep& step) override {
        int result = modified_ ? 1 : 0;
        if (options_ != (step.extra & 0xFFFF)) {
            step.extra = options_;
            result = 1;
        }
        // The chosen databases count only when both names and the options are there. With the
        // radio set but something missing, the step is saved with the default options and without
        // names.
        if (Checked(Item(kChosen)) && Complete()) {
            if (modified_) {
                StoreText(step.valueText, first_);
                StoreText(step.optionText, second_);
                step.extra = options_;
                result = 1;
            }
        } else {
            step.extra = kReplicateDefault;
            step.valueText.reset();
            step.optionText.reset();
        }
        return result;
    }
    void Load(const MacStep* step) override {
        options_ = step ? static_cast<uint16_t>(step->extra & 0xFFFF) : 0;
        first_ = step ? step->valueText.value_or("") : std::string();
        second_ = step ? step->optionText.value_or("") : std::string();
        // Both database names have to be present for the step to show as chosen; one alone is
        // shown as the default.
        const bool chosen = step && step->valueText && step->optionText;
        SetChecked(Item(kDefault), !chosen);
        SetChecked(Item(kChosen), chosen);
        modified_ = false;
    }
    void OnCommand(int id, int code) override {
        if (code != BN_CLICKED) return;
        if (id == kDefault) {
            options_ = 0;
            modified_ = true;
            first_.clear();
            second_.clear();
        } else if (id == kChoose) {
            // The chooser writes straight into first_ and second_, so their old values are kept to
            // be put back when its result is not taken.
            const std::string firstBefore = first_, secondBefore = second_;
            const uint16_t chosen = app::Neighbour().files->VorloChooseDatabase(options_, 1, &first_, &second_);
            // A result is taken only with nonzero options and both names; an incomplete answer is
            // treated like a cancelled one.
            const bool taken = chosen != 0 && !first_.empty() && !second_.empty();
            if (taken) {
                modified_ = modified_ || chosen != options_ || first_ != firstBefore || second_ != secondBefore;
                options_ = chosen;
            } else {
                first_ = firstBefore;
                second_ = secondBefore;
            }
            // After a refused choice the radio stays on the chosen databases if the page still
            // holds a complete earlier set, and goes to the default otherwise.
            SetChecked(Item(kChosen), taken || Complete());
            SetChecked(Item(kDefault), !(taken || Complete()));
            RefreshRowText();
        }
    }

private:
    bool Complete() const { return options_ != 0 && !first_.empty() && !second_.empty(); }
    static constexpr int kDefault = 500, kChosen = 510, kChoose = 520;
    uint16_t options_ = 0;
    std::string first_, second_;
    bool modified_ = false;
};

// Print: the step prints with the settings the page keeps, made in the
// print dialog (buttons 510 and 520), or shows the print dialog when it
// runs. A printer that prints to a file keeps the file's name as well.
class PrintPage final : public MacroPageWindow {
public:
    int SaveToStep(MacStep& step) override {
        const bool kept = Checked(Item(kKept));
        const int result = kept != ((step.option & 1) != 0) || modified_ ? 1 : 0;
        // The settings are written only when the dialog was confirmed on this page. Switching to
        // the asking radio clears the option bit but leaves the step's settings in place.
        if (modified_) {
            if (!step.print) step.print = std::make_unique<MacPrintSettings>();
            *step.print = settings_;
        }
        step.option = kept ? step.option | 1 : step.option & ~1u;
        return result;
    }
    void Load(const MacStep* step) override {
        const bool kept = step && (step->option & 1);
        SetChecked(Item(kAsk), !kept);
        SetChecked(Item(kKept), kept);
        settings_ = step && step->print ? *step->print : MacPrintSettings{};
        modified_ = false;
    }
    void OnCommand(int id, int code) override {
        if (code == BN_CLICKED && (id == kKept || id == kSetup)) SetUp();
    }

private:
    // The print dialog on the page's settings; a printer the settings name
    // that is gone is forgotten and the dialog runs once more.
    void SetUp() {
        // Being static, the flag is shared by all print pages, so a second click that arrives
        // while the dialog is open does nothing.
        static bool running = false;  // one print set-up at a time
        if (running) return;
        running = true;
        HWND dialog = Dialog();
        EnableWindow(dialog, FALSE);
        PRINTDLGA record = Record();
        // If the record cannot be filled from the settings, && keeps the dialog from opening at
        // all.
        BOOL confirmed = FillRecord(&record) && DlgPrintDlg(&record);
        if (!confirmed && CommDlgExtendedError() == kPrinterNotFound) {
            // Without its device handles the record no longer names a printer, and the print
            // dialog then starts from the default one.
            MacPrintRecordFreeDevices(&record);
            confirmed = DlgPrintDlg(&record);
        }
        if (confirmed) {
            // The next line replaces the settings as a whole, so the earlier file name is saved
            // first; it becomes the suggestion in the file dialog.
            const std::optional<std::string> output = settings_.customText;
            settings_ = *MacPrintSettingsOf(&record);
            // The template name is a resource number packed into a pointer by MAKEINTRESOURCE, not
            // an address, so it fits into 32 bits.
            settings_.pointerWords[2] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record.lpPrintTemplateName));
            if (record.Flags & PD_PRINTTOFILE) settings_.customText = AskOutputFile(dialog, output.value_or(""));
            // An empty name means that the file dialog was cancelled; it is stored as no name at
            // all, while the other print settings are still taken.
            if (settings_.customText && settings_.customText->empty()) settings_.customText.reset();
            SetChecked(Item(kAsk), false);
            SetChecked(Item(kKept), true);
            modified_ = true;
        }
        // The device handles are released after the settings have been read from the record, and
        // also when the dialog was cancelled.
        MacPrintRecordFreeDevices(&record);
        EnableWindow(dialog, TRUE);
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        running = false;
        RefreshRowText();
    }
    // The record the dialog runs on: the page's owner, the program's
    // templates and a hook that names the all-records choice.
    PRINTDLGA Record() const {
        PRINTDLGA record{};
        record.lStructSize = sizeof record;
        record.hwndOwner = Window();
        record.hInstance = app::App().resources;
        // One-page printing has its own dialog template; other kinds use the plain one.
        const int kind = app::PrintKindFor(0) == app::kPrintKindOnePage ? app::kPrintKindOnePage : app::kPrintKindPlain;
        record.lpPrintTemplateName = MAKEINTRESOURCE(app::PrintTemplateFor(kind));
        record.lpfnPrintHook = &AllRecordsHook;
        return record;
    }
    // Fills `record` from the page's settings with its own dialog flags.
    bool FillRecord(PRINTDLGA* record) const {
        if (!MacPrintRecordFill(settings_, record)) return false;
        // The flags are set after the record was filled, so they hold whatever the settings
        // contained. Without the two enable flags the dialog ignores the hook and the template
        // from Record, and with PD_NOSELECTION the selection choice would be disabled.
        record->Flags = (record->Flags & ~static_cast<DWORD>(PD_NOSELECTION)) | PD_ENABLEPRINTHOOK |
                        PD_ENABLEPRINTTEMPLATE;
        return true;
    }
    static UINT_PTR CALLBACK AllRecordsHook(HWND dialog, UINT message, WPARAM, LPARAM) {
        if (message == WM_INITDIALOG) SetDlgItemTextA(dialog, kAllChoice, app::UtilLoadText(kStrAllRecords).c_str());
        // Zero leaves the message to the print dialog's own handling; the hook only changes a
        // caption.
        return 0;
    }
    // The file the job is to print to; empty when the user cancels.
    static std::string AskOutputFile(HWND owner, const std::string& before) {
        std::string filter = app::UtilLoadText(kStrFileFilter);
        if (!filter.empty()) {
            // A file filter needs zero characters between its parts, which a string resource can
            // write with a visible separator. The last character of the text says which one it
            // uses: A|B| becomes A, zero, B, zero, and the zero added below makes the double end
            // that the file dialog looks for.
            const char separator = filter.back();
            for (char& c : filter)
                if (c == separator) c = '\0';
        }
        filter.push_back('\0');
        const std::string title = app::UtilLoadText(kStrFileTitle);
        char file[MAX_PATH + 1] = {};
        // A name longer than MAX_PATH characters is cut, and the buffer is terminated in any case.
        std::snprintf(file, sizeof file, "%s", before.c_str());
        OPENFILENAMEA request = DlgFileRequest(owner, filter.c_str(), file, sizeof file, title.c_str(),
                                               OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
        // The buffer holds the old name before the dialog runs, so it is used only after a
        // confirmed dialog.
        return DlgGetSaveFileName(&request) ? std::string(file) : std::string();
    }
    static constexpr int kAsk = 500, kKept = 510, kSetup = 520, kAllChoice = 1056;
    static constexpr int kStrAllRecords = 188, kStrFileTitle = 196, kStrFileFilter = 256;
    static constexpr DWORD kPrinterNotFound = PDERR_PRINTERNOTFOUND;
    MacPrintSettings settings_;
    bool modified_ = false;
};

// Whether two sorts have the same keys in the same directions.
bool SameSort(const ExpressionList* a, const ExpressionList* b) {
    const uint32_t keys = sorts::SortListKeyCount(a);
    // When one list is missing or the key counts differ, the comparison of pointers decides: two
    // null lists are the same sort, a null list and a real one are not.
    if (!a || !b || keys != sorts::SortListKeyCount(b)) return a == b;
    // The order of keys matters: by A then B is not the same sort as by B then A, and a key that
    // turns from ascending to descending is a difference too.
    for (uint32_t i = 0; i < keys; ++i)
        if (sorts::SortListKeyField(a, i) != sorts::SortListKeyField(b, i) ||
            sorts::SortListKeyDirection(a, i) != sorts::SortListKeyDirection(b, i))
            return false;
    return true;
}

// Sort: the step sorts by the fields chosen in the field list beside the
// radios (410), or shows the sort dialog when it runs (400). The field list
// works on the page's own sort; choosing fields there chooses 410.
class SortPage final : public MacroPageWindow {
public:
    SortPage() {
        // The request holds the address of sort_, through which the field list replaces the page's
        // sort, so the page has to stay at one place in memory for as long as the field list uses
        // it.
        request_.mode = kFieldListNoSummaries;
        request_.setCount = 1;
        request_.sets = &sort_;
    }
    ~SortPage() override {
        // The field list is told first, while the window still exists and sort_ is still valid;
        // the sort is freed after that.
        if (Window()) FldListOnDestroy(Window());
        FreeSort();
    }
    int SaveToStep(MacStep& step) override {
        const bool kept = Checked(Item(kKept));
        int result = kept != ((step.option & 1) != 0) ? 1 : 0;
        // The field list holds the user's choice until it gets an OK, so this has to run before
        // sort_ is tested and compared.
        FldListHandleMessage(Window(), IDOK, nullptr, BN_CLICKED);  // the chosen fields become the sort
        if (kept && !sort_) return -1;
        const ExpressionList* wanted = kept ? sort_ : nullptr;
        // The step's list is replaced only if the sort really differs, so opening and confirming
        // the page reports no change. For a step that asks, the wanted sort is null and a list it
        // held is dropped.
        if (!SameSort(step.list.get(), wanted)) {
            step.list = CopyList(wanted);
            result = 1;
        }
        step.option = kept ? step.option | 1 : step.option & ~1u;
        return result;
    }
    void Load(const MacStep* step) override {
        const bool kept = step && (step->option & 1);
        SetChecked(Item(kAsk), !kept);
        SetChecked(Item(kKept), kept);
        // Load may run again on the same page, so the previous sort is freed before sort_ takes
        // the new one. The step's sort is copied because the field list replaces and frees what it
        // works on.
        FreeSort();
        sort_ = kept && step->list ? sorts::SortListCopy(step->list.get()) : nullptr;
        request_.table = 1;
        // The field list fits its window to the sections it shows; the page
        // keeps the size of its template.
        RECT page{};
        GetWindowRect(Window(), &page);
        FldListInitDialog(Window(), &request_);
        SetWindowPos(Window(), nullptr, 0, 0, page.right - page.left, page.bottom - page.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void OnCommand(int id, int code) override {
        // The two radios belong to the page and are not known to the field list; other commands
        // are passed on to it below.
        if (id == kAsk || id == kKept) return;
        // Adding, removing, clearing or double-clicking an offered field edits the sort, so the
        // radio moves to the kept sort before the field list does its work.
        const bool chooses = id == kClear || id == kAdd || id == kRemove || (id == kOffered && code == LBN_DBLCLK);
        if (chooses) {
            SetChecked(Item(kAsk), false);
            SetChecked(Item(kKept), true);
        }
        // The page receives the id and code separately, so the command is packed again into the
        // form that a dialog procedure expects.
        FldListDlgHandler(Window(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
    }
    LRESULT OnNotify(const NMHDR* header) override {
        return FldListDlgHandler(Window(), WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
    }

private:
    void FreeSort() {
        if (sort_) ListDeleter{}(sort_);
        sort_ = nullptr;
    }
    static constexpr int kAsk = 400, kKept = 410, kOffered = 102, kClear = 110, kAdd = 111, kRemove = 112;
    ExpressionList* sort_ = nullptr;  // replaced and freed by the field list as the user chooses
    FieldListRequest request_;
};

// The dialog template of each page; a page looks up its controls by id, so a template and its
// class have to be changed together.
constexpr int kDeletePage = 32448, kDialPage = 32447, kFindPage = 32441, kMenuSwitchPage = 32436,
              kMessagePage = 32435, kOpenPage = 32433, kRunPage = 32429, kSetPage = 32426, kReplicatePage = 32446,
              kExportPage = 32442, kImportPage = 32438, kMailPage = 32437, kPrintPage = 32431, kSortPage = 32425;

}  // namespace

// The caller owns the page returned. For a type without a page here the result is null and
// *templateId is left as it was, so the pointer has to be tested before the template is used. The
// document is handed only to the pages whose constructors take one.
std::unique_ptr<MacroPageWindow> MakeActionPage(int16_t type, DocumentRecord* doc, int* templateId) {
    switch (type) {
    case kStepDelete: *templateId = kDeletePage; return std::make_unique<DeletePage>(doc);
    case kStepOpen: *templateId = kOpenPage; return std::make_unique<OpenPage>(doc);
    case kStepDial: *templateId = kDialPage; return std::make_unique<DialPage>(doc);
    case kStepSet: *templateId = kSetPage; return std::make_unique<SetPage>(doc);
    case kStepMenuSwitch: *templateId = kMenuSwitchPage; return std::make_unique<MenuSwitchPage>(doc);
    case kStepMessage: *templateId = kMessagePage; return std::make_unique<MessagePage>(doc);
    case kStepRun: *templateId = kRunPage; return std::make_unique<RunPage>(doc);
    case kStepFind: *templateId = kFindPage; return std::make_unique<FindPage>(doc);
    case kStepExport: *templateId = kExportPage; return std::make_unique<ExportPage>();
    case kStepImport: *templateId = kImportPage; return std::make_unique<ImportPage>(doc);
    case kStepPrint: *templateId = kPrintPage; return std::make_unique<PrintPage>();
    case kStepSort: *templateId = kSortPage; return std::make_unique<SortPage>();
    case kStepMail: *templateId = kMailPage; return std::make_unique<MailPage>();
    case kStepReplicate: *templateId = kReplicatePage; return std::make_unique<ReplicatePage>();
    default: return nullptr;
    }
}

}  // namespace macros
