// What a table read as a select keeps between ReadSelect calls: the record
// read last and, per memo field, where its text was left.
#pragma once

#include <cstdint>
#include <vector>

namespace lqvorlo {

struct VorloTable;

struct SelectMemo {
    uint32_t field = 0;
    const char* text = nullptr;  // in one of the table's extra blocks
    uint32_t length = 0;         // without the NUL
};

struct VorloSelectState {
    bool started = false;
    uint32_t lastId = 0;
    std::vector<SelectMemo> memos;  // of the record read last
};

void FreeSelectState(VorloTable& t);

}  // namespace lqvorlo
