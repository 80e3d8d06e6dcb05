// A field edit window typed through an entry template: the window shows the
// template's text and takes every character, deletion and paste itself;
// the field code puts the value in with WM_SETTEXT and takes it out with
// WM_GETTEXT as for any edit window.
#pragma once

#include <cstdint>

#include "entry_template.h"
#include "platform/win_types.h"

struct FieldRecord;

namespace views {

inline constexpr char kEntryTemplateProp[] = "EntryTemplate";
inline constexpr char kEntryTemplateProcProp[] = "EntryTemplateProc";

// The template a date or time field gets from the locale, when its object's
// format word carries the mark bit (0x8000); false when the field takes none.
bool FldEntryTemplateFor(const FieldRecord* field, uint16_t formatWord, EntryTemplate* out);

// Puts the template on an edit window (its procedure replaced; the old one
// kept with the window and put back when it is destroyed).
void FldAttachEntryTemplate(HWND edit, const EntryTemplate& entry);
// The window's template, or null.
EntryTemplate* FldEntryTemplateOf(HWND edit);

LRESULT CALLBACK EntryTemplateProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace views
