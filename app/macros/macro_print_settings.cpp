/*
 * Carries print settings between a step's own memory and the Windows print dialog record, copying
 * both device blocks each way so that neither side depends on the other's handles.
 */
#include "macro_print_settings.h"

#include "global_bytes.h"

namespace macros {

std::unique_ptr<MacPrintSettings> MacPrintSettingsOf(const PRINTDLGA* record) {
    auto settings = std::make_unique<MacPrintSettings>();
    if (!record) return settings;
    settings->flags = record->Flags;
    settings->fromPage = record->nFromPage;
    settings->toPage = record->nToPage;
    settings->minPage = record->nMinPage;
    settings->maxPage = record->nMaxPage;
    settings->copies = record->nCopies;
    settings->deviceMode = app::GlobalBlockBytes(record->hDevMode);
    settings->deviceNames = app::GlobalBlockBytes(record->hDevNames);
    return settings;
}

bool MacPrintRecordFill(const MacPrintSettings& settings, PRINTDLGA* record) {
    record->Flags = settings.flags;
    record->nFromPage = settings.fromPage;
    record->nToPage = settings.toPage;
    record->nMinPage = settings.minPage;
    record->nMaxPage = settings.maxPage;
    record->nCopies = settings.copies;
    // Handles already in the record are overwritten, not freed, so a caller that owns some has to
    // release them first.
    record->hDevMode = app::GlobalBlockOf(settings.deviceMode);
    record->hDevNames = app::GlobalBlockOf(settings.deviceNames);
    // An empty setting properly ends in a null handle; only a missing handle for a filled one
    // counts as failure.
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
