// The join dialog (template 32734): the document's tables as boxes on the
// join canvas, where the user joins two tables by choosing a field in each,
// deletes a join's field pair, sets a join's outer-join options, adds a
// second instance of a table and takes tables off. OK writes the joins and
// the box positions back into the document; Cancel leaves the document as
// it was when the dialog opened.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win_types.h"

// Controls of template 32734 (the canvas's status lines are its own ids).
inline constexpr int kJoinDlgAddTable = 101;
inline constexpr int kJoinDlgJoinFields = 102;
inline constexpr int kJoinDlgRemoveTable = 103;
inline constexpr int kJoinDlgDeletePair = 104;
inline constexpr int kJoinDlgOptions = 105;
inline constexpr int kJoinDlgCanvas = 107;
inline constexpr int kJoinDlgAddInstance = 110;
inline constexpr int kJoinDlgPrint = 111;
inline constexpr int kJoinDlgHelp = 11;
// Commands a host sends: write the canvas's joins; are all tables joined.
inline constexpr int kJoinDlgCommit = 124;
inline constexpr int kJoinDlgAllJoined = 125;
// Answered with the template id.
inline constexpr UINT kJoinDlgTemplateQuery = 1997;

// The assistants' version of the dialog (template 32733): Done (130) keeps
// the joins and ends with 1, 131 ends with 0 without keeping them; there is
// no OK, Cancel or Add Table.
inline constexpr int kJoinAssistantTemplate = 32733;
inline constexpr int kJoinDlgDone = 130;
inline constexpr int kJoinDlgClose = 131;

// The document and the view's main table the next dialog works on.
void JoinSetContext(DocumentRecord* doc, uint16_t mainTable);
// What the assistant's dialog tells its assistant: a table taken off or added
// (its id), and where the dialog stood when it ended.
using JoinTableCallback = void (*)(void* assistant, uint16_t table);
struct JoinAssistantContext {
    void* assistant = nullptr;
    JoinTableCallback removed = nullptr;
    JoinTableCallback added = nullptr;
    bool rectValid = false;  // the dialog opens at `rect` (screen) when set
    RECT rect{};
};
void JoinSetAssistantContext(const JoinAssistantContext& context);
// The rectangle the last assistant's dialog ended at; false when none.
bool JoinGetAssistantRect(RECT* rect);
// Runs the dialog on the document; 1 after OK, 0 otherwise.
int JoinDialogRun(DocumentRecord* doc, uint16_t mainTable);
INT_PTR CALLBACK JoinDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Joins the fields chosen in two boxes of the canvas (command 102); the join
// number, or 0 when nothing was joined (refusals say why).
uint16_t JoinDialogJoinChosen(HWND dialog);
// Marks the selected join's chosen pair empty (command 104); 1 when a pair went.
int JoinDialogDeleteChosenPair(HWND dialog);
// A table chosen in the data-source chooser (command 101); its id or 0.
uint16_t JoinDialogAddTable(HWND dialog);
// The document's table read from this file (names compared without regard
// to case); 0 when none.
uint16_t JoinFindTableLike(DocumentRecord* doc, const char* path);
// A second instance of the focused box's table (command 110); its id or 0.
uint16_t JoinDialogAddInstance(HWND dialog);
// Whether the table may leave the document: yes when no view uses it;
// refused when a view starts from it and the document keeps its views'
// main tables (option 0x800); else the user's answer to a question naming
// the views that start from it and those that show it joined.
bool JoinConfirmRemoveTable(DocumentRecord* doc, uint16_t table);
// What taking a table off asks, by the number of views starting from it and
// showing it joined: 0 nothing, the refusal -9879 or one of the questions
// 32834 to 32841.
int JoinRemovalQuestion(int mainViews, int joinedViews, bool mainTablesKept);
// Takes the focused box's table off the canvas (command 103); its id or 0.
uint16_t JoinDialogRemoveTable(HWND dialog);

// Whether the joins of the layout's document may be changed (asks for the
// design password where there is one; a refusal says why). Without a
// layout, yes.
bool JoinMayChangeDesign(const void* layout);
// Frame command 1008 (File > Joins...) runs the dialog on the current view.
void InstallJoinCommand();
