// Little-endian writing and reading of fixed byte images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qengine {

class ImageWriter {
public:
    explicit ImageWriter(uint8_t* out) : out_(out) {}
    void U16(uint32_t v) { Byte(v); Byte(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xffff); U16(v >> 16); }
    void Bytes(const void* data, size_t n) { std::memcpy(out_ + pos_, data, n); pos_ += n; }
    void Zeros(size_t n) { std::memset(out_ + pos_, 0, n); pos_ += n; }
    // A NUL-terminated text in a field of n bytes: cut to n - 1, zero-padded.
    void Text(const char* text, size_t n) {
        size_t len = text ? strnlen(text, n - 1) : 0;
        if (len > 0) Bytes(text, len);
        Zeros(n - len);
    }
    size_t Position() const { return pos_; }

private:
    void Byte(uint32_t v) { out_[pos_++] = static_cast<uint8_t>(v); }
    uint8_t* out_;
    size_t pos_ = 0;
};

class ImageReader {
public:
    explicit ImageReader(const uint8_t* in) : in_(in) {}
    uint32_t U16() { uint32_t v = in_[pos_] | (in_[pos_ + 1] << 8); pos_ += 2; return v; }
    uint32_t U32() { uint32_t lo = U16(); return lo | (U16() << 16); }
    void Bytes(void* out, size_t n) { std::memcpy(out, in_ + pos_, n); pos_ += n; }
    void Skip(size_t n) { pos_ += n; }
    // A text field of n bytes into a buffer of n bytes, always terminated.
    void Text(char* out, size_t n) { Bytes(out, n); out[n - 1] = '\0'; }
    size_t Position() const { return pos_; }

private:
    const uint8_t* in_;
    size_t pos_ = 0;
};

}  // namespace qengine
