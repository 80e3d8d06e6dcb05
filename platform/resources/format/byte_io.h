// Little-endian writing and bounds-checked reading of stored resource forms.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::bundle {

// Appends fields low byte first, with no padding, tags or alignment. The bytes don't describe
// themselves, so a reader must ask for the same fields in the same order.
class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    // Each wider write is built from the next narrower one, so 0x1234 is stored as 34 12 whatever
    // the host's byte order.
    void U16(uint16_t v) { U8(static_cast<uint8_t>(v)), U8(static_cast<uint8_t>(v >> 8)); }
    void U32(uint32_t v) { U16(static_cast<uint16_t>(v)), U16(static_cast<uint16_t>(v >> 16)); }
    void Bytes(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    void Bytes(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    // u16 length + bytes; longer text is cut at 65535 bytes.
    void Str(std::string_view text)
    {
        // The clamp comes before the cast: a length of 65536 would otherwise wrap to 0 and no
        // longer match the bytes that follow.
        const auto n = static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size());
        U16(n);
        Bytes(text.substr(0, n));
    }
    // Non-const, so an encoder can move the finished vector out instead of copying it.
    std::vector<uint8_t>& Data() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Every read fails (and keeps failing) once the data runs out.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

    bool U8(uint8_t& v)
    {
        if (!Need(1)) return false;
        v = data_[at_++];
        return true;
    }
    bool U16(uint16_t& v)
    {
        if (!Need(2)) return false;
        v = static_cast<uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    bool I16(int16_t& v)
    {
        uint16_t u = 0;
        if (!U16(u)) return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint16_t lo = 0, hi = 0;
        if (!U16(lo) || !U16(hi)) return false;
        v = lo | (uint32_t{hi} << 16);
        return true;
    }
    bool I32(int32_t& v)
    {
        uint32_t u = 0;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool Str(std::string& text)
    {
        uint16_t n = 0;
        // The length is consumed first, then checked against what is left, so a length that points
        // past the end fails before any byte is touched.
        if (!U16(n) || !Need(n)) return false;
        text.assign(reinterpret_cast<const char*>(data_.data() + at_), n);
        at_ += n;
        return true;
    }
    // False after a failed read even if the position happens to be at the end.
    bool AtEnd() const { return ok_ && at_ == data_.size(); }

private:
    bool Need(size_t n)
    {
        // ok_ can only go from true to false. With one byte left, a U16 fails and a U8 after it
        // fails too, so callers may chain reads and test once.
        ok_ = ok_ && at_ + n <= data_.size();
        return ok_;
    }

    std::span<const uint8_t> data_;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace platform::bundle
