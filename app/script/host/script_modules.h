// Scripts in the document: each script-visible object keeps its source
// (name.s), its compiled code (name.o) and its event list (name.e) inside
// its parent's sub-storage of the document's script storage, its children's
// scripts in a sub-storage of its own name. The engine reads and writes
// single modules through handles; an open storage is shared by every handle
// below it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "platform/storage.h"

namespace app::script {

class AScriptObject;

enum ScrModuleKind : int { kModuleObjectCode = 0, kModuleSource = 1 };

constexpr size_t kMaxStorageName = 80;
// A module larger than this is not read (kept as it is in the document).
constexpr uint32_t kMaxModuleSize = 16u << 20;
// A failed write of a module (the engine's status for it).
constexpr uint32_t kModuleWriteFailed = 1024;
constexpr int kMsgNameTooLong = 33004;
constexpr int kMsgUnreadableScripts = 11061;

// The storage path of an object: its own escaped storage name first, then
// its parent's and so on up to the topmost ancestor. The path ends at a
// wrapper without a storage name; a name escaping makes too long shows
// message 33004 and gives an empty path.
std::vector<std::string> ScrScriptPath(const AScriptObject* wrapper);

struct ScrModuleHandle;

// Opens an object's source or code module (request 12). For reading, the
// module must exist (nothing is created on the way); a second reader of a
// module already open gets its own position on the same content. For
// writing, the module is created anew with any storages missing on the
// way, and the document gets a script storage when it had none. Null on
// failure.
ScrModuleHandle* ScrOpenModule(AScriptObject* wrapper, int kind, bool write);
// Request 13: the module's size, 0 when it cannot be had.
uint32_t ScrModuleSize(ScrModuleHandle* handle);
// Request 14: reads up to `count` bytes; the number read, 0 on failure.
uint32_t ScrReadModule(ScrModuleHandle* handle, void* buffer, uint32_t count);
// Request 15: writes the bytes and marks the document's script changed;
// 0, or kModuleWriteFailed (*done is then 0).
uint32_t ScrWriteModule(ScrModuleHandle* handle, const void* buffer, uint32_t count, uint32_t* done);
// Request 16: closes the handle and lets go of the storages it held.
void ScrCloseModule(ScrModuleHandle* handle);
// The number of module handles open (for checks of leaks).
size_t ScrOpenModuleCount();

// A whole module at once. Reading fails (false) when the module does not
// exist, cannot be read or is larger than kMaxModuleSize.
bool ScrReadModuleText(AScriptObject* wrapper, int kind, std::string* bytes);
bool ScrWriteModuleText(AScriptObject* wrapper, int kind, const std::string& bytes);

// Whether bytes read from a source module are script text: no zero bytes
// (another engine's source keeps its own binary format).
bool ScrIsScriptText(const std::string& bytes);

// The objects of the document whose scripts were written since the last
// save (the compile pass before a save goes over them).
std::vector<AScriptObject*> ScrChangedScripts(const DocumentRecord* doc);
void ScrForgetChangedScript(AScriptObject* wrapper);
void ScrClearChangedScripts(const DocumentRecord* doc);

// Copies an object's scripts (its three modules and its children's
// storage) from one script storage into another, under `newName` when it
// is not empty; elements of that name in the destination are replaced.
void ScrCopyObjectScripts(IStorage* source, IStorage* destination, const AScriptObject* wrapper,
                          const std::string& newName);
// The object is renamed: its three modules and its children's storage
// follow the new name. 0 when the name cannot hold scripts (message
// 33004, nothing renamed), else 1 (also when the document has no scripts
// or the object's storages do not exist).
int ScrRenameObjectScripts(const AScriptObject* wrapper, const std::string& newName);
// Deletes the object's three modules and its children's storage.
void ScrDeleteObjectScripts(const AScriptObject* wrapper);

}  // namespace app::script
