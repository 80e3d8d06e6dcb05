// A number field's edit window typed through a number template: the
// picture of the object's display format stays in place, digits fill the
// integer part from the right and the decimals after the separator, "-"
// toggles the sign. The field code sets and reads the value with
// WM_SETTEXT and WM_GETTEXT as for any edit window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "number_template.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

struct DocumentRecord;
struct FieldRecord;

namespace views {

inline constexpr char kNumberTemplateProp[] = "NumberTemplate";
inline constexpr char kNumberTemplateProcProp[] = "NumberTemplateProc";

// The section of a compiled display format's number picture that shows the
// most digits (with its negative section when it has one); false when the
// format has no picture or its picture is a mask (places broken by fixed
// characters, as in a phone number).
bool FldNumberPictureOf(const uint8_t* formatBlob, std::string* picture);
// The same section whatever its shape; *mask tells whether its places are
// broken by fixed characters. False when the format has no picture.
bool FldPictureOf(const uint8_t* formatBlob, std::string* picture, bool* mask);
// The template of a number field whose object's format word carries the
// mark bit (0x8000) and names a format with a number picture: the picture,
// and the field's integer digits as the capacity. False when it takes none.
bool FldNumberTemplateFor(const DocumentRecord* doc, const FieldRecord* field, uint16_t formatWord,
                          std::string* picture, size_t* capacity);

void FldAttachNumberTemplate(HWND edit, const NumberTemplate& number);
NumberTemplate* FldNumberTemplateOf(HWND edit);

LRESULT CALLBACK NumberTemplateProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace views
