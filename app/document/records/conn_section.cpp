// The LCONNECTION section as a whole, and the connection records old flat
// files follow with a second, unused one.
#include <algorithm>

#include "conn_record.h"
#include "doc_file.h"
#include "doc_layout.h"

namespace docrecords {

int DocWriteConnSection(const StoredConnection* connections, uint16_t count) {
    int status = DocOpenSectionStorage("LCONNECTION");
    for (uint16_t i = 1; status == 0 && i <= count; ++i) {
        uint32_t id = 0;
        status = DocAddDirEntry(&id, i);
        if (status == 0) status = ConnWriteRecord(connections[i - 1]);
    }
    return status;
}

int ConnSkipOldTail(uint32_t version, ConnPendingHeader* pending) {
    *pending = ConnPendingHeader{};
    if (version >= kVersionConnNoTail) return 0;
    uint32_t length = 0;
    uint16_t type = 0;
    if (int s = DocReadRecordHeader(&length, &type)) return s;
    if (type != docfile::kRecOldConnection) {
        // Another record begins here: the caller reads it with this header.
        *pending = ConnPendingHeader{true, length, type};
        return 0;
    }
    // The payload of the unused type-8 record, read off in pieces.
    uint8_t scratch[256];
    while (DocContext().remaining > 0) {
        uint32_t n = static_cast<uint32_t>(std::min<int32_t>(DocContext().remaining, sizeof scratch));
        const uint32_t wanted = n;
        if (int s = DocReadBytes(scratch, &n)) return s;
        if (n != wanted) return kDocShortRead;
    }
    return 0;
}

}  // namespace docrecords
