// A field edit window typed through an entry template: the window shows the
// template's text and takes every character, deletion and paste itself;
// the field code puts the value in with WM_SETTEXT and takes it out with
// WM_GETTEXT as for any edit window.
#pragma once

#include <cstdint>

#include "entry_template.h"
#include "platform/win_types.h"

struct DocumentRecord;
struct FieldRecord;

namespace views {

inline constexpr char kEntryTemplateProp[] = "EntryTemplate";
inline constexpr char kEntryTemplateProcProp[] = "EntryTemplateProc";
inline constexpr char kCaseTemplateProp[] = "EntryTemplateCase";
inline constexpr char kCaseTemplateProcProp[] = "EntryTemplateCaseProc";

// Text case functions a display format may end in.
inline constexpr int kCaseLower = 30;
inline constexpr int kCaseProper = 40;
inline constexpr int kCaseUpper = 58;
inline constexpr int kCaseLead = 110;
// Functions that show a text field as a date or a time.
inline constexpr int kCaseDate = 17;
inline constexpr int kCaseTime = 80;

// The case or date/time function of a compiled display format (one of the
// codes above), 0 for none.
int FldFormatCaseCode(const uint8_t* formatBlob);

// The time template a format shows its times by (a call of the time
// function): its first number the precision, its second the 24-hour clock,
// its texts the AM text, the PM text and (first character) the separator;
// false when the format has no such call.
bool FldTimeTemplateOf(const uint8_t* formatBlob, EntryTemplate* out);

// Puts on a field's edit window the template its object's format word asks
// for (mark bit 0x8000): a date or time template (also for a text shown
// through a date or time function), a number or mask template for a format
// with a picture, or the case conversion of a text. False when the field
// takes none and the window stays a plain edit.
bool FldAttachFieldTemplate(HWND edit, const DocumentRecord* doc, const FieldRecord* field, uint16_t formatWord);
// Whether the window is typed through any template.
bool FldHasFieldTemplate(HWND edit);

// The template a date or time field gets from the locale, when its object's
// format word carries the mark bit (0x8000); false when the field takes none.
bool FldEntryTemplateFor(const FieldRecord* field, uint16_t formatWord, EntryTemplate* out);

// Puts the template on an edit window (its procedure replaced; the old one
// kept with the window and put back when it is destroyed).
void FldAttachEntryTemplate(HWND edit, const EntryTemplate& entry);
// The window's template, or null.
EntryTemplate* FldEntryTemplateOf(HWND edit);

LRESULT CALLBACK EntryTemplateProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam);
// A text typed as it comes and handed back in the format's case: lower and
// upper case already while typing.
LRESULT CALLBACK CaseTemplateProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace views
