// Text-list items of groupware documents: written from and read into one
// comma-separated text, every name and text converted to and from the
// client's character set. The client must be loaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vorlo_client.h"

namespace files {

// Appends a text item (the text converted, at most 255 bytes of it) or a
// number item holding `value`; the client's status.
vorlo::Status VorloSetItemText(vorlo::Handle document, const char* name, const char* text);
vorlo::Status VorloSetItemUInt(vorlo::Handle document, const char* name, uint32_t value);
// A text item's text converted back into `buffer`; its length, 0 when the
// item is missing or empty.
int VorloGetItemText(vorlo::Handle document, const char* name, char* buffer, size_t size);

// Writes `text` (at most 255 characters) split at "," as the list item
// `name`; an empty text writes an empty list. A piece the client refuses is
// passed over and the rest still written.
void VorloSetItemTextList(vorlo::Handle document, const char* name, const char* text, uint16_t flag);
// The list's entries joined by "," into `buffer` while the result stays
// shorter than `size`; the length placed.
int VorloGetItemTextList(vorlo::Handle document, const char* name, char* buffer, size_t size);

}  // namespace files
