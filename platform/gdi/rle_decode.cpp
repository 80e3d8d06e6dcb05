/*
 * Reads the stream in byte pairs and turns it into a zero-filled image of colour indexes.
 * DecodeRle interprets the pairs and hands pixels, line ends and jumps to a RleWriter, which holds
 * the write position and remembers whether anything fell outside the image. On return that memory
 * turns Complete into Overrun, while Truncated is kept as it is.
 */
#include "rle_decode.h"

namespace platform::gdi {
namespace {

class RleWriter {
public:
    RleWriter(int width, int height, std::vector<uint8_t>& out) : width_(width), height_(height), out_(out) {
        out_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    }
    // The position advances even for a dropped pixel, so the rest of an overlong run is dropped
    // too instead of wrapping into the next row.
    void Put(uint8_t index) {
        if (x_ < width_ && y_ < height_)
            out_[static_cast<size_t>(y_) * static_cast<size_t>(width_) + static_cast<size_t>(x_)] = index;
        else
            overrun_ = true;
        ++x_;
    }
    void EndOfLine() {
        x_ = 0;
        ++y_;
    }
    void Move(int dx, int dy) {
        x_ += dx;
        y_ += dy;
        // A position equal to the width or height is still allowed here: a Put at that place makes
        // its own check.
        if (x_ > width_ || y_ > height_) overrun_ = true;
    }
    bool Full() const { return y_ >= height_; }
    bool Overrun() const { return overrun_; }

private:
    int width_, height_;
    int x_ = 0, y_ = 0;
    bool overrun_ = false;
    std::vector<uint8_t>& out_;
};

// Pixel `i` of a run's byte: RLE8 uses the byte, RLE4 alternates nibbles.
uint8_t RunPixel(uint8_t value, int i, int bitsPerPixel) {
    if (bitsPerPixel == 8) return value;
    return (i % 2 == 0) ? static_cast<uint8_t>(value >> 4) : static_cast<uint8_t>(value & 0x0F);
}

}  // namespace

RleResult DecodeRle(std::span<const uint8_t> stream, int bitsPerPixel, int width, int height,
                    std::vector<uint8_t>& indexes) {
    RleWriter writer(width, height, indexes);
    size_t at = 0;
    auto result = [&](RleResult r) { return writer.Overrun() && r == RleResult::Complete ? RleResult::Overrun : r; };
    while (at + 2 <= stream.size()) {
        const uint8_t count = stream[at], value = stream[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) writer.Put(RunPixel(value, i, bitsPerPixel));
            continue;
        }
        switch (value) {
        case 0: writer.EndOfLine(); break;
        case 1: return result(RleResult::Complete);
        case 2:
            if (at + 2 > stream.size()) return result(RleResult::Truncated);
            writer.Move(stream[at], stream[at + 1]);
            at += 2;
            break;
        default: {
            // An absolute run of `value` pixels, padded to a 16-bit boundary.
            const size_t bytes = bitsPerPixel == 8 ? value : (value + 1u) / 2;
            if (at + bytes > stream.size()) return result(RleResult::Truncated);
            for (int i = 0; i < value; ++i) {
                const uint8_t b = stream[at + (bitsPerPixel == 8 ? static_cast<size_t>(i) : static_cast<size_t>(i) / 2)];
                writer.Put(RunPixel(b, i, bitsPerPixel));
            }
            // Five RLE4 pixels take 3 bytes and skip 4; the pad byte is not part of the length
            // check above.
            at += bytes + (bytes & 1);
            break;
        }
        }
        // A full image alone does not end the loop, because the end-of-bitmap pair may still
        // follow the last end of line.
        if (writer.Full() && writer.Overrun()) return RleResult::Overrun;
    }
    return result(RleResult::Truncated);
}

}  // namespace platform::gdi
