// The rich-text renderer binding of picture-plus objects: the renderer
// library (libvlmrtext.so, "VLMRTEXT.DLL") is loaded by absolute path from
// the program's folder the first time a picture-plus object gets a message,
// handed the program's 25 host services and asked for its four entries.
// Until then, and when that fails, the entries are the built-in renderer's,
// the same sources linked into the program, bound to the same services.
#pragma once

#include <string>

#include "model/view_records.h"
#include "rich_text_host.h"

namespace objects {

// Binds the library once per run; later calls do nothing.
void RichTextLibraryLoader();
// The entries picture-plus objects call.
const RichTextEntryTable& RichTextHooks();
// The program's host services as the library gets them.
const RichTextHostTable& RichTextHostServices();
// Whether the field's record (in the current document) carries the
// rich-text bits (0x30000 of its flags).
bool IsRichTextField(uint32_t field);

// Position (1-based) of `key` in a process-wide table of at most 256 keys,
// appended when absent; 0 when the table is full.
int FontIdTableAdd(uint32_t key);

// Tests: the library's path (empty: the program's own) and the state of a
// program just started (library freed, not yet tried, built-in entries).
void RichTextRendererUsePath(const std::string& path);
void RichTextRendererReset();
bool RichTextLibraryBound();
// How many times the library was looked for in this run.
int RichTextLibraryLoads();
// Set while the renderer draws a rich-text value (host entry 5).
bool RichTextDrawing();

}  // namespace objects
