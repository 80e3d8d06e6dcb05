// How the engine reaches a program object: one class procedure per class,
// called with a numbered class message, the message's argument block and
// the address of the slot in which the engine keeps the object's wrapper.
// Values pass in value records the program fills. Records in memory,
// exchanged by pointer: natural types, fields in protocol order.
#pragma once

#include <cstdint>

namespace scriptengine {

// (engine context, message, instance slot, argument block): the low 16
// bits of the result are the status, 0 whenever the message was dealt with.
// Errors reach the script through the instance's RaiseError, not the status.
using ScrClassProc = uint32_t (*)(void* context, uint32_t message, void* slot, void* block);

enum ClassMessage : uint32_t {
    kMsgCreate = 257,
    kMsgFindByName = 259,
    kMsgAddReference = 261,
    kMsgDropReference = 262,
    kMsgGetProperty = 263,
    kMsgSetProperty = 264,
    kMsgCallMethod = 265,
    kMsgResolveName = 270,
    kMsgElementAt = 271,
    kMsgIterateStart = 272,
    kMsgIterateNext = 273,
    kMsgIterateEnd = 274,
    kMsgAutomation = 275,
    kMsgLast = 279,
};

// Value tags the program writes into a record when it sets a variant.
enum RecordTag : uint16_t {
    kRecInteger = 2,
    kRecLong = 3,
    kRecSingle = 4,  // a 4-byte float in the payload
    kRecDouble = 5,
    kRecDate = 7,
    kRecString = 8,
    kRecBoolean = 11,
    kRecObject = 32,
    kRecConstant = 259,
    kRecConstantName = 264,  // a constant given by its name: an engine string
    // An array: the payload points to an array value. In a result the
    // program made it (strings, through MakeArray) and the reader of the
    // record takes and frees it; in an argument it is the engine's copy of
    // the script's array, freed by the engine after the call.
    kRecStringArray = 0x2008,
};
// In an argument record: the argument was left out.
constexpr uint16_t kRecOmitted = 0x0080;
// In an argument record's flags: the argument is passed by reference. The
// payload points to the record of the script's variable, which the class
// writes as it would a result; a string it replaces there it first frees
// with the engine's FreeString.
constexpr uint8_t kRecByReference = 0x40;

// One value. A string payload is an engine string (MakeString); an object
// payload is the wrapper, with classId pointing at the entry of its class
// in the class-identifier table the class was registered with.
struct ScrValueRecord {
    union {
        uint64_t bits;  // first, so that a new record's payload is all zero
        int16_t i16;
        int32_t i32;
        float single;
        double number;
        char* string;
        void* object;
    } payload{};
    const void* classId = nullptr;
    uint16_t tag = 0;
    uint8_t flags = 0;  // kRecByReference in an argument record
    uint8_t untouched[5]{};
};
static_assert(sizeof(void*) <= sizeof(uint64_t), "a record's payload holds a pointer");

// Messages 263 and 264.
struct ScrPropertyBlock {
    ScrValueRecord* record;
    uint32_t id;
};

// Message 265: for a method with a result record 0 receives it and the
// arguments follow from record 1; a method without result (type 0x000A)
// has its arguments from record 0. count is the number of argument records.
struct ScrMethodBlock {
    ScrValueRecord* records;
    uint16_t count;
    uint32_t id;  // the member number with 0x0400 in the high half
};

// Message 270: the name, then the member reply the wrapper writes.
struct ScrMemberReply {
    const void* classIdTable;
    uint32_t one;     // 1 once a reply is written
    uint32_t id;      // the wrapper's object number plus 800
    uint16_t zero;
    uint32_t type;    // 0x8209 with the class number - 1 in the high half
};
struct ScrNameBlock {
    const char* name;
    ScrMemberReply reply;
};

// Message 271: the element at a position counted from 0, written into
// *record as an object value with found 1; found stays 0 otherwise.
struct ScrElementBlock {
    ScrValueRecord* record;
    const int16_t* index;
    int32_t found;
};

// Messages 272 (start), 273 (next) and 274 (end) walk a collection: the
// position is the collection's own; each 273 that finds an element writes
// it into record with hasElement 1 and moves on.
struct ScrIterationBlock {
    ScrValueRecord record;
    int32_t hasElement;
    void* position;
};

// A member id above this names a wrapper by its object number (message 270).
constexpr uint32_t kObjectMemberBase = 800;

}  // namespace scriptengine
