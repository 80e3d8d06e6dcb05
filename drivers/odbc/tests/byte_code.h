// Expression byte code written by hand, as the formula compiler lays it out,
// for the tests of the expression translation and the push-down queries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vlmrexpr.h"

namespace odbctest {

struct Code {
    std::vector<uint8_t> bytes;
    // A formula compiled for texts as stored (24) or without regard to case (25).
    explicit Code(bool caseSensitive = true) { bytes.push_back(caseSensitive ? 24 : 25); }
    Code& Field(uint8_t type, uint16_t number) {
        const uint32_t id = (1u << 16) | number;
        bytes.push_back(21);
        bytes.push_back(type);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(id >> (8 * i)));
        bytes.push_back(40);
        bytes.push_back(0);
        return *this;
    }
    Code& Text(const std::string& s) {
        bytes.push_back(17);
        bytes.push_back(static_cast<uint8_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    Code& Number(double v) {
        bytes.push_back(16);
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 8);
        return *this;
    }
    Code& Op(uint8_t op) {
        bytes.push_back(op);
        return *this;
    }
    Code& Function(uint16_t number, uint16_t count) {
        bytes.push_back(15);
        for (uint16_t v : {number, count}) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        return *this;
    }
    // A summary over the code that follows Skip: its argument's length first.
    Code& Skip(uint16_t length) {
        bytes.push_back(22);
        bytes.push_back(static_cast<uint8_t>(length));
        bytes.push_back(static_cast<uint8_t>(length >> 8));
        return *this;
    }
    Code& Summary(uint16_t number) {
        Function(number, 1);
        bytes.push_back(0);
        bytes.push_back(0);
        return *this;
    }
    const uint8_t* End() {
        bytes.push_back(0);
        return bytes.data();
    }
    // The code as a one-part expression list.
    ExpressionList* List(uint32_t type = kValueBoolean, uint32_t length = 2, uint32_t ascending = 1) {
        bytes.push_back(0);
        ExpressionList* list = nullptr;
        if (exprCreateS(&list) != 0) return nullptr;
        if (exprAddS(bytes.data(), static_cast<uint32_t>(bytes.size()), type, length, ascending, &list) != 0) {
            exprDelS(list);
            return nullptr;
        }
        return list;
    }
};

// An expression list deleted with its owner.
struct ListOwner {
    ExpressionList* list;
    ~ListOwner() {
        if (list) exprDelS(list);
    }
};

}  // namespace odbctest
