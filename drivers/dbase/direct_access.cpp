/*
 * Reads the table file front to back in chunks of whole records and hands out the records not
 * marked "*". DirectInitState must succeed first: it takes the counts and lengths from the file's
 * own 32-byte header and sizes the buffer. DirectNext then serves from the buffer and refills it
 * when used up, so a returned record pointer holds only until the next call.
 */
#include "direct_access.h"

#include <algorithm>

#include "byte_order.h"
#include "locks.h"
#include "record_io.h"

namespace lqdbf {

int DirectInitState(DbfTable* t, DirectState* s) {
    uint8_t head[32];
    uint32_t read = 0;
    const int r = ReadWithRetry(t->file, 0, head, sizeof head, &read);
    if (r < 0) return r;
    if (r != 0 || read != sizeof head) return kStatusNoNetRead;
    *s = DirectState{};
    s->recordCount = bytes::Get32(head + 4);
    s->headerLength = bytes::Get16(head + 8);
    s->recordLength = bytes::Get16(head + 10);
    if (s->recordLength == 0) return kStatusNoNetRead;
    // A record length of 100 gives 655 records, or 65500 bytes a chunk.
    s->capacity = static_cast<uint16_t>(std::max(1, 65535 / s->recordLength));
    try {
        s->buffer.resize(static_cast<size_t>(s->capacity) * s->recordLength);
    } catch (const std::bad_alloc&) {
        return -1000;
    }
    return 0;
}

int DirectNext(DbfTable* t, DirectState* s, const uint8_t** record, uint32_t* n) {
    *record = nullptr;
    for (;;) {
        while (s->next < s->inBuffer) {
            const uint8_t* p = s->buffer.data() + static_cast<size_t>(s->next) * s->recordLength;
            // taken already includes the whole buffer, so its size is subtracted. In the second
            // chunk of 655, taken is 1310 and the first record gets 1310 - 655 + 0 + 1 = 656.
            const uint32_t number = s->taken - s->inBuffer + s->next + 1;
            ++s->next;
            if (p[0] == '*') continue;
            *record = p;
            *n = number;
            return 0;
        }
        if (s->taken >= s->recordCount) return 0;
        const uint32_t chunk = std::min<uint32_t>(s->capacity, s->recordCount - s->taken);
        uint32_t read = 0;
        // Widened to 64 bits before multiplying, so offsets past 4 GB do not wrap.
        const uint64_t offset = s->headerLength + static_cast<uint64_t>(s->taken) * s->recordLength;
        const int r = ReadWithRetry(t->file, offset, s->buffer.data(), chunk * s->recordLength, &read);
        if (r < 0) return r;
        // A short file ends the scan after its whole records.
        const uint32_t whole = read / s->recordLength;
        RecordsFromFile(t, s->buffer.data(), static_cast<size_t>(whole) * s->recordLength);
        s->inBuffer = static_cast<uint16_t>(whole);
        s->next = 0;
        s->taken += whole;
        if (whole < chunk) s->recordCount = s->taken;
        if (whole == 0) return 0;
    }
}

}  // namespace lqdbf
