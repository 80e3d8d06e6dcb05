// The databases of the client's desktop file, read once when the driver
// starts: titles (at most 33 characters) with their network paths and keys,
// kept in pages of 16 KB whose slots are sorted by title within each page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lqvorlo {

inline constexpr size_t kDesktopTitleLimit = 33;
inline constexpr size_t kDesktopPageRoom = 16378;

struct VorloDesktopEntry {
    std::string title;
    std::string path;  // the network path, in the client's character set
    uint8_t key[8] = {};
};

struct VorloDesktopPage {
    size_t strings = 0;                      // bytes of the titles and paths with their NULs
    std::vector<VorloDesktopEntry> entries;  // sorted by title
};

struct VorloDesktopList {
    std::vector<VorloDesktopPage> pages;  // the newest first
};

// Adds an entry unless a page holds the title already.
void DesktopInsert(VorloDesktopList& list, const VorloDesktopEntry& entry);
size_t DesktopCount(const VorloDesktopList* list);
const VorloDesktopEntry* DesktopEntryAt(const VorloDesktopList* list, size_t number);
// The number of the entry of exactly that title, or -1.
int DesktopFind(const VorloDesktopList* list, const std::string& title);

// The title shown for a desktop entry: the server joined on when it fits,
// then the database extension unless the title ends with it.
std::string DesktopTitle(const std::string& title, const std::string& server);

// Reads one desktop object: its 58-byte header and entries in the version 7
// (449 bytes) or 8 and 9 (828 bytes) layout, through `read` (offset, buffer,
// size; false when those bytes are not there). `serverOf` splits a network
// path, `netPath` joins a version 7 entry's server and path. Null when the
// object is not a desktop or its counts and sizes do not fit.
using DesktopReader = std::function<bool(uint32_t offset, uint8_t* buffer, uint32_t size)>;
VorloDesktopList* ParseDesktop(
    const DesktopReader& read, const std::function<std::string(const std::string& path)>& serverOf,
    const std::function<std::string(const std::string& server, const std::string& path)>& netPath);

}  // namespace lqvorlo
