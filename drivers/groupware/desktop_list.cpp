/*
 * Builds the in-memory list of databases from the client's desktop file. ReadDesktopList opens
 * that file through the client's entry points and gives ParseDesktop three callbacks, for reading
 * bytes, splitting paths and joining them, so the parser needs no database handle. Each decoded
 * entry gets its shown title from DesktopTitle and goes through DesktopInsert, where the first
 * entry of a title wins. Entry numbers count through the pages from the newest, so an insert can
 * shift them; DesktopFind and DesktopEntryAt share that order.
 */
#include "desktop_list.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "LQVR_ids.h"
#include "byte_order.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

constexpr uint32_t kHeaderSize = 58;
constexpr uint16_t kDesktopSignature = 0x5444;
constexpr uint32_t kBlockSize = 40;
constexpr uint32_t kEntryNew = 828;
constexpr uint32_t kEntryOld = 449;
constexpr uint32_t kRun = 10;
constexpr size_t kSlotSize = 14;
constexpr uint16_t kDesktopObject = 18;

// A NUL-ended text inside a fixed field.
std::string FieldText(const uint8_t* p, size_t width) {
    const auto* c = reinterpret_cast<const char*>(p);
    // A text that fills its field has no NUL, so the width bounds the scan and the whole field is
    // taken.
    return std::string(c, strnlen(c, width));
}

// The place of a title in a page (found: `found`).
size_t PlaceInPage(const VorloDesktopPage& page, const std::string& title, bool& found) {
    // Binary search by byte order, which works only while the page stays sorted; without a match
    // the result is the slot where the title belongs.
    const auto it = std::lower_bound(page.entries.begin(), page.entries.end(), title,
                                     [](const VorloDesktopEntry& e, const std::string& t) { return e.title < t; });
    found = it != page.entries.end() && it->title == title;
    return static_cast<size_t>(it - page.entries.begin());
}

}  // namespace

void DesktopInsert(VorloDesktopList& list, const VorloDesktopEntry& entry) {
    if (DesktopFind(&list, entry.title) >= 0) return;
    // The 16 is the two NULs plus the 14-byte slot: a 10-byte title and a 30-byte path need 56, of
    // which 42 are added to `strings` below and 14 follow from the entry count.
    const size_t need = entry.title.size() + entry.path.size() + 16;
    // Only the front page is tested for room. When it is too full a new one goes before it, and
    // older pages keep their free space.
    if (list.pages.empty() ||
        kDesktopPageRoom - list.pages.front().strings - kSlotSize * list.pages.front().entries.size() < need)
        list.pages.insert(list.pages.begin(), VorloDesktopPage{});
    VorloDesktopPage& page = list.pages.front();
    bool found = false;
    const size_t at = PlaceInPage(page, entry.title, found);
    page.entries.insert(page.entries.begin() + static_cast<ptrdiff_t>(at), entry);
    page.strings += entry.title.size() + entry.path.size() + 2;
}

size_t DesktopCount(const VorloDesktopList* list) {
    size_t n = 0;
    if (list)
        for (const VorloDesktopPage& p : list->pages) n += p.entries.size();
    return n;
}

const VorloDesktopEntry* DesktopEntryAt(const VorloDesktopList* list, size_t number) {
    if (!list) return nullptr;
    for (const VorloDesktopPage& p : list->pages) {
        if (number < p.entries.size()) return &p.entries[number];
        number -= p.entries.size();
    }
    return nullptr;
}

int DesktopFind(const VorloDesktopList* list, const std::string& title) {
    if (!list) return -1;
    size_t before = 0;
    for (const VorloDesktopPage& p : list->pages) {
        bool found = false;
        const size_t at = PlaceInPage(p, title, found);
        if (found) return static_cast<int>(before + at);
        before += p.entries.size();
    }
    return -1;
}

std::string DesktopTitle(const std::string& title, const std::string& server) {
    std::string result = title.substr(0, kDesktopTitleLimit);
    const std::string on = OwnString(IDS_VR_DESKTOP_ON, 7);
    // The server is joined whole or not at all. The extension's length is not counted yet, so the
    // cut below may still take the end of the name.
    if (!server.empty() && result.size() + on.size() + server.size() <= kDesktopTitleLimit) result += on + server;
    const std::string extension = "." + OwnString(IDS_VR_EXTENSION, 6);
    const bool ends = result.size() >= extension.size() &&
                      strcasecmp(result.c_str() + result.size() - extension.size(), extension.c_str()) == 0;
    if (!ends) {
        // The extension has to survive, so the text gives way: with a 4-byte extension a 31-byte
        // title is cut to 29 and the result is exactly 33.
        if (result.size() + extension.size() > kDesktopTitleLimit) result.resize(kDesktopTitleLimit - extension.size());
        result += extension;
    }
    return result;
}

// The caller owns the list and frees it with FreeDesktopList. A read that fails part way drops the
// entries gathered so far, so a short object yields null rather than a partial list.
VorloDesktopList* ParseDesktop(
    const DesktopReader& read, const std::function<std::string(const std::string& path)>& serverOf,
    const std::function<std::string(const std::string& server, const std::string& path)>& netPath) {
    uint8_t header[kHeaderSize];
    if (!read(0, header, kHeaderSize)) return nullptr;
    const uint16_t version = bytes::Get16(header);
    if (bytes::Get16(header + 4) != kDesktopSignature || (version >> 8) != 0 || (version & 0xFF) < 7 ||
        (version & 0xFF) > 9)
        return nullptr;
    const bool old = (version & 0xFF) == 7;
    const uint32_t size = old ? kEntryOld : kEntryNew;
    const uint32_t count = bytes::Get16(header + 12);
    // Entries follow the header and its 40-byte blocks: two blocks put the first entry at 58 + 80
    // = 138.
    uint32_t offset = kHeaderSize + kBlockSize * bytes::Get16(header + 18);
    auto* list = new (std::nothrow) VorloDesktopList();
    if (!list) return nullptr;
    std::vector<uint8_t> run(kRun * size);
    for (uint32_t done = 0; done < count;) {
        // A count of 23 is read as 10, 10 and 3; a count of 0 gives an empty list, not null.
        const uint32_t n = std::min(kRun, count - done);
        if (!read(offset, run.data(), n * size)) {
            delete list;
            return nullptr;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = run.data() + i * size;
            VorloDesktopEntry entry;
            std::string title;
            if (old) {
                entry.path = FieldText(e + 10, 100);
                title = FieldText(e + 110, 33);
                std::memcpy(entry.key, e + 143, 8);
                const std::string server = FieldText(e + 417, 32);
                if (!server.empty()) entry.path = netPath(server, entry.path);
            } else {
                entry.path = FieldText(e + 9, 100);
                title = FieldText(e + 109, 33);
                std::memcpy(entry.key, e + 142, 8);
            }
            std::string shown;
            // A title that cannot be converted costs only its own entry.
            if (!FromClientText(title, shown, kDesktopTitleLimit)) continue;
            entry.title = DesktopTitle(shown, serverOf(entry.path));
            DesktopInsert(*list, entry);
        }
        done += n;
        offset += n * size;
    }
    return list;
}

VorloDesktopList* ReadDesktopList() {
    if (!ClientEntry<DbOpenFn>(kSlotDbOpen)) return nullptr;
    char path[256] = {};
    if (ClientEntry<EnvironmentFn>(kSlotEnvironment)("DESKTOP", path, 101) == 0) {
        const uint16_t n = ClientEntry<DataFolderFn>(kSlotDataFolder)(path);
        std::string folder(path, std::min<size_t>(n, 255));
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
        std::snprintf(path, sizeof path, "%sdesktop.dsk", folder.c_str());
    }
    Handle db = 0;
    Status s = ClientEntry<DbOpenFn>(kSlotDbOpen)(path, &db);
    // The status is compared without its top two bits. A missing file gets a second try under the
    // bare name, which leaves the folder to the client.
    if ((s & 0x3FFF) == kStatusNoFile || (s & 0x3FFF) == kStatusNotFound)
        s = ClientEntry<DbOpenFn>(kSlotDbOpen)("desktop.dsk", &db);
    if (s) return nullptr;
    uint32_t object = 0;
    VorloDesktopList* list = nullptr;
    if (ClientEntry<SpecialIdFn>(kSlotSpecialId)(db, kDesktopObject, &object) == 0) {
        auto read = [&](uint32_t offset, uint8_t* buffer, uint32_t size) {
            return ClientEntry<DesignHeaderFn>(kSlotDesignHeader)(db, object, offset, buffer, size) == 0;
        };
        auto serverOf = [](const std::string& network) {
            char server[256] = {}, file[256] = {};
            ClientEntry<NetPathSplitFn>(kSlotNetPathSplit)(network.c_str(), server, file);
            std::string shown;
            return FromClientText(server, shown, 255) ? shown : std::string();
        };
        auto netPath = [](const std::string& server, const std::string& file) {
            char joined[256] = {};
            return ClientEntry<NetPathFn>(kSlotNetPath)(server.c_str(), file.c_str(), joined) == 0 ? std::string(joined)
                                                                                                   : file;
        };
        list = ParseDesktop(read, serverOf, netPath);
    }
    // Must come after ParseDesktop, whose read callback still uses `db`; it also runs when no
    // desktop object was found.
    ClientEntry<DbCloseFn>(kSlotDbClose)(db);
    return list;
}

void FreeDesktopList(VorloDesktopList* list) { delete list; }

}  // namespace lqvorlo
