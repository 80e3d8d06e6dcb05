// What the status bar reads of the current view and asks of the program.
// The default answers from the core's current view context and the views
// interface; tests install a fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace status {

class StatusViewSource {
public:
    virtual ~StatusViewSource() = default;
    // Makes the view of the active document window current for a callback
    // (false when there is none) and restores the previous one after it.
    virtual bool EnterActiveView();
    virtual void LeaveActiveView();
    // A current view with a layout.
    virtual bool HasView();
    // The view instance's mode bits and the layout's kind bits.
    virtual uint32_t ModeBits();
    virtual uint32_t KindBits();
    virtual std::string LayoutName();
    // The name of the menu set the current layout shows ("" for the
    // program's own).
    virtual std::string LayoutMenuName() { return {}; }
    // The program's option word (0x02 design shows preview, 0x10 counts).
    virtual uint32_t OptionWord() { return 0x10; }
    // Found and total record counts, -1 when unknown.
    virtual int32_t FoundCount() { return -1; }
    virtual int32_t TotalCount() { return -1; }
    // The current record number, -1 when there is none; whether a new
    // record is pending; whether the view has a record position.
    virtual int32_t RecordNumber();
    virtual bool NewRecordPending() { return false; }
    virtual bool HasRecordPosition() { return true; }
    virtual bool RecordBeingEdited();
    virtual int PrintPage() { return 1; }
    virtual int PageCount() { return 1; }
    virtual int CurrentPage() { return 1; }
    virtual bool PageExists(int page) { return page >= 1 && page <= PageCount(); }
    virtual void GotoPage(int /*page*/) {}
    virtual int Scale();
    // A new scale, the view's centre kept in place.
    virtual void SetScale(int /*scale*/) {}
    // Commits the current record (before a zoom in browse); false when the
    // record refuses and stays current with its edit.
    virtual bool CommitCurrentRecord() { return true; }
    // The active document window's title (up to 80 characters).
    virtual std::string ActiveTitle();
    // A property of the selection (request 5); 0 or -1 when there is none.
    virtual int32_t Property(uint16_t /*id*/) { return 0; }
    virtual void SetProperty(uint16_t /*id*/, int32_t /*value*/) {}
    virtual std::string FontFaceName(int /*index*/) { return {}; }
    // The layout's paper offset and whether its ruler is in inches.
    virtual POINT PaperOrigin() { return POINT{0, 0}; }
    virtual bool RulerInInches() { return true; }
    virtual bool CommandEnabled(int /*id*/) { return true; }
    virtual bool CommandChecked(int /*id*/) { return false; }
    // Posts a command to the main window; whether one with that id waits.
    virtual void PostCommand(int id);
    virtual bool CommandWaiting(int id);
    virtual void RefreshRecordCounts() {}

    // One view of the current document, in the document's list order: its
    // name, its kind word and the flag word after it.
    struct LayoutEntry {
        std::string name;
        uint32_t kind = 0;
        uint32_t flags = 0;
    };
    virtual std::vector<LayoutEntry> Layouts();
    // Whether the user's privileges restrict the view of that name.
    virtual bool NameRestricted(const std::string& name);
    // Makes the view of that name current (the main window to the top, the
    // view activated, the menus refreshed).
    virtual void ActivateLayout(const std::string& name);
    // The index of a face in the program's face table, -1 when absent.
    virtual int FontFindFace(const std::string& /*name*/) { return -1; }
    // Refills a list box with the document's named styles (item data: the
    // style's reference); false when the document has none.
    virtual bool FillStyleList(HWND /*list*/) { return false; }
    // The icon-bar sets of the main bar and the one shown (-1: none),
    // whether an extra icon bar is shown, and showing a set by name (null:
    // the extra bars hidden or shown).
    virtual bool IconBarSets(std::vector<std::string>& names, int& current);
    virtual bool ExtraIconBarShown();
    virtual void ShowIconBarSet(const char* name);
    // Mail: whether mail waits, and polling the inbox with a message id
    // (a poll, 1033, answers non-zero when new mail waits).
    virtual bool MailWaiting();
    virtual int MailPoll(int messageId);
    // Opens or refreshes the Propbox at the panel of the status bar's font.
    virtual void OpenPropboxFromStatusBar();
    // Whether a chart object is being edited in place (no pane pictures).
    virtual bool ChartEditing() { return false; }
    // Records a step of the macro being recorded (nothing when none is): a
    // command with a number.
    virtual void RecordMacroStep(int kind, int32_t command, int32_t number);
    // The document of the current view is shown in place inside another
    // program's window.
    virtual bool ShownInPlace();
};

StatusViewSource& Source();
// Installs a source (not owned; null restores the default).
void InstallStatusSource(StatusViewSource* source);

}  // namespace status
