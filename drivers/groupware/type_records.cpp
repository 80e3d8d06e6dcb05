/*
 * Fills one caller-supplied data-source type record per call. Defaults shared by the three types
 * are written first, then a switch on the derived type code sets what differs. Texts come from
 * OwnString by resource id, and Put cuts them to the destination array. The order matters for the
 * extension: the shared part empties the inline buffer before the local case fills it.
 */
#include "type_records.h"

#include <cstring>
#include <string>

#include "LQVR_ids.h"
#include "byte_order.h"
#include "vorlo_driver.h"

namespace lqvorlo {
namespace {

constexpr size_t kStringLimit = 128;

// Copies at most size - 1 bytes and then terminates: with size 8, a 10-byte text keeps its first 7
// bytes. The size must be at least 1, because size - 1 is unsigned and would wrap at 0.
void Put(char* out, size_t size, const std::string& text) {
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

}  // namespace

void FillTypeRecord(DataSourceTypeRecord* r, uint32_t number, bool haveDesktop) {
    for (TypeCapability& c : r->capabilities) {
        c.maxLength = c.maxDecimals = c.lengthLimit = 0xFFFF;
        c.defineLimit = 32;
        c.yesNo = 0;
        c.storable = 1;
    }
    r->capabilities[2].maxDecimals = 0;
    // Every number other than 1 and 2 selects the desktop type; 3 is not tested for.
    r->typeCode = number == 1 ? kTypeLocal : number == 2 ? kTypeServer : kTypeDesktop;
    r->odbcYesNo248 = 1;
    r->cap336 = 1;
    r->cap340 = 0;
    r->textFileKind = 0;
    r->dbaseCap352 = 0;
    r->extensionCheck = 0;
    r->cap360 = 0;
    r->extendedQueries = 1;
    r->dbaseCap372 = r->dbaseCap376 = r->dbaseCap380 = 0;
    r->hostSettingSeen = 0;
    std::memset(r->reserved388, 0, sizeof r->reserved388);
    // This points into the record itself, so a bytewise copy of the record would still refer to
    // the buffer of the original.
    r->extensions = r->inlineExtension;
    r->inlineExtension[0] = 0;
    r->maxFields = 255;
    bytes::Put32(r->reserved710 + 1, 1);  // the word at 711
    switch (r->typeCode) {
        case kTypeLocal:
            Put(r->displayName, sizeof r->displayName, OwnString(IDS_VR_TYPE_LOCAL, kStringLimit));
            Put(r->openFilter, sizeof r->openFilter, OwnString(IDS_VR_LOCAL_FILTER, kStringLimit));
            Put(r->inlineExtension, sizeof r->inlineExtension, OwnString(IDS_VR_EXTENSION, kStringLimit));
            r->kindFlags = 4;
            r->odbcYesNo244 = 0;
            r->flags252 = 18;
            break;
        case kTypeServer:
            Put(r->displayName, sizeof r->displayName, OwnString(IDS_VR_TYPE_SERVER, kStringLimit));
            Put(r->openFilter, sizeof r->openFilter, OwnString(IDS_VR_SERVER_FILTER, kStringLimit));
            r->kindFlags = 1;
            r->odbcYesNo244 = 1;
            r->flags252 = 25;
            break;
        default:
            if (haveDesktop) {
                Put(r->displayName, sizeof r->displayName, OwnString(IDS_VR_TYPE_DESKTOP, kStringLimit));
                Put(r->openFilter, sizeof r->openFilter, OwnString(IDS_VR_DESKTOP_FILTER, kStringLimit));
                r->kindFlags = 8;
                r->odbcYesNo244 = 1;
                r->flags252 = 29;
            } else {
                r->displayName[0] = 0;
                r->openFilter[0] = 0;
            }
            break;
    }
}

}  // namespace lqvorlo
