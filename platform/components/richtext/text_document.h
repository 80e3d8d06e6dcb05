// The content of a text control: paragraphs of runs. A run is text of one
// format (face, size in half points, attributes, colour); text is code page
// 1252 without line breaks. Positions count the characters of the
// paragraphs with one more for each paragraph break. This is the model the
// control's stream format carries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace rtext {

inline constexpr uint16_t kBold = 0x1;
inline constexpr uint16_t kItalic = 0x2;
inline constexpr uint16_t kUnderline = 0x4;
inline constexpr uint16_t kStrikeOut = 0x8;

struct CharFormat {
    std::string face = "Arial";
    uint16_t halfPoints = 20;
    uint16_t attributes = 0;
    COLORREF colour = 0;
    bool operator==(const CharFormat&) const = default;
};

struct Run {
    CharFormat format;
    std::string text;
};

// Paragraph alignment words.
inline constexpr uint16_t kJustified = 0xC000;

inline constexpr size_t kTabStops = 14;
inline constexpr uint16_t kDefaultTabStep = 720;   // twips: half an inch

// The default tab stops: every half inch.
std::array<uint16_t, kTabStops> DefaultTabStops();

// Tab kinds, numbered as the stream stores them: the text after a left stop
// starts there, after a right stop it ends there, after a centre stop it is
// centred on it, and after a decimal stop its decimal point stands there.
inline constexpr uint8_t kTabLeft = 1;
inline constexpr uint8_t kTabRight = 2;
inline constexpr uint8_t kTabCentre = 3;
inline constexpr uint8_t kTabDecimal = 4;
std::array<uint8_t, kTabStops> DefaultTabKinds();

struct Paragraph {
    int32_t leftIndent = 0;   // twips
    int32_t firstIndent = 0;  // twips, from the left indent
    int32_t rightIndent = 0;  // twips
    uint16_t alignment = 0;   // 0 left, 0x4000 right, 0x8000 centre, 0xC000 justified
    uint32_t spacing = 0;     // line spacing in percent of a single line; 0 single
    std::array<uint16_t, kTabStops> tabs = DefaultTabStops();   // twips from the left indent; 0 none
    std::array<uint8_t, kTabStops> tabKinds = DefaultTabKinds();   // of each stop, kTabLeft to kTabDecimal
    std::vector<Run> runs;
    size_t Length() const;
};

struct TextDocument {
    std::vector<Paragraph> paragraphs;

    // Characters with one for each paragraph break.
    size_t Length() const;
    // The text of [start, end) with CR LF between paragraphs.
    std::string Text(size_t start, size_t end) const;
    // Removes [start, end); paragraphs joined by the removal merge.
    void Erase(size_t start, size_t end);
    // Appends a run to the last paragraph (making one when there is none).
    void AddRun(const CharFormat& format, std::string text);
};

// The registry of converted documents (vlmrchtx.so): a handle is a nonzero
// number not given again while the process lives (short of 2^32 documents);
// a released handle finds nothing.
PLATFORM_API uint32_t AdoptDocument(std::unique_ptr<TextDocument> document);
PLATFORM_API bool ReleaseDocument(uint32_t handle);
PLATFORM_API const TextDocument* FindDocument(uint32_t handle);

}  // namespace rtext
