// The groupware client's procedure table: 124 pointer-sized entries that the
// thunk library's GetVorloProcsInternal fills. Callers reach the client only
// through these entries; this header names the entries the client serves and
// gives each one's call form.
//
// Every entry returns a 16-bit status unless its form says otherwise: 0 for
// success, the low 14 bits the code. Handles (databases, documents, memory)
// are 32-bit ids. Texts crossing the table are in the client's character set
// (UTF-8); entry 100 converts from and to the system's code page 1252.
#pragma once

#include <cstdint>

namespace vorlo {

inline constexpr int kProcedureCount = 124;

using Status = uint16_t;
using Handle = uint32_t;
using Procedure = void (*)(void);

struct ProcedureTable {
    Procedure entries[kProcedureCount];
};

// Entry numbers.
enum Slot : int {
    kSlotStart = 1,
    kSlotEnd = 2,
    kSlotCompositeAddLink = 3,
    kSlotCompositeAddText = 4,
    kSlotCompositeClose = 5,
    kSlotCompositeCreate = 6,
    kSlotCompositeDefineStyle = 7,
    kSlotCompositeDiscard = 9,
    kSlotNumberToText = 10,
    kSlotTimeToText = 11,
    kSlotTextToNumber = 12,
    kSlotTextToTime = 13,
    kSlotCompositeWalk = 14,
    kSlotListAppend = 15,
    kSlotListSetEntry = 16,
    kSlotListAllocate = 17,
    kSlotListFirstEntry = 18,
    kSlotComputeEvaluate = 34,
    kSlotComputeStart = 35,
    kSlotComputeEnd = 36,
    kSlotCollectionClose = 28,
    kSlotCollectionFind = 29,
    kSlotCollectionOpen = 30,
    kSlotReadEntries = 31,
    kSlotCollectionRefresh = 32,
    kSlotDbClose = 37,
    kSlotDbCopyDesign = 38,
    kSlotDbCopySettings = 39,
    kSlotDbSetId = 47,
    kSlotDbTitleBlock = 52,
    kSlotDbCreateWithOptions = 110,
    kSlotTextListCount = 69,
    kSlotTextListEntry = 70,
    kSlotTextListAppend = 72,
    kSlotTextListSet = 73,
    kSlotTimeAdjust = 114,
    kSlotTimeOfValue = 118,
    kSlotFormulaCompile = 55,
    kSlotFormulaText = 56,
    kSlotFormulaSize = 57,
    kSlotSearch = 91,
    kSlotDbCreate = 40,
    kSlotDbDelete = 41,
    kSlotDbNewUnid = 42,
    kSlotDbSetTitle = 43,
    kSlotDbFindById = 44,
    kSlotDbOpen = 45,
    kSlotDbId = 46,
    kSlotSpecialId = 53,
    kSlotDesignHeader = 54,
    kSlotItemAppend = 60,
    kSlotItemText = 61,
    kSlotItemDelete = 62,
    kSlotItemGetText = 63,
    kSlotItemFind = 64,
    kSlotItemNext = 65,
    kSlotItemSetNumber = 66,
    kSlotItemSetText = 67,
    kSlotItemSetTime = 68,
    kSlotSummaryValue = 76,
    kSlotDocClose = 77,
    kSlotUnseal = 87,
    kSlotSealInfo = 90,
    kSlotDocDuplicate = 78,
    kSlotDocCreate = 79,
    kSlotDocDelete = 80,
    kSlotDocGetHeader = 81,
    kSlotDocOpen = 82,
    kSlotDocOpenByUnid = 83,
    kSlotDocSetHeader = 84,
    kSlotDocSave = 85,
    kSlotAttachFile = 86,
    kSlotExtractFile = 89,
    kSlotKnownServers = 92,
    kSlotCurrentTime = 96,
    kSlotEnvironment = 98,
    kSlotStatusText = 99,
    kSlotConvertText = 100,
    kSlotMemLock = 101,
    kSlotMemAlloc = 102,
    kSlotMemFree = 103,
    kSlotMemUnlock = 106,
    kSlotNetPath = 107,
    kSlotNetPathSplit = 108,
    kSlotDataFolder = 109,
    kSlotUserName = 111,
    kSlotTimeConstant = 112,
    kSlotTimeBuild = 113,
    kSlotTimeCompare = 116,
    kSlotTimeDate = 117,
    kSlotTimeOfDay = 119,
    kSlotTimeFromRecord = 120,
    kSlotTimeSplit = 121,
    kSlotTimeZone = 97,
    kSlotItemGetNumber = 71,
    kSlotItemGetInt = 74,
    kSlotItemGetTime = 75,
    kSlotCompareText = 122,
    kSlotListRelease = 123,
    kSlotMailSetItem = 19,
    kSlotMailSetList = 20,
    kSlotMailSetRecipients = 21,
    kSlotMailCreateMemo = 24,
    kSlotMailOpen = 25,
    kSlotMailClose = 26,
};

// Item types (the value's leading type word).
enum ItemType : uint16_t {
    kTypeComposite = 1,
    kTypeAttachment = 2,  // a 38-byte head (below), the attachment's name, the file's bytes
    kTypeCollation = 2,   // a view's "$Collation"
    kTypeViewFormat = 5,  // a view's "$ViewFormat"
    kTypeNoteRefList = 256,  // u16 count, then 16-byte universal ids ("$REF": the parent of a response)
    kTypeNumber = 768,
    kTypeNumberList = 769,
    kTypeTime = 1024,
    kTypeTimeList = 1025,
    kTypeText = 1280,
    kTypeTextList = 1281,
    kTypeFormula = 1536,  // the formula's text
};

// Document header values (entries 81 and 84).
enum HeaderValue : uint16_t {
    kHeaderDatabase = 0,  // Handle of the document's database (set: it saves there, as a new note)
    kHeaderId = 1,        // uint32_t note id, 0 until first saved (set: the note a save replaces)
    kHeaderUnid = 2,      // 16 bytes
    kHeaderClass = 3,     // uint16_t: 1 document, 4 form, 8 view, 1024 other design
    kHeaderModified = 4,  // 8-byte time stamp (read only)
};

// Note classes.
inline constexpr uint16_t kClassDocument = 1;
inline constexpr uint16_t kClassForm = 4;
inline constexpr uint16_t kClassView = 8;
inline constexpr uint16_t kClassDesign = 1024;

// Special ids (entry 53).
inline constexpr uint16_t kSpecialIconNote = 18;  // the first other design note
inline constexpr uint16_t kSpecialDefaultForm = 0x8004;
inline constexpr uint16_t kSpecialDefaultView = 0x8008;

// Statuses of the client (low 14 bits).
inline constexpr Status kStatusOk = 0;
inline constexpr Status kStatusBadHandle = 257;
inline constexpr Status kStatusNotFound = 259;  // document not found
inline constexpr Status kStatusNoMemory = 260;
inline constexpr Status kStatusNoFile = 261;
inline constexpr Status kStatusNotVorlo = 262;
inline constexpr Status kStatusNewerStore = 263;
inline constexpr Status kStatusDamaged = 264;
inline constexpr Status kStatusBadValue = 265;
inline constexpr Status kStatusExists = 266;
inline constexpr Status kStatusBadText = 267;
inline constexpr Status kStatusUnknownServer = 268;
inline constexpr Status kStatusBufferSmall = 269;
inline constexpr Status kStatusIo = 270;
inline constexpr Status kStatusNotStarted = 271;
inline constexpr Status kStatusItemNotFound = 546;
inline constexpr Status kStatusItemFlagsRefused = 561;  // the item cannot carry the flags asked for
inline constexpr Status kStatusNotReader = 1290;
inline constexpr Status kStatusBadFormula = 1025;
inline constexpr Status kStatusKeyNotFound = 1028;
inline constexpr Status kStatusBadDesign = 1030;

// The head of an attachment value: the name's length, the flags kept with
// it and the file's size at these offsets; the name follows the head.
inline constexpr uint32_t kAttachmentNameLengthAt = 8, kAttachmentFlagsAt = 16, kAttachmentSizeAt = 20,
                          kAttachmentNameAt = 38;

// The call form of each entry.
using StartFn = Status (*)();
using EndFn = Status (*)();
using StatusTextFn = uint16_t (*)(Status status, char* buffer, uint16_t size);  // length placed
// direction 0: code page 1252 to UTF-8, 1: back. Returns the length placed
// (without a NUL, which follows when room is left); 0xFFFF when it does not fit
// or the text has no 1252 form.
using ConvertTextFn = uint16_t (*)(uint16_t direction, const char* source, uint16_t length, char* destination,
                                   uint16_t room);
using MemLockFn = void* (*)(Handle memory);
using MemUnlockFn = Status (*)(Handle memory);
using MemAllocFn = Status (*)(uint16_t kind, uint32_t size, Handle* memory);
using MemFreeFn = Status (*)(Handle memory);

using DbOpenFn = Status (*)(const char* path, Handle* database);
using DbCloseFn = Status (*)(Handle database);
using DbCreateFn = Status (*)(const char* path, uint16_t dbClass, uint16_t flag);
using DbDeleteFn = Status (*)(const char* path);
using DbNewUnidFn = Status (*)(Handle database, uint8_t unid[16]);
using DbSetTitleFn = Status (*)(Handle database, const char* title);
// Copies the notes of the classes in `classMask` changed since the stamp (all
// bits set: since the beginning) from one database into another, as new
// notes keeping their universal ids.
using DbCopyDesignFn = Status (*)(Handle source, Handle destination, const uint8_t since[8], uint16_t classMask);
// Finds the database with the identity: a server's folder (opened with an
// empty file) searches its databases, in its subfolders too, and gives the
// path below the folder ("mail\\db.vkb"); an open database gives its own path
// when the identity is its own. Status 259 when none has it, 269 when the
// path does not fit in `size` bytes.
using DbFindByIdFn = Status (*)(Handle database, const uint8_t id[8], char* path, uint16_t size);
using DbIdFn = Status (*)(Handle database, uint8_t id[8]);
// Gives the database the identity read from another one with entry 46.
using DbSetIdFn = Status (*)(Handle database, const uint8_t id[8]);
// The database's title as text in a 128-byte block (entry 43 takes it back).
using DbTitleBlockFn = Status (*)(Handle database, char block[128]);
// Creates a database on a server (an empty server: below the data folder)
// and keeps its creation options with it ("options" in its settings). The
// first argument is an empty text, the fourth 1, the sixth 0 and the
// block 78 zeroed bytes.
using DbCreateWithOptionsFn = Status (*)(const char* unused, const char* server, uint16_t options, uint16_t one,
                                         const char* path, uint32_t zero, const uint8_t block[78]);
// The source's own database settings (other than its title and identity)
// become the destination's.
using DbCopySettingsFn = Status (*)(Handle source, Handle destination);
using SpecialIdFn = Status (*)(Handle database, uint16_t which, uint32_t* noteId);
// Reads `size` bytes of a design note's header record (u16 class, u16 flags,
// u32 id, 16-byte universal id, 8-byte modification time, 32-byte title
// from byte 30, cut) from `offset`; of a note with an item "$Object" (the
// desktop file's object 18), bytes of that item, all of them or status 265.
using DesignHeaderFn = Status (*)(Handle database, uint32_t noteId, uint32_t offset, void* buffer, uint32_t size);

using NetPathFn = Status (*)(const char* server, const char* file, char* path);  // path: 256 bytes
using NetPathSplitFn = Status (*)(const char* path, char* server, char* file);   // 256 bytes each
using DataFolderFn = uint16_t (*)(char* folder);                                  // 256 bytes; length
using UserNameFn = uint16_t (*)(char* name, uint16_t size);                       // length
using EnvironmentFn = uint16_t (*)(const char* name, char* value, uint16_t size);  // length, 0 unset

using DocOpenFn = Status (*)(Handle database, uint32_t noteId, uint16_t flags, Handle* document);
using DocOpenByUnidFn = Status (*)(Handle database, const uint8_t unid[16], uint16_t flags, Handle* document);
using DocCreateFn = Status (*)(Handle database, Handle* document);
// A second handle on a copy of the open document (same note id and universal
// id): saving the copy rewrites the note; closing one leaves the other.
using DocDuplicateFn = Status (*)(Handle document, Handle* copy);
using DocCloseFn = Status (*)(Handle document);
using DocSaveFn = Status (*)(Handle document, uint16_t flags);
using DocDeleteFn = Status (*)(Handle database, uint32_t noteId, uint16_t flags);
using DocGetHeaderFn = Status (*)(Handle document, uint16_t which, void* value);
using DocSetHeaderFn = Status (*)(Handle document, uint16_t which, const void* value);

// The value block (a memory handle owned by the document; lock it with entry
// 101) holds the type word and the value; `length` counts both.
using ItemFindFn = Status (*)(Handle document, const char* name, uint16_t nameLength, uint32_t* item,
                              uint16_t* type, Handle* value, uint32_t* length);
using ItemNextFn = Status (*)(Handle document, uint32_t previous, const char* name, uint16_t nameLength,
                              uint32_t* item, uint16_t* type, Handle* value, uint32_t* length);
// `value` and `length` exclude the type word.
using ItemAppendFn = Status (*)(Handle document, uint16_t flags, const char* name, uint16_t nameLength,
                                uint16_t type, const void* value, uint32_t length);
using ItemDeleteFn = Status (*)(Handle document, const char* name, uint16_t nameLength);
using ItemSetTextFn = Status (*)(Handle document, const char* name, uint16_t nameLength, const char* text,
                                 uint16_t length);
// The item as text (list entries joined by `separator`, or "; " when it is
// 0); the length placed; 0 for a missing item.
using ItemTextFn = uint16_t (*)(Handle document, const char* name, uint16_t nameLength, char* buffer,
                                uint16_t size, char separator);
// Entry `index` (from 0) of a text or text-list item; status 546 when there
// is none.
using ListFirstEntryFn = Status (*)(Handle document, const char* name, uint16_t nameLength, uint16_t index,
                                    char* buffer, uint16_t size, uint16_t* length);

// Text-list items entry by entry: the number of entries (a text counts one,
// a missing item none); entry `index` into `buffer` (its length, 0 when
// there is none); a list of one entry (none for length 0) replacing the
// item; an entry appended (the item made when missing).
using TextListCountFn = uint16_t (*)(Handle document, const char* name, uint16_t nameLength);
using TextListEntryFn = uint16_t (*)(Handle document, const char* name, uint16_t nameLength, uint16_t index,
                                     char* buffer, uint16_t size);
using TextListSetFn = Status (*)(Handle document, const char* name, uint16_t nameLength, const char* text,
                                 uint16_t length);
using TextListAppendFn = Status (*)(Handle document, const char* name, uint16_t nameLength, const char* text,
                                    uint16_t length, uint16_t flag);

// A text item's text (cut to `size` - 1 bytes and a NUL); 0 for a missing,
// empty or other item.
using ItemGetTextFn = uint16_t (*)(Handle document, const char* name, uint16_t nameLength, char* buffer,
                                   uint16_t size);
// A number item's value (the first entry of a number list); 1 when found.
using ItemGetNumberFn = uint16_t (*)(Handle document, const char* name, uint16_t nameLength, double* number);
// A number item's value as an integer (cut toward 0, kept within 32 bits);
// `fallback` when there is none.
using ItemGetIntFn = int32_t (*)(Handle document, const char* name, uint16_t nameLength, int32_t fallback);
// A time item's stamp (the first entry of a time list); 1 when found.
using ItemGetTimeFn = uint16_t (*)(Handle document, const char* name, uint16_t nameLength, uint8_t stamp[8]);
// Replace the item of that name (or append it) with a number or a time stamp.
using ItemSetNumberFn = Status (*)(Handle document, const char* name, uint16_t nameLength, const double* number);
using ItemSetTimeFn = Status (*)(Handle document, const char* name, uint16_t nameLength, const uint8_t stamp[8]);
// Finds an item in a summary (an item table: u16 total length, u16 count,
// per entry u16 name length and u16 value length, then names and values; a
// value begins with its type word). The value's address (after the type
// word), type and length (without it); 546 when absent, 265 when damaged.
using SummaryValueFn = Status (*)(const void* summary, const char* name, const uint8_t** value, uint16_t* type,
                                  uint16_t* length);
// Attaches a file (at most 16 MB) as an item `name`, shown under
// `attachmentName`; `flags` are kept with it.
using AttachFileFn = Status (*)(Handle document, const char* name, uint16_t nameLength, const char* file,
                                const char* attachmentName, uint16_t flags);
// Writes attachment item number `item` (from entries 64 and 65) into `file`.
using ExtractFileFn = Status (*)(Handle document, uint32_t item, const char* file, uint16_t flags);

// Text lists in memory: a block of u16 count, count u16 lengths, the texts.
using ListAllocateFn = Status (*)(uint16_t count, uint16_t quota, Handle* list, uint32_t* size);
using ListSetEntryFn = Status (*)(Handle list, uint16_t unused, uint16_t index, const char* text, uint16_t length);
using ListAppendFn = Status (*)(Handle list, uint16_t unused, const char* text, uint16_t length);
using ListReleaseFn = Status (*)(Handle list);

// Composite values: the records after the type word, each told to the
// callback with its signature, its whole bytes and their length; a nonzero
// answer stops the walk with that status.
using CompositeCallback = Status (*)(const uint8_t* record, uint16_t signature, uint32_t length, void* context);
using CompositeWalkFn = Status (*)(const void* value, uint32_t length, CompositeCallback callback, void* context);

// Composite text built from plain text: a handle that collects paragraphs
// (record 129, after each line delimiter) and text runs (record 0xFF85: u16
// signature, u16 length, u32 font id, the text) until it is closed into an
// item of a document (replacing none: the item is appended) or discarded.
// A paragraph style is a name and its margins; its id is what the text runs
// of that style name.
struct ParagraphStyle {
    uint16_t leftMargin;
    uint16_t firstLineLeftMargin;
    uint16_t rightMargin;
    uint16_t spacing;
    uint16_t flags;
};
using CompositeCreateFn = Status (*)(Handle* composite);
using CompositeDefineStyleFn = Status (*)(Handle composite, const ParagraphStyle* style, const char* name,
                                          uint16_t nameLength, uint32_t* styleId);
// `delimiterMode` 2: the text's lines end at `lineDelimiter` (NUL-terminated).
using CompositeAddTextFn = Status (*)(Handle composite, uint32_t styleId, uint32_t fontId, const char* text,
                                      uint32_t length, const char* lineDelimiter, uint16_t delimiterMode,
                                      uint32_t flags);
using CompositeCloseFn = Status (*)(Handle composite, Handle document, const char* name, uint16_t nameLength);
// A document link appended to composite text (record 0xFF8C: u16
// signature, u16 length, the database's 8-byte identity, the view's and the
// document's universal ids, then the comment shown for the link).
using CompositeAddLinkFn = Status (*)(Handle composite, const uint8_t* database, const uint8_t* view,
                                      const uint8_t* document, const char* comment, uint16_t commentLength);
using CompositeDiscardFn = Status (*)(Handle composite);

// Mail. A mail database is opened by its path (a server's path "server!!file"
// that cannot be reached gives kStatusMailServerUnreachable; the server's
// folder gets its "mail.box" database on the first open). A memo is a new
// document of it; its items are set by code (below: texts, or 8-byte time
// stamps for the two dates), its recipient lists from text lists (entries
// 15 and 17): `which` 0 the send-to list, 1 the copy-to list.
inline constexpr Status kStatusMailServerUnreachable = 2575;
enum MailItem : uint16_t {
    kMailFrom = 2,
    kMailSubject = 3,
    kMailPostedDate = 4,
    kMailComposedDate = 5,
    kMailForm = 11,
    kMailPriority = 14,
    kMailDeliveryReport = 15,
    kMailReturnReceipt = 23,
};
using MailOpenFn = Status (*)(const char* path, Handle* database);
using MailCloseFn = Status (*)(Handle database);
using MailCreateMemoFn = Status (*)(Handle database, Handle* memo);
using MailSetItemFn = Status (*)(Handle memo, uint16_t code, const void* value, uint16_t length);
using MailSetListFn = Status (*)(Handle memo, Handle list, uint16_t which);
using MailSetRecipientsFn = Status (*)(Handle memo, Handle list);
// Time stamps: 8 bytes, the u32 time of day in hundredths of a second at 0
// and the u32 day number (1 January of the year 1 = 1) at 4; kNoPart in
// either word leaves that part out.
inline constexpr uint32_t kNoPart = 0xFFFFFFFFu;
using CurrentTimeFn = void (*)(uint8_t stamp[8]);  // local time
using NumberToTextFn = uint16_t (*)(const double* number, char* text, uint16_t size);  // length; 0xFFFF: no room
using TimeToTextFn = uint16_t (*)(const uint8_t stamp[8], char* text, uint16_t size);  // "YYYY-MM-DD HH:MM:SS.hh"
using TextToNumberFn = Status (*)(const char* text, uint16_t length, double* number);
using TextToTimeFn = Status (*)(const char* text, uint16_t length, uint8_t stamp[8]);
// 0 the earliest stamp, 1 the latest, 2 the initial value of a search time.
using TimeConstantFn = void (*)(uint16_t which, uint8_t stamp[8]);
// Moves a stamp by the amounts given (any sign); the constant of entry 112
// with `which` 2 stays as it is.
using TimeAdjustFn = void (*)(uint8_t stamp[8], int32_t seconds, int32_t minutes, int32_t hours, int32_t days,
                              int32_t months, int32_t years);
// The stamp of the value entry 96 gave.
using TimeOfValueFn = void (*)(const uint8_t value[8], uint32_t unused, uint8_t stamp[8]);
using TimeBuildFn = void (*)(uint32_t date, uint32_t time, uint8_t stamp[8]);
using TimeCompareFn = int (*)(const uint8_t a[8], const uint8_t b[8]);  // -1, 0, 1
using TimePartFn = uint32_t (*)(const uint8_t stamp[8]);               // entries 117 (date), 119 (time)
// A 48-byte time record: i32 year, month, day at 0, 4, 8; hour, minute,
// second, hundredth at 16 to 28; daylight flag at 32; zone at 36; the stamp
// it makes is written at 40. Status 1 when the record holds no valid time.
using TimeFromRecordFn = Status (*)(uint8_t record[48]);
// The stamp at 40 split into the record's fields (the weekday, 1 Sunday
// to 7 Saturday, at 12); status 1 when the stamp holds no valid date.
using TimeSplitFn = Status (*)(uint8_t record[48]);
// The local zone (hours west of UTC) and daylight flag, as a time record
// holds them at 36 and 32.
using TimeZoneFn = void (*)(int32_t* zone, int32_t* daylight);
// Compares two texts of the client's character set; `caseless` 1 ignores
// letter case. The order goes to `answer` (below 0, 0, above 0).
using CompareTextFn = Status (*)(const char* a, uint16_t lengthA, const char* b, uint16_t lengthB,
                                 uint16_t caseless, int* answer);
// The known servers: a block of u16 count n, n u16 lengths, the names packed.
using KnownServersFn = Status (*)(Handle* list);

// Collections: a view's entries in its sort order, built from the view
// design note's "$Formula" (selection), "$ViewFormat" (columns) and
// "$Collation" (sort and grouping columns). Categories come first at each
// grouping level with ids that carry kCategoryBit; documents sit one level
// below the last grouping column.
inline constexpr uint32_t kCategoryBit = 0x80000000u;

// A position in a collection: the level and, for levels 0 to level, the
// entry's number among its peers (from 1). Meaningful length 8 + 4 x level.
struct CollectionPosition {
    uint16_t level;
    uint16_t flags;
    uint32_t numbers[32];
};

// Navigation codes of the entry reads.
enum Navigation : uint16_t {
    kNavCurrent = 0,    // stay
    kNavNext = 1,       // the next entry in view order, at any level
    kNavParent = 3,     // the entry one level up
    kNavFirstChild = 4, // the first entry one level down
    kNavNextPeer = 5,   // the next entry of the same parent
    kNavPrevPeer = 6,   // the previous entry of the same parent
    kNavFirstPeer = 7,  // the first entry of the same parent
    kNavLastPeer = 8,   // the last entry of the same parent
    kNavPrevious = 9,   // the previous entry in view order, at any level
};

// Read masks: per entry the parts asked for, in this order.
inline constexpr uint32_t kReadId = 0x0001;        // u32 note id
inline constexpr uint32_t kReadUnid = 0x0002;      // 16 bytes
inline constexpr uint32_t kReadClass = 0x0004;     // u16 note class
inline constexpr uint32_t kReadPosition = 0x4000;  // 8 + 4 x level bytes
inline constexpr uint32_t kReadSummary = 0x8000;   // item table of the view's columns
// Signal flag: entries remain after the last one returned.
inline constexpr uint16_t kSignalMore = 0x20;

// Opens the collection of view design note `viewId` of `viewDatabase` over
// the documents of `dataDatabase` (the same handle for a database's own
// views). kDesignCollection lists the design notes (forms, views and shared
// fields, class 1024) in id order with "$TITLE", "$Flags" and "$Modified" in
// their summaries. The arguments after `collection` are not used.
inline constexpr uint32_t kDesignCollection = 0xFFFF0020u;
using CollectionOpenFn = Status (*)(Handle viewDatabase, Handle dataDatabase, uint32_t viewId, uint16_t flags,
                                    uint32_t unused, Handle* collection, void* zeroA, void* zeroB, void* zeroC,
                                    void* zeroD);
using CollectionCloseFn = Status (*)(Handle collection);
// Reads the view again from the database.
using CollectionRefreshFn = Status (*)(Handle collection);
// Moves `skipCount` times by `skipNavigation` from `position`, then returns
// up to `returnCount` entries, the first at the place reached and each next
// one by `returnNavigation`. `position` ends on the last entry returned. The
// buffer (free it with entry 103) holds the entries; `zeroA` and `zeroB` are
// not used and may be null.
using ReadEntriesFn = Status (*)(Handle collection, CollectionPosition* position, uint16_t skipNavigation,
                                 uint32_t skipCount, uint16_t returnNavigation, uint32_t returnCount,
                                 uint32_t returnMask, Handle* buffer, uint32_t* zeroA, uint32_t* zeroB,
                                 uint32_t* returned, uint16_t* signal);
// Finds the first document entry whose leading sort columns equal the key
// (an item table as in entry 76, values in sort-column order, names not
// compared); flags 1 compares texts as prefixes. The position of the first
// match and the number of matching entries; status 1028 when none matches,
// with the position on the first entry after the key.
using CollectionFindFn = Status (*)(Handle collection, const void* key, uint16_t flags,
                                    CollectionPosition* position, uint32_t* count);

// Formulas: the compiled form of a formula is a memory block (free it with
// entry 103) holding its checked text; stored in an item ("$Formula") it is
// those bytes as they stand. A selection formula starts with SELECT: the
// stand-in reads `SELECT @All` and `SELECT Item = "text" | ...` everywhere
// and, for searches, any formula its computes read (the SELECT statement
// decides); anything else is status 1025.
// Any other non-empty text is a column formula, kept as written.
using FormulaCompileFn = Status (*)(const char* text, uint16_t length, Handle* formula, uint16_t* formulaLength,
                                    uint16_t* errorOffset);

// Computes. Start: a compiled formula's bytes (flags 0) become a compute,
// status 1025 when the formula does not read (its message through entry 99
// is the general one). Evaluate: the formula's statements run on the
// document (0: on an empty one); `selected` is the last SELECT's answer (1
// without one); the result (free it with entry 103) is the value of the last
// statement as an item value, type word first. End: the compute is freed.
using ComputeStartFn = Status (*)(uint16_t flags, const char* formula, uint16_t length, Handle* compute);
using ComputeEvaluateFn = Status (*)(Handle compute, Handle document, void* zeroA, void* zeroB, uint16_t* selected,
                                     uint16_t* zeroC, Handle* result, uint32_t* resultLength);
using ComputeEndFn = Status (*)(Handle compute);

// The text of a compiled formula (NUL-terminated, within `size` bytes).
using FormulaTextFn = Status (*)(Handle formula, char* text, uint16_t size, uint16_t* length);
// The bytes of a compiled formula as an item holds it.
using FormulaSizeFn = Status (*)(Handle formula, uint16_t* size);

// Database search: every note of `noteClass` changed after `since` (all of
// them when `since` is the time constant 2) is told to the callback with a
// 52-byte match record (the universal id at 0, u32 note id at 16, u16 class
// at 20, u16 0x0001 at 48, byte 50 bit 0 set when the formula selects it)
// and a summary of its items (those that fit an item table). A nonzero
// answer stops the search with that status. `until` gets the time the
// search began, for the next search. A server folder opened with entry 45
// ("server!!folder", or "server!!" for its root) is searched for its
// databases and folders: "$TITLE" (a database's title, a folder's name),
// "$Type" ("$DIR" for a folder) and "$Path" in each summary.
inline constexpr uint32_t kMatchRecordSize = 52;
using SearchCallback = Status (*)(void* context, const uint8_t* match, const uint8_t* summary);
using SearchFn = Status (*)(Handle database, Handle formula, const char* viewTitle, uint16_t flags,
                            uint16_t noteClass, const uint8_t since[8], SearchCallback callback, void* context,
                            uint8_t until[8]);

// Sealed items: an item appended with kItemSealed stays hidden (as if it
// were missing) from every read of the opened document until the document is
// unsealed, which only a user named in the document's "$Readers" item may do.
inline constexpr uint16_t kItemSealed = 0x2000;
// Items appended with kItemSummary (and the text items of entry 67) are kept
// in the note's summary, which holds at most kSummaryItemLimit bytes of one
// item: a longer value is status 561 (kStatusItemFlagsRefused).
inline constexpr uint16_t kItemSummary = 0x0004;
inline constexpr uint32_t kSummaryItemLimit = 32000;
// 1 when the document has sealed items, with `sealed` 1 while they are hidden.
using SealInfoFn = uint16_t (*)(Handle document, uint16_t* signedFlag, uint16_t* sealed);
// Unseals an opened document for the client's user; 1290 for another user.
using UnsealFn = Status (*)(Handle document, uint32_t zeroA, uint32_t zeroB);

// The thunk library's entry: fills the table from the loaded client library;
// 0 on success.
using GetProcsFn = int (*)(ProcedureTable* table);

template <typename Fn>
inline Fn Entry(const ProcedureTable* table, int slot) {
    return reinterpret_cast<Fn>(table->entries[slot]);
}

}  // namespace vorlo
