// The user editor (template 26503): one entry of a users-and-privileges
// working copy at a time, chosen in combo 1001 (its name), with its
// password (1003, kept only in its stored form) and the pages of its
// allowed tables and of its rights. It edits the list in place; the users
// dialog keeps a backup that the editor's Cancel brings back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "controls/icon_lists.h"
#include "dialog_classes.h"
#include "platform/win_types.h"

class APrivileges;
class AUserEntry;

namespace app {

inline constexpr int kUserEditorTemplate = 26503;
inline constexpr int kUserTablesTemplate = 26502, kUserViewsTemplate = 26501, kUserRightsTemplate = 26500;
inline constexpr int kUserName = 1001, kUserPassword = 1003, kUserPageList = 1009, kUserPageFrame = 1010;
inline constexpr int kUserPreferences = 300;
inline constexpr int kUserTableList = 1024, kUserCompared = 1019, kUserDesign = 1013, kUserFirst = 1014;
inline constexpr int kUserViewList = 1018;

// Whether a view stays out of the Views page: its layout kind word has the
// hidden bit 0x2000, or the flag byte that follows the word (bits 16-23 of
// the 32-bit kind answer) has 0x10.
bool UserViewIsHidden(uint32_t layoutKind);

// Writes a check list's changes into a set of refused names: an item whose
// check differs from the one it started with (its item data) is added to
// `refused` when now unchecked and removed when now checked.
void StoreRefusedNames(ACheckList& list, std::set<std::string>& refused);

// A page of the editor: shows an entry and writes its controls back into it.
class PrivUserPage : public ASubDialog {
public:
    PrivUserPage(UINT templateId, CWnd* parent) : ASubDialog(templateId, parent) {}
    virtual void Show(const AUserEntry& entry) = 0;
    virtual void Store(AUserEntry& entry) = 0;
    // The editor reads the pages when it saves; OK on a page does nothing.
    void OnOK() override {}
};

// Tables (1024, checked = allowed) and the compared-rights check 1019.
class PrivTablesPage : public PrivUserPage {
public:
    PrivTablesPage(CWnd* parent, APrivileges* list) : PrivUserPage(kUserTablesTemplate, parent), list_(list) {}
    BOOL OnInitDialog() override;
    void Show(const AUserEntry& entry) override;
    void Store(AUserEntry& entry) override;

private:
    APrivileges* list_;
    ACheckList tables_;
};

// The views (1018, checked = allowed) of the document, hidden views left out.
class PrivViewsPage : public PrivUserPage {
public:
    PrivViewsPage(CWnd* parent, APrivileges* list) : PrivUserPage(kUserViewsTemplate, parent), list_(list) {}
    BOOL OnInitDialog() override;
    void Show(const AUserEntry& entry) override;
    void Store(AUserEntry& entry) override;

private:
    APrivileges* list_;
    ACheckList views_;
};

// The design right (1013) and, only with it, the first-without-password
// right (1014).
class PrivRightsPage : public PrivUserPage {
public:
    explicit PrivRightsPage(CWnd* parent) : PrivUserPage(kUserRightsTemplate, parent) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Show(const AUserEntry& entry) override;
    void Store(AUserEntry& entry) override;
};

class PrivUserEditor : public ASuperDialog {
public:
    PrivUserEditor(APrivileges* list, int index, CWnd* parent);
    ~PrivUserEditor() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    static constexpr size_t kPages = 3;
    void FillNames();
    void ShowEntry(int index);
    // Writes the shown entry back; false (with the message shown) when its
    // name or password cannot be kept.
    bool SaveEntry();
    void ChooseOtherEntry();
    void UpdateOk();
    void PlacePages();
    void SwitchPage();

    APrivileges* list_;
    int index_;
    int current_ = 0;
    std::array<std::unique_ptr<PrivUserPage>, kPages> pages_;
};

// APrivileges::RunDialog's editor (the kit's privileges runner): the end
// code, 1 after OK, IDCANCEL after Cancel, 0 without a list.
INT_PTR PrivRunUserEditor(HWND owner, APrivileges* list, LPARAM index);

}  // namespace app
