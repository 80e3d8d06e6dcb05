// How the program describes a script class to the engine: one descriptor
// per class with its tables of properties, methods and events, in the
// order of the engine's protocol. Records in memory, exchanged by pointer:
// natural types, fields in protocol order.
#pragma once

#include <cstdint>

namespace scriptengine {

// Type words: the low half is the type code, the high half the class
// number of an object type (0xFFFF: the class being described).
constexpr uint32_t kTypeVariant = 0x0000;
constexpr uint32_t kTypeInteger = 0x0001;
constexpr uint32_t kTypeLong = 0x0002;
constexpr uint32_t kTypeFontSize = 0x0003;  // a Single: only the font size has it
constexpr uint32_t kTypeString = 0x0006;
constexpr uint32_t kTypeNone = 0x000A;
constexpr uint32_t kTypeObject = 0x8209;
constexpr uint32_t kTypeSelf = 0xFFFF8209;
constexpr uint32_t ObjectType(uint16_t classNumber) { return static_cast<uint32_t>(classNumber) << 16 | kTypeObject; }

constexpr uint16_t kDescriptorReadOnly = 0x0001;
constexpr uint16_t kDescriptorConstructor = 0x0010;
constexpr uint16_t kDescriptorHidden = 0x8000;

struct ScrPropertyEntry {
    const char* name;
    uint32_t id;
    uint32_t type;
    uint16_t flags;
    uint16_t help;
};

struct ScrMethodEntry {
    const char* name;
    uint32_t id;                        // the member number with 0x0400 in the high half
    const uint32_t* types;              // result, the object itself, then one per argument
    const char* const* argumentNames;   // argumentCount - 1 names
    uint16_t argumentCount;             // the object itself counts as the first
    uint16_t flags;
    uint32_t help;
};

struct ScrEventEntry {
    const char* name;
    uint32_t id;
    const uint32_t* types;  // one per argument
    const char* const* argumentNames;
    uint16_t argumentCount;
    uint16_t help;
};

struct ScrClassDescriptor {
    uint32_t reserved0;
    const char* name;
    uint16_t number;  // 1 to 47
    uint16_t base;    // 0: none
    uint32_t nine;    // 9 in every descriptor
    uint16_t kind;
    uint16_t propertyCount;
    const ScrPropertyEntry* properties;
    uint16_t methodCount;
    const ScrMethodEntry* methods;
    uint16_t eventCount;
    const ScrEventEntry* events;
    uint32_t reserved36;
    uint32_t flags40;
    const char* helpStem;  // written by the registration just before the class is registered
    uint32_t help;
};

}  // namespace scriptengine
