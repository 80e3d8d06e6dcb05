// Text-list items of groupware documents: written from and read into one
// comma-separated text, every name and text converted to and from the
// client's character set. The client must be loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// A number item read as an integer (0 when missing).
int32_t VorloGetItemInt(vorlo::Handle document, const char* name);
// A number item's value: 0 when the item was found, 1 when not.
int VorloGetItemNumber(vorlo::Handle document, const char* name, double* number);
vorlo::Status VorloSetItemNumber(vorlo::Handle document, const char* name, double number);

// Times travel as seven values: second, minute, hour, day, month,
// year - 1900 and weekday (1 Sunday to 7 Saturday).
using TimeValues = int32_t[7];
// Low word 0 when the item was found and split (each -1 read as 0, the
// weekday's as 1), 1 when not.
uint32_t VorloGetItemTime(vorlo::Handle document, const char* name, TimeValues values);
// The client's status, or the composition's when the values make no time.
vorlo::Status VorloSetItemTime(vorlo::Handle document, const char* name, const TimeValues values);

// Number lists: the entries given written as one item (1 when the value
// cannot be made), and read back (the status of the item's search, else 0
// for a number list of single entries, 1 for anything else).
vorlo::Status VorloSetItemNumberList(vorlo::Handle document, const char* name, const std::vector<double>& entries);
uint32_t VorloGetItemNumberList(vorlo::Handle document, const char* name, std::vector<double>& entries);

}  // namespace files
