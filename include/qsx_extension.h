// The script extension interface between a script engine and an extension
// module such as qsxdata: the entry record, the engine's service table, the
// value and call records of class procedures, the class descriptor with its
// member, method and constant tables, and the table bridge record that the
// main program and qsxdata exchange. Natural C++ records in their fields'
// order (pointers of the machine).
#pragma once

#include <cstdint>

namespace qsx {

// --- Entry and message procedure -------------------------------------------

// (message, argument, unused) -> status.
using QsxMsgProcFn = int32_t (*)(uint32_t message, void* argument, void* unused);

// Filled by the module's entry point.
struct QsxEntryRecord {
    uint32_t reserved;
    uint32_t version;         // the module writes kQsxVersion
    QsxMsgProcFn messageProc;  // the module's message procedure
};

inline constexpr uint32_t kQsxVersion = 0x10000;
inline constexpr uint32_t kQsxMsgVersionCheck = 0;
inline constexpr uint32_t kQsxMsgVersion = 1;
inline constexpr uint32_t kQsxMsgLoad = 2;
inline constexpr uint32_t kQsxMsgUnload = 3;
inline constexpr uint32_t kQsxVersionCheckArgument = 8;

using QsxEntryPointFn = QsxEntryRecord* (*)(QsxEntryRecord* record, void* unused);

// --- Values ---------------------------------------------------------------

// An engine string: a handle the engine makes and owns.
using QsxString = uintptr_t;

using QsxClassId = uint8_t[16];

// The engine's value record.
struct ScrValue {
    union {
        int16_t i16;
        int32_t i32;
        float f32;
        double f64;  // numbers and dates
        QsxString string;
        void* object;
    } value;
    const QsxClassId* classEntry;  // an object's entry in its class-id table
    uint16_t type;
};

inline constexpr uint16_t kScrInteger = 2;
inline constexpr uint16_t kScrLong = 3;
inline constexpr uint16_t kScrSingle = 4;
inline constexpr uint16_t kScrDouble = 5;
inline constexpr uint16_t kScrDate = 7;
inline constexpr uint16_t kScrString = 8;
inline constexpr uint16_t kScrBoolean = 11;
inline constexpr uint16_t kScrObject = 32;
inline constexpr uint16_t kScrOmitted = 0x80;  // an optional argument the script left out
inline constexpr uint16_t kScrTypeMask = static_cast<uint16_t>(~kScrOmitted);

// --- Class procedures --------------------------------------------------------

// Property messages (263, 264).
struct ScrPropertyCall {
    ScrValue* value;
    uint32_t propertyId;
};

// Method calls (265) and creation (257): element 0 the result, then the
// arguments in declaration order.
struct ScrMethodCall {
    ScrValue* arguments;
    uint16_t count;
    uint32_t methodId;
};

inline constexpr uint32_t kScrMsgCreate = 257;
inline constexpr uint32_t kScrMsgFindByName = 259;
inline constexpr uint32_t kScrMsgAddRef = 261;
inline constexpr uint32_t kScrMsgRelease = 262;
inline constexpr uint32_t kScrMsgGetProperty = 263;
inline constexpr uint32_t kScrMsgSetProperty = 264;
inline constexpr uint32_t kScrMsgCallMethod = 265;

// (unused, message, address of the object pointer, call record) -> always 0.
using ScrClassProc = uint16_t (*)(void* unused, uint32_t message, void** object, void* call);

// --- Class descriptor ------------------------------------------------------

struct ScrMemberEntry {
    const char* name;
    uint32_t id;
    uint32_t type;
    uint16_t flags;  // kScrReadOnly
    uint16_t helpContext;
};

struct ScrMethodEntry {
    const char* name;
    uint32_t id;
    const uint32_t* types;              // result, the object, then the parameters
    const char* const* parameterNames;  // parameters after the object; null when none
    uint16_t parameterCount;            // including the object
    uint16_t flags;                     // kScrConstructor
    uint32_t helpContext;
};

struct ScrConstant {
    const char* name;
    uint32_t value;
};

struct ScrClassDescriptor {
    uint32_t reserved0;
    const char* name;
    uint16_t classId;
    uint16_t reserved10;
    uint32_t reserved12;
    uint16_t reserved16;
    uint16_t propertyCount;
    const ScrMemberEntry* properties;
    uint16_t methodCount;
    const ScrMethodEntry* methods;
    uint8_t reserved30[14];
    const char* helpFile;  // stored just before the class is registered
    uint32_t helpContext;
};

inline constexpr uint16_t kScrReadOnly = 1;
inline constexpr uint16_t kScrConstructor = 0x10;

// Type words of members and parameters.
inline constexpr uint32_t kScrTypeAny = 0;
inline constexpr uint32_t kScrTypeInteger = 1;
inline constexpr uint32_t kScrTypeLong = 2;
inline constexpr uint32_t kScrTypeString = 6;
inline constexpr uint32_t ScrObjectType(uint32_t classId) { return 0x8209u + classId * 65536u; }
inline constexpr uint32_t kScrParamAny = 0x800;
inline constexpr uint32_t kScrParamInteger = 0x801;
inline constexpr uint32_t kScrParamString = 0x806;
inline constexpr uint32_t kScrParamOptionalInteger = 0x881;
inline constexpr uint32_t kScrParamOptionalString = 0x886;

// --- Engine services ---------------------------------------------------------

// The engine instance: its first word points to the table of services, each
// called with the instance first. Entries are numbered; the table holds at
// least kQsxServiceCount of them.
using QsxServiceEntry = void (*)();

struct QsxEngine {
    const QsxServiceEntry* services;
};

struct QsxArrayDescription {
    uint32_t elementType;  // 6 String
    uint16_t dimensions;   // 1
    uint16_t lowerBound;
    uint16_t upperBound;
};

struct QsxArray {
    QsxString* elements;
};

inline constexpr uint32_t kQsxArrayOfStrings = 6;

enum QsxService : uint32_t {
    kQsxServiceLanguage = 2,
    kQsxServiceMakeString = 5,
    kQsxServiceStringText = 6,
    kQsxServiceFreeText = 8,
    kQsxServiceRegisterConstant = 11,
    kQsxServiceRegisterClass = 13,
    kQsxServiceMakeArray = 27,
    kQsxServiceArrayResult = 31,
    kQsxServiceDateParts = 34,
    kQsxServiceTimeParts = 35,
    kQsxServiceDateValue = 36,
    kQsxServiceTimeValue = 37,
    kQsxServiceRaiseError = 46,
    kQsxServiceCount = 47,
};

using QsxLanguageFn = const char* (*)(QsxEngine*);
using QsxMakeStringFn = QsxString (*)(QsxEngine*, const char* text, uint32_t length, uint32_t zero);
using QsxStringTextFn = char* (*)(QsxEngine*, QsxString string, uint32_t length, uint32_t zero);
using QsxFreeTextFn = void (*)(QsxEngine*, char* text);
using QsxRegisterConstantFn = uint16_t (*)(QsxEngine*, uint32_t zero, const char* name, uint32_t one,
                                           uint32_t alsoOne, const uint32_t* value, const QsxClassId* idTable,
                                           uint32_t zero2);
using QsxRegisterClassFn = uint16_t (*)(QsxEngine*, uint32_t one, const char* module, const char* procedure,
                                        uint32_t registration, const QsxClassId* idTable,
                                        const ScrClassDescriptor* descriptor, uint32_t zero, uint32_t zero2);
using QsxMakeArrayFn = uint16_t (*)(QsxEngine*, const QsxArrayDescription* description,
                                    const QsxClassId* idTable, QsxArray** array);
using QsxArrayResultFn = void (*)(QsxEngine*, QsxArray** array, ScrValue* result, uint32_t zero);
using QsxDatePartsFn = void (*)(QsxEngine*, double date, uint16_t parts[3]);
using QsxDateValueFn = void (*)(QsxEngine*, const uint16_t parts[3], ScrValue* result);
using QsxRaiseErrorFn = void (*)(QsxEngine*, uint32_t zero, uint32_t code, QsxString message,
                                 uint32_t withMessage, uint32_t zero2, uint32_t zero3);

// --- Table bridge ------------------------------------------------------------

// Exchanged through the result-set method kQsxBridgeMethod.
struct QsxTableBridge {
    uint16_t size;     // at least sizeof on entry; the module writes sizeof
    uint16_t request;  // kQsxBridgeHandOver or kQsxBridgeAttach
    void* table;       // the engine's table handle
    intptr_t openBlock[5];  // word 1: the data-source type code
    uint16_t mode;     // 1 table name, 0 SQL text
    const char* text;
    int32_t typeIndex;
    void* connection;  // the engine connection record, null for none
    const QsxClassId* classId;  // written by kQsxBridgeAttach
};

inline constexpr uint32_t kQsxBridgeMethod = 0x040003E7;
inline constexpr uint16_t kQsxBridgeHandOver = 1;
inline constexpr uint16_t kQsxBridgeAttach = 2;

}  // namespace qsx
