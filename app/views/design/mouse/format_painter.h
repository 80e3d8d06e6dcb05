// The format painter of the design surface: command 5549 picks up the style
// of the selected object (or of the active part); while a view keeps that
// style, a click on an object or on an empty place of a part paints it
// there. 5549 again, 5550 (Escape) or closing the view ends it.
#pragma once

#include "model/view_records.h"
#include "platform/win_types.h"

namespace views {

inline constexpr UINT kCmdFormatPainter = 5549;
inline constexpr UINT kCmdFormatPainterEnd = 5550;

// What the style code does for the painter; the surface keeps the style it
// is handed as an opaque pointer.
struct PainterServices {
    // The painter style of the single selected object, null when the
    // object gives none.
    void* (*fromObject)(LayoutRecord* layout, ObjSlot* object) = nullptr;
    // The painter style of a part (its object style the part's own).
    void* (*fromPart)(LayoutRecord* layout, const PartRef& part) = nullptr;
    // Paints a part's style block; true when the part took it.
    bool (*applyToPart)(const void* style, LayoutRecord* layout, const PartRef& part) = nullptr;
    void (*free)(void* style) = nullptr;
};
void InstallPainterServices(const PainterServices& services);

// The tool bars press a tool's button (3410 the selection tool) and, with
// post, send its command; without them the surface takes the tool itself.
using PainterToolSwitch = void (*)(int command, bool post);
void InstallPainterToolSwitch(PainterToolSwitch switchTool);

// The style dialogs the surface's commands open (856 the style list, 5551
// define and 5552 redefine a style from the selection); true when the
// handler took the command.
inline constexpr UINT kCmdStyleList = 856;
inline constexpr UINT kCmdDefineStyle = 5551;
inline constexpr UINT kCmdRedefineStyle = 5552;
using StyleCommandHandler = bool (*)(HWND pane, UINT command);
void InstallStyleCommandHandler(StyleCommandHandler handler);

// The painter style the view window keeps (null when the painter is off).
const void* DesignPainterStyle(HWND pane, const ViewInstance* view);
// Command 5549: ends a painter that is on; otherwise picks one up from the
// single selected object or else the active part, the selection tool
// taking over. 1 when the painter is on afterwards.
int DesignPainterPick(HWND pane);
// Command 5550 and the view's end: the painter style is freed.
void DesignPainterEnd(HWND pane);
// A press while the painter is on: the style goes to the object under the
// point (object message 105), else to the part under it. False when the
// painter is off.
bool DesignPainterPaintObject(HWND pane, uint16_t object);
bool DesignPainterPaintPart(HWND pane, const PartRef& part);

}  // namespace views
