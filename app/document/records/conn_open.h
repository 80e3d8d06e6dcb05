// The engine connection behind a stored connection record: made (deferred)
// when the record is read, logged in when a table first needs it, through
// the engine's log-in for the type, with the questions that let the user
// try again or look for the data source in another known place.
#pragma once

#include <cstdint>
#include <string>

#include "conn_record.h"
#include "document_records.h"

struct EngineConnectionRecord;

namespace docrecords {

// Marks of a connection in its option word: logged in through ConnOpen
// before (its stored password is good), and retried quietly once after a
// failed log-in.
inline constexpr uint32_t kConnConnectedMark = 0x80000000u;
inline constexpr uint32_t kConnAutoRetryMark = 0x40000000u;
// Separator of the parts of a groupware server text ("location!database").
inline constexpr char kConnSeparator = '!';
inline constexpr char kConnSeparatorText[] = "!";
// The recent-connections list: preference slots 457 to 463, the most
// recent first; 463 keeps the entry pushed off the end of 457 to 462.
inline constexpr int kPrefRecentConnectionFirst = 457;
inline constexpr int kRecentConnections = 7;
// Messages of the reconnection.
inline constexpr int kMsgConnRelocateAsk = 32608;
inline constexpr int kMsgConnNoOtherPlace = 32609;
inline constexpr int kMsgConnOtherPlace = 32610;
inline constexpr int kMsgConnRetry = 33120;
inline constexpr int kMsgConnNotOpened = 33605;
// Attempts of one ConnOpen before it gives up on its own.
inline constexpr int kConnMaxAttempts = 32;

// The engine's row for a type code; false when the engine has none.
bool ConnTypeIndex(uint32_t typeCode, uint32_t* typeIndex);
// The size of the connection data the type's driver keeps (its property
// 3); 0 when the engine has no such type or the driver none.
uint32_t ConnDataSize(uint32_t typeCode);

// After reading a record: a deferred engine connection for a type the
// engine knows (record->live); a record of another type keeps its code and
// makes none. 0, 1 when the engine had no memory, or the engine's status.
int ConnMakeFromRecord(StoredConnection* record);

// The live connection for a table whose stored connection is `record`
// (its data-source type at row typeIndex): a logged-in one as it is;
// otherwise logged in through the engine, asking the user while it fails.
// Null when the user gives up or the type is unknown.
EngineConnectionRecord* ConnOpen(DocumentRecord* doc, StoredConnection* record, uint32_t typeIndex);

// After a connection was replaced by one for another place: the old one
// leaves the engine (and is freed) when it never logged in through
// ConnOpen, is not logged in nor in use, and nothing of the document (a
// table or a stored record) still names it.
void ConnReleaseReplaced(const DocumentRecord* doc, EngineConnectionRecord* replaced);

// Offers the other known places of the record's data source (those the
// engine knows for its stored location id) one by one; the accepted one
// becomes the record's server text. True when one was accepted.
bool ConnRelocate(StoredConnection* record);

// "%lu %s@%s": type code, user, server; moved to the front of the six
// recent-connection preferences (an equal entry moves rather than repeats).
std::string ConnRecentText(uint32_t typeCode, const char* user, const char* server);
void ConnRememberRecent(uint32_t typeCode, const char* user, const char* server);

// The part of a server text behind the first separator, up to the next
// one, in lower case ("" when there is none).
std::string ConnServerPart(const char* server);
// The location: the part of a server text before the first separator (""
// when there is none).
std::string ConnLocationPart(const char* server);
// Puts another location before the separator of the record's server text,
// with a deferred engine connection for it that keeps the log-in of the
// record's old one (its connected mark and password). False when the
// server text has no separator or the result is too long.
bool ConnSetLocation(StoredConnection* record, const std::string& location);

// A stored record describing a live connection (for a save); its data is
// the engine's connection id. False without memory for it.
bool ConnRecordFromLive(const EngineConnectionRecord* live, StoredConnection* out);

// For a save: the connections the tables use (a table's live connection,
// else the stored one its number names), each once in table order, become
// the document's connection list, and each table's connection number its
// place in it (0 without). Live connections are described as the engine
// has them now, others as read; stored ones no table uses are dropped.
// 0, or 1 without memory (nothing changed).
int DocCollectTableConnections(DocumentRecord* doc);

}  // namespace docrecords
