// The client's entries, one function per procedure-table slot.
#pragma once

#include <chrono>

#include "platform/vorlo_client.h"

namespace vorlo {

// Defined in client_state.h. The declaration alone lets this header use pointers to it without
// pulling in the store, collection and formula headers; code that reads a member has to include
// client_state.h.
struct OpenDocument;
// Open documents belong to the documents map of the client state, which holds them by unique_ptr.
// A pointer to one must not be deleted by the caller and dangles as soon as its map entry is
// erased.
OpenDocument* DocumentOf(Handle document);

Status ClientStart();
Status ClientEnd();
uint16_t ClientStatusText(Status status, char* buffer, uint16_t size);
// Lengths and room are 16 bits wide. A larger size converts modulo 65,536 without an error, so
// 65,540 arrives as 4; check the size before the call. The same goes for the other entries with a
// uint16_t length.
uint16_t ClientConvertText(uint16_t direction, const char* source, uint16_t length, char* destination, uint16_t room);
void* ClientMemLock(Handle memory);
Status ClientMemUnlock(Handle memory);
Status ClientMemAlloc(uint16_t kind, uint32_t size, Handle* memory);
Status ClientMemFree(Handle memory);
// The day number of a date (1 January of the year 1 is 1), kNoPart for no
// date of the years 1 to 9999; and the date of a day number.
uint32_t DayNumber(int y, unsigned m, unsigned d);
// The reverse of DayNumber: 1 gives 1 January of the year 1, 365 its last day and 366 1 January of
// the year 2. kNoPart stands for no date, so test for it before turning a number back.
std::chrono::year_month_day DateOf(uint32_t number);
// The 8 in a parameter such as this is not enforced: the function receives a plain pointer, so the
// caller must supply the full eight bytes. The same holds for the longer array parameters below.
void ClientCurrentTime(uint8_t stamp[8]);
uint16_t ClientNumberToText(const double* number, char* text, uint16_t size);
uint16_t ClientTimeToText(const uint8_t stamp[8], char* text, uint16_t size);
Status ClientTextToNumber(const char* text, uint16_t length, double* number);
Status ClientTextToTime(const char* text, uint16_t length, uint8_t stamp[8]);
void ClientTimeConstant(uint16_t which, uint8_t stamp[8]);
void ClientTimeBuild(uint32_t date, uint32_t time, uint8_t stamp[8]);
// Views do not come through here: SortValueOf in collection.cpp joins the two 32-bit halves
// itself, the second as the high one, and compares the result. A change to the stamp's layout has
// to be made there as well.
int ClientTimeCompare(const uint8_t a[8], const uint8_t b[8]);
uint32_t ClientTimeDate(const uint8_t stamp[8]);
uint32_t ClientTimeOfDay(const uint8_t stamp[8]);
Status ClientTimeFromRecord(uint8_t record[48]);
void ClientTimeZone(int32_t* zone, int32_t* daylight);
Status ClientTimeSplit(uint8_t record[48]);
// The stamp is both input and output. The six amounts share one type and run from seconds up to
// years, so a swapped pair still compiles.
void ClientTimeAdjust(uint8_t stamp[8], int32_t seconds, int32_t minutes, int32_t hours, int32_t days,
                      int32_t months, int32_t years);
void ClientTimeOfValue(const uint8_t value[8], uint32_t unused, uint8_t stamp[8]);
// The outcome of the comparison comes through `answer`, since the return value is the Status; a
// zero return does not mean that the texts are equal.
Status ClientCompareText(const char* a, uint16_t lengthA, const char* b, uint16_t lengthB, uint16_t caseless,
                         int* answer);
Status ClientKnownServers(Handle* list);
uint16_t ClientEnvironment(const char* name, char* value, uint16_t size);
uint16_t ClientDataFolder(char* folder);
uint16_t ClientUserName(char* name, uint16_t size);
Status ClientNetPath(const char* server, const char* file, char* path);
Status ClientNetPathSplit(const char* path, char* server, char* file);

// The handle may stand for a server folder in place of a store: OpenDatabase then has its folder
// set. Code that takes a database handle has to look at that before it uses the store.
Status ClientDbOpen(const char* path, Handle* database);
Status ClientDbClose(Handle database);
Status ClientDbCreate(const char* path, uint16_t dbClass, uint16_t flag);
Status ClientDbDelete(const char* path);
Status ClientDbNewUnid(Handle database, uint8_t unid[16]);
Status ClientDbSetTitle(Handle database, const char* title);
Status ClientDbCopyDesign(Handle source, Handle destination, const uint8_t since[8], uint16_t classMask);
Status ClientDbFindById(Handle database, const uint8_t id[8], char* path, uint16_t size);
// A database id has eight bytes and a universal id sixteen, yet both are passed as uint8_t
// pointers, so the compiler does not catch one given for the other.
Status ClientDbId(Handle database, uint8_t id[8]);
uint16_t ClientTextListCount(Handle document, const char* name, uint16_t nameLength);
uint16_t ClientItemGetNumber(Handle document, const char* name, uint16_t nameLength, double* number);
// The return value is the number itself, with no status beside it, so a stored number equal to
// `fallback` cannot be told from the fallback.
int32_t ClientItemGetInt(Handle document, const char* name, uint16_t nameLength, int32_t fallback);
uint16_t ClientItemGetTime(Handle document, const char* name, uint16_t nameLength, uint8_t stamp[8]);
uint16_t ClientTextListEntry(Handle document, const char* name, uint16_t nameLength, uint16_t index, char* buffer,
                             uint16_t size);
Status ClientTextListSet(Handle document, const char* name, uint16_t nameLength, const char* text, uint16_t length);
Status ClientTextListAppend(Handle document, const char* name, uint16_t nameLength, const char* text, uint16_t length,
                            uint16_t flag);
Status ClientDbSetId(Handle database, const uint8_t id[8]);
Status ClientDbTitleBlock(Handle database, char block[128]);
Status ClientDbCopySettings(Handle source, Handle destination);
Status ClientDbCreateWithOptions(const char* unused, const char* server, uint16_t options, uint16_t one,
                                 const char* path, uint32_t zero, const uint8_t block[78]);
Status ClientSpecialId(Handle database, uint16_t which, uint32_t* noteId);
Status ClientDesignHeader(Handle database, uint32_t noteId, uint32_t offset, void* buffer, uint32_t size);

// Ids read from a view's collection are not all stored notes: those with kCategoryBit set are
// grouping rows numbered by Collection::Build, and there is no document behind them to open.
Status ClientDocOpen(Handle database, uint32_t noteId, uint16_t flags, Handle* document);
Status ClientDocOpenByUnid(Handle database, const uint8_t unid[16], uint16_t flags, Handle* document);
Status ClientDocCreate(Handle database, Handle* document);
// The blocks listed in OpenDocument::valueBlocks are plain handles, which destroying the
// OpenDocument does not free. ReleaseValueBlocks has to run before the document's map entry is
// erased, or the blocks are lost.
Status ClientDocClose(Handle document);
Status ClientDocSave(Handle document, uint16_t flags);
Status ClientDocDelete(Handle database, uint32_t noteId, uint16_t flags);
// The value is untyped and no size is passed, so the caller's variable has to fit what `which`
// selects; the compiler cannot check it.
Status ClientDocGetHeader(Handle document, uint16_t which, void* value);
Status ClientDocSetHeader(Handle document, uint16_t which, const void* value);

Status ClientItemFind(Handle document, const char* name, uint16_t nameLength, uint32_t* item, uint16_t* type,
                      Handle* value, uint32_t* length);
Status ClientItemNext(Handle document, uint32_t previous, const char* name, uint16_t nameLength, uint32_t* item,
                      uint16_t* type, Handle* value, uint32_t* length);
Status ClientItemAppend(Handle document, uint16_t flags, const char* name, uint16_t nameLength, uint16_t type,
                        const void* value, uint32_t length);
Status ClientItemDelete(Handle document, const char* name, uint16_t nameLength);
Status ClientItemSetText(Handle document, const char* name, uint16_t nameLength, const char* text, uint16_t length);
uint16_t ClientItemText(Handle document, const char* name, uint16_t nameLength, char* buffer, uint16_t size,
                        char separator);
Status ClientListEntry(Handle document, const char* name, uint16_t nameLength, uint16_t index, char* buffer,
                       uint16_t size, uint16_t* length);
uint16_t ClientItemGetText(Handle document, const char* name, uint16_t nameLength, char* buffer, uint16_t size);
Status ClientItemSetNumber(Handle document, const char* name, uint16_t nameLength, const double* number);
Status ClientItemSetTime(Handle document, const char* name, uint16_t nameLength, const uint8_t stamp[8]);
Status ClientSummaryValue(const void* summary, const char* name, const uint8_t** value, uint16_t* type,
                          uint16_t* length);
Status ClientAttachFile(Handle document, const char* name, uint16_t nameLength, const char* file,
                        const char* attachmentName, uint16_t flags);
Status ClientExtractFile(Handle document, uint32_t item, const char* file, uint16_t flags);
Status ClientListAllocate(uint16_t count, uint16_t quota, Handle* list, uint32_t* size);
Status ClientListSetEntry(Handle list, uint16_t unused, uint16_t index, const char* text, uint16_t length);
Status ClientListAppend(Handle list, uint16_t unused, const char* text, uint16_t length);
Status ClientListRelease(Handle list);
// The view's design and the documents may come from two databases: Collection::Build takes a store
// for each. OpenCollection keeps both handles and a change stamp per store, because a change in
// either one can make the rows out of date.
Status ClientCollectionOpen(Handle viewDatabase, Handle dataDatabase, uint32_t viewId, uint16_t flags, uint32_t unused,
                            Handle* collection, void*, void*, void*, void*);
Status ClientCollectionClose(Handle collection);
Status ClientCollectionRefresh(Handle collection);
Status ClientReadEntries(Handle collection, CollectionPosition* position, uint16_t skipNavigation, uint32_t skipCount,
                         uint16_t returnNavigation, uint32_t returnCount, uint32_t returnMask, Handle* buffer,
                         uint32_t* zeroA, uint32_t* zeroB, uint32_t* returned, uint16_t* signal);
Status ClientCollectionFind(Handle collection, const void* key, uint16_t flags, CollectionPosition* position,
                            uint32_t* count);
Status ClientFormulaCompile(const char* text, uint16_t length, Handle* formula, uint16_t* formulaLength,
                            uint16_t* errorOffset);
Status ClientSearch(Handle database, Handle formula, const char* viewTitle, uint16_t flags, uint16_t noteClass,
                    const uint8_t since[8], SearchCallback callback, void* context, uint8_t until[8]);
uint16_t ClientSealInfo(Handle document, uint16_t* signedFlag, uint16_t* sealed);
Status ClientUnseal(Handle document, uint32_t zeroA, uint32_t zeroB);
Status ClientCompositeWalk(const void* value, uint32_t length, CompositeCallback callback, void* context);

// Composite text from plain text (entries 4 to 7 and 9).
Status ClientCompositeCreate(Handle* composite);
Status ClientCompositeDefineStyle(Handle composite, const ParagraphStyle* style, const char* name, uint16_t nameLength,
                                  uint32_t* styleId);
Status ClientCompositeAddLink(Handle composite, const uint8_t* database, const uint8_t* view, const uint8_t* document,
                              const char* comment, uint16_t commentLength);
Status ClientCompositeAddText(Handle composite, uint32_t styleId, uint32_t fontId, const char* text, uint32_t length,
                              const char* lineDelimiter, uint16_t delimiterMode, uint32_t flags);
// Until this call the text lives under its own handle in ClientState::composites, apart from any
// document; the document and item name are given only here. ClientCompositeDiscard takes the
// handle alone and so ends a composite without a document.
Status ClientCompositeClose(Handle composite, Handle document, const char* name, uint16_t nameLength);
Status ClientCompositeDiscard(Handle composite);

// A second handle on a copy of an open document: saving it writes the same note.
Status ClientDocDuplicate(Handle document, Handle* copy);
// Computes: a formula started once and evaluated on documents (34 to 36).
Status ClientComputeStart(uint16_t flags, const char* formula, uint16_t length, Handle* compute);
// Two separate outcomes, as with CompiledFormula::Evaluate: `selected` tells whether the document
// is chosen, while `result` and `resultLength` carry the formula's value. The compute handle stays
// the same from document to document, so the text is compiled once.
Status ClientComputeEvaluate(Handle compute, Handle document, void* zeroA, void* zeroB, uint16_t* selected,
                             uint16_t* zeroC, Handle* result, uint32_t* resultLength);
Status ClientComputeEnd(Handle compute);

Status ClientMailOpen(const char* path, Handle* database);
Status ClientMailClose(Handle database);
Status ClientMailCreateMemo(Handle database, Handle* memo);
Status ClientMailSetItem(Handle memo, uint16_t code, const void* value, uint16_t length);
Status ClientMailSetList(Handle memo, Handle list, uint16_t which);
Status ClientMailSetRecipients(Handle memo, Handle list);

Status ClientFormulaToText(Handle formula, char* text, uint16_t size, uint16_t* length);
Status ClientFormulaSize(Handle formula, uint16_t* size);

}  // namespace vorlo
