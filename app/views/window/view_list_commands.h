// New View and Delete View of a document window: the current view copied
// under a new name and shown, or deleted after the user agreed.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace views {

inline constexpr UINT kCmdNewView = 4208;
inline constexpr UINT kCmdDeleteView = 4209;

// The current layout copied (objects, parts and pages) under the name
// "Copy of ..." and shown in the current window; the copy and its document
// are marked changed. 1, or 0 when nothing was copied.
int ViewDuplicateLayout();

// Asks whether the current view goes; on Yes it leaves the document (marked
// changed) and the document's first remaining view is shown. 1 when it was
// deleted, 0 when the user said No or it is the document's only view.
int ViewDeleteCurrent();

// The new-view commands that run a view kind's assistant: New Form, New
// Report, New Mailing Labels, New Form Letter, New Crosstab and New Envelope.
inline constexpr UINT kCmdNewFormView = 4501;
inline constexpr uint16_t kNewFormKind = 16;
inline constexpr UINT kCmdNewReportView = 4502;
inline constexpr uint16_t kNewReportKind = 32;
inline constexpr UINT kCmdNewLabelView = 4503;
inline constexpr uint16_t kNewLabelKind = 64;
inline constexpr UINT kCmdNewLetterView = 4513;
inline constexpr uint16_t kNewLetterKind = 272;
inline constexpr UINT kCmdNewCrosstabView = 4521;
inline constexpr uint16_t kNewCrosstabKind = 6144;
inline constexpr UINT kCmdNewEnvelopeView = 4523;
inline constexpr uint16_t kNewEnvelopeKind = 32784;

// Runs the assistant of a view kind for the current document once the user
// may design it and the current record is left; 1 when a view was made.
int ViewNewFromAssistant(int kind);

// The commands for the view window `window`; false for other commands.
bool ViewListCommand(HWND window, UINT command, LRESULT* result);

}  // namespace views
