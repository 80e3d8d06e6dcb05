// Stamps that let a save of a shared document tell what changed since the
// file was opened: REVISION, MAREVISION, MAFIELDNAMES, the kept VIEW and
// CALCTABLE directories, and the memory copy of the opened file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc_file.h"

struct DocumentRecord;

int DocKeepLoadedDirectories(DocumentRecord* doc, const DocDirectoryEntry* entries, uint16_t count,
                             const char* section);
// After a successful save: the kept directories become the entries the save
// wrote (views, then calculated fields, as their writers report them).
void DocRebuildLoadedDirectories(DocumentRecord* doc, const std::vector<DocDirectoryEntry>& views,
                                 const std::vector<DocDirectoryEntry>& calcFields);
void DocFreeKeptDirectories(DocumentRecord* doc);
void DocResetSharedState(DocumentRecord* doc);

// REVISION (the save counter) of a root storage; 0 when missing or short.
uint32_t DocReadRevision(IStorage* root);
int DocWriteRevision(IStorage* root, uint32_t value);

int DocWriteMaRevision(DocumentRecord* doc, uint32_t* sharedRevision, IStorage* root, bool full);
// The u32 of MAREVISION; 0 when missing or short, -2 for a null storage.
int64_t DocReadMaRevision(IStorage* storage);
int DocWriteFieldNameList(DocumentRecord* doc, IStorage* root, bool full);
// MAFIELDNAMES of the memory copy; 0 and no names when it is missing, -1
// when its count runs past the stream.
int DocReadFieldNameList(std::vector<std::string>* names, uint32_t* count);
// The names MAFIELDNAMES holds for a document, in order.
std::vector<std::string> DocFieldNames(const DocumentRecord* doc);

// 1 when the copy of `path` was made (or the file opened but could not be
// copied: then no copy exists), 0 when the file cannot be opened.
int DocSnapshotStorage(const char* path);
void DocFreeSnapshotStorage();
