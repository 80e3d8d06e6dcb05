// Item values as engine value images: one field's value from an item of any
// type, from a document or from a view entry's summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver_interface.h"

namespace lqvorlo {

// Engine value types of the fields.
enum : uint32_t {
    kFieldNumber = 0,
    kFieldText = 1,
    kFieldDate = 2,
    kFieldTime = 3,
    kFieldMemo = 4,
    kFieldBoolean = 5,
    kFieldPicture = 6,
};

inline constexpr uint8_t kBlankValue = 0x80;
inline constexpr uint16_t kItemTextLike = 1792;

// Copies an item text into at most `room` bytes and a NUL: each NUL of the
// text stands for a line break and becomes CR LF while two bytes of room
// remain. The bytes placed (without the NUL).
size_t CopyLinesAsCrLf(std::string_view text, size_t room, char* out);

// The bytes a field's value takes after its flag byte.
uint32_t FieldWidth(const FieldDescriptor& field);

// Writes the flag byte and the value for an item value (without its type
// word); a value that cannot be converted is blank. Memo fields get nothing.
void ConvertItemValue(const FieldDescriptor& field, const uint8_t* value, uint16_t itemType, uint32_t length,
                      uint8_t* out);

// The value of the item `name` from a view entry's summary (blank when it is
// missing); the key field takes the entry's universal id when given.
void ReadFieldFromSummary(const FieldDescriptor& field, const char* name, bool isKeyField, const uint8_t* summary,
                          const uint8_t* unid, uint8_t* out);

// The value of the item `name` of an open document; the key field takes the
// document's universal id. 0, -4 when the truncation check finds a text longer
// than the field, or a client status.
int ReadFieldFromDocument(const FieldDescriptor& field, const char* name, bool isKeyField, uint32_t document,
                          bool truncationCheck, uint8_t* out);

// 0 same kind, 1 the item sorts before the field's kind, 2 after, -1 for a
// field type without an order.
int ItemTypeOrder(const FieldDescriptor& field, uint16_t itemType);

}  // namespace lqvorlo
