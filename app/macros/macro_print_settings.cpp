#include "macro_print_settings.h"

#include <cstring>

namespace macros {
namespace {

// A new moveable block holding the bytes; null for none or out of memory.
HGLOBAL BlockOf(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    void* p = block ? GlobalLock(block) : nullptr;
    if (!p) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

}  // namespace

std::vector<uint8_t> MacGlobalBytes(HGLOBAL block) {
    std::vector<uint8_t> bytes;
    if (!block) return bytes;
    const SIZE_T size = GlobalSize(block);
    if (const void* p = GlobalLock(block)) {
        bytes.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
        GlobalUnlock(block);
    }
    return bytes;
}

std::unique_ptr<MacPrintSettings> MacPrintSettingsOf(const PRINTDLGA* record) {
    auto settings = std::make_unique<MacPrintSettings>();
    if (!record) return settings;
    settings->flags = record->Flags;
    settings->fromPage = record->nFromPage;
    settings->toPage = record->nToPage;
    settings->minPage = record->nMinPage;
    settings->maxPage = record->nMaxPage;
    settings->copies = record->nCopies;
    settings->deviceMode = MacGlobalBytes(record->hDevMode);
    settings->deviceNames = MacGlobalBytes(record->hDevNames);
    return settings;
}

bool MacPrintRecordFill(const MacPrintSettings& settings, PRINTDLGA* record) {
    record->Flags = settings.flags;
    record->nFromPage = settings.fromPage;
    record->nToPage = settings.toPage;
    record->nMinPage = settings.minPage;
    record->nMaxPage = settings.maxPage;
    record->nCopies = settings.copies;
    record->hDevMode = BlockOf(settings.deviceMode);
    record->hDevNames = BlockOf(settings.deviceNames);
    const bool made = (settings.deviceMode.empty() || record->hDevMode) &&
                      (settings.deviceNames.empty() || record->hDevNames);
    if (!made) MacPrintRecordFreeDevices(record);
    return made;
}

void MacPrintRecordFreeDevices(PRINTDLGA* record) {
    if (record->hDevMode) GlobalFree(record->hDevMode);
    if (record->hDevNames) GlobalFree(record->hDevNames);
    record->hDevMode = record->hDevNames = nullptr;
}

}  // namespace macros
