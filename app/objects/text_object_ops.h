// The text operations of the design objects: text blocks with field
// references, plain or formatted, read from every document format, drawn
// with the references replaced by the record's values (or by the fields'
// names in design mode).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font_choice.h"
#include "shapes/text_operations.h"
#include "text_tokens.h"

struct DocumentRecord;

namespace objects {

// The fields of a document and the record being drawn (none: no values).
class DocumentTextFields : public TextFieldSource {
public:
    DocumentTextFields(DocumentRecord* doc, const void* record, int page) : doc_(doc), record_(record), page_(page) {}
    bool FieldExists(uint32_t id) override;
    std::string DisplayName(uint32_t id) override;
    uint32_t IdOfName(const std::string& name) override;
    std::string Value(uint32_t id, uint16_t format) override;
    int PageNumber() override { return page_; }
    int ValueType(uint32_t id) override;

private:
    DocumentRecord* doc_;
    const void* record_;
    int page_;
};

// The text of a block: a plain body, or the text of a formatted stream
// (empty when the stream is damaged).
std::string TextBlockText(const void* block);

// The references in a control's text rewritten by `operation` (display to
// stored with the formats of `table`), the control keeping the formatting
// around each; the rewrite's result flags.
uint32_t TextRewriteInControl(HWND control, int operation, TextFieldSource* fields, const FieldRefTable* table);
// The field reference table as an object's type data while it is edited
// (10-byte entries), and back.
void* TextFieldRefTableBlock(const FieldRefTable& table);
FieldRefTable TextFieldRefTableOf(const void* block);
// The block flags a current stream earns: 0x4 a tab, 0x1 more than one
// run, font, first-kind record or paragraph, 0x8 a paragraph other than
// the default one.
uint16_t TextStreamFlags(const std::vector<uint8_t>& stream);

// Gives the object a plain text of stored references, with the flags the
// text earns (references, fields among them, tabs); false when memory is
// short (the object keeps its text).
bool TextSetStoredPlain(views::ObjSlot* slot, const std::string& stored);

// Draws a control's content into `dc` over the object's framed rectangle
// (recorded in the metafile's units when `dc` records one).
void TextDrawThroughControl(HWND control, views::ObjSlot* slot, HDC dc);

// The parts of `wanted` set on a control's selection (or at its caret):
// size and face, the attribute bits of the mask, the alignment of `style`
// when the mask holds all its bits.
void ApplyFontToControl(HWND control, const FontSpec& wanted, uint16_t style);

// The font of a control's selection, or what typed text takes at its caret:
// size (twips; not given when the sizes differ), face (not given when the
// faces differ or the face is unknown), attributes (not given when mixed),
// alignment (not given when mixed) and rotation. The text colour goes to
// `colour` when asked (kColourNone when the colours differ).
void TextGetFont(HWND control, FontSpec* out, uint32_t* colour);

// The default tab stops of a plain text being edited: 14, every half inch
// (every centimetre when the layout measures in metric units).
void TextSetDefaultTabs(HWND control);

class RichTextOps : public views::TextObjectOps {
public:
    intptr_t TextObjPaint(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // Message 15: 0x1 opens the in-place editor over the object, 0x4 ends
    // the edit and stores the text (plain unless it needs a stream), 0x80
    // repaints the editor. Only in design mode.
    intptr_t TextObjEdit(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // Message 87: the text for spell checking and searching: the editor's
    // text and selection when the request's view edits this object, else
    // the stored text (a stream's through the converter, its references by
    // name with wparam 0x40000).
    intptr_t TextObjGetText(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // Message 88: the request's range replaced by its text, in the editor
    // (the selection kept in step unless wparam is 5120) or in the stored
    // text; the layout is marked changed.
    intptr_t TextObjPutText(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // Message 93: while edited, a use of field `w` added and its display
    // token put in at the editor's selection; otherwise the text set.
    intptr_t TextObjSetText(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // Message 43: the page keyword, the date or the time put in (4608,
    // 4609, 4614).
    intptr_t TextObjTabs(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // Message 18: the editor stands over the object again after a scroll
    // (moved as far as the object) or a zoom (zoomed, at the object's
    // corner).
    intptr_t TextObjFocus(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // Message 48: 0x4000 the object's font (result 2), 0x2000 a font set
    // (`TextSetFont`).
    intptr_t TextObjFont(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // The style takes the given parts; a plain text stays plain unless it
    // is justified or given a line spacing, which make it a stream; a
    // stream's attributes and alignment change through the converter.
    // With `control` the text change goes to that control's selection (as
    // it does to the object's editor while it is edited); `colour`, when
    // given and a real colour, becomes the text colour of the style and of
    // the text.
    static void TextSetFont(views::ObjSlot* slot, const FontSpec& wanted, HWND control = nullptr,
                            const uint32_t* colour = nullptr);
    // Message 21: 1 when a stored reference names a field the record
    // change makes stale.
    intptr_t TextObjInsertField(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // Message 39: whether an editing command applies.
    intptr_t TextObjCmdEnabled(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // Command 5544: the format dialog for the references selected in
    // `editor` (their common format, their value types); a format chosen
    // goes to each of them. `slot` holds their table. Non-zero when the
    // format changed.
    intptr_t FmtEditFieldFormat(views::ObjSlot* slot, HWND editor) override;
    // The value types of the references selected in `editor` (0: none) and
    // their common format; the references' table is `slot`'s.
    static uint16_t TextSelectionFieldInfo(HWND editor, const views::ObjSlot* slot, uint16_t* format);
    // The references selected in `editor` take `format`; `slot`'s table
    // follows and the selection still covers them.
    static void TextObjUpdateFieldRefs(HWND editor, views::ObjSlot* slot, uint16_t format);
    intptr_t TextObjFieldRef(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    intptr_t TextObjHtml(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // Message 8: the text tool's drag tracked; at its end the rectangle
    // in whole lines of the object's font (at least one), at least a
    // character wide (else ten), and the object created there.
    intptr_t TextObjDragCreate(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    // Message 61: one line of the object's font high, and at least as wide
    // as the widest word its block keeps from the last edit.
    intptr_t TextObjMinSize(views::ObjSlot* slot, WPARAM w, LPARAM l) override;
    void TextStreamRead(views::ObjSlot* slot, uint32_t version) override;
    // The edit window's paragraph format on the horizontal ruler.
    void RulerRefresh(HWND edit) override;
    void TextUpgradeStep(views::ObjSlot* slot, uint32_t format) override;

    // The object an editor edits (its "IsFSObject" property names it) takes
    // the editor's height: an editor that grew with its text makes the
    // object grow with it.
    static void TextEditorSyncObject(HWND editor);
    static intptr_t BeginEdit(views::ObjSlot* slot, views::ViewInstance* view);
    static intptr_t EndEdit(views::ObjSlot* slot, views::ViewInstance* view);
    // A formatted text drawn by the converter control; false when there is
    // none (the text is then painted plain).
    static bool DrawThroughConverter(views::ObjSlot* slot, HDC dc, WPARAM w, LPARAM l);
    // The text as it is shown: values for a record outside design mode,
    // the fields' names otherwise.
    static std::string ShownText(views::ObjSlot* slot, const std::string& stored, WPARAM w, LPARAM l);
};

// Installs the operations for the program's text objects.
void InstallRichTextOps();

}  // namespace objects
