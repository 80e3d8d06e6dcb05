// Item tables (the client's summary layout) of key items: u16 total length,
// u16 entry count, per entry u16 name length and u16 value length, then the
// names and values in entry order; a value begins with its type word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lqvorlo {

struct VorloTable;
struct VorloIndexSlot;

struct ItemTableEntry {
    std::string name;
    std::vector<uint8_t> value;
};

std::vector<uint8_t> EncodeItemTable(const std::vector<ItemTableEntry>& entries);
// False when a length runs past the table.
bool DecodeItemTable(const uint8_t* table, size_t size, std::vector<ItemTableEntry>& entries);

// A driver block holding the key items of the slot with empty values, sized
// so that every value can be filled in place (8 bytes for number and time
// items, 254 for others). Null without memory, or for a key part that is an
// expression or names no field.
uint8_t* KeyItemTable(const VorloTable& table, const VorloIndexSlot& slot);

// Copies key k's value from `source` to `destination` (a block from
// KeyItemTable): the source is searched from entry k on. An empty or missing
// source value removes the destination's. 0, or -1 when an entry is missing
// or the value does not fit.
int CopyKeyValue(const VorloTable& table, const VorloIndexSlot& slot, int k, uint8_t* destination,
                 const uint8_t* source);

}  // namespace lqvorlo
