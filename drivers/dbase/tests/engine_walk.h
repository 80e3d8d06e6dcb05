// Walking a table through the engine's X operations into printable rows.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbf_sandbox.h"

// Every live record, each as "value|value|..."; blanks show as "-".
inline std::vector<std::string> WalkRows(const DbfEngineSandbox& box, TableHandle* h) {
    auto readFirst = box.Get<decltype(&XReadFirst)>("XReadFirst");
    auto readNext = box.Get<decltype(&XReadNext)>("XReadNext");
    auto value = box.Get<decltype(&DataBuffGetValuePtr)>("DataBuffGetValuePtr");
    // The lookup goes through the global scope, which works because the sandbox loads its
    // libraries with RTLD_GLOBAL. The sandbox must therefore exist before a table is walked.
    auto convDate = reinterpret_cast<int (*)(uint32_t, int*, int*, int*)>(dlsym(RTLD_DEFAULT, "convDate"));
    std::vector<std::string> rows;
    // Room for two full records, matching the count of 2 asked for in each pass.
    std::vector<uint8_t> space(h->recordSize * 2);
    auto* buffers = reinterpret_cast<RecordBuffer*>(space.data());
    uint32_t last = 0;
    for (bool first = true;; first = false) {
        // The count goes in as the number wanted and comes back as the number read, so it has to
        // be set again for each pass.
        int32_t count = 2;
        const SlotWord room = static_cast<SlotWord>(space.size());
        const int r = first ? readFirst(h, 0, reinterpret_cast<SlotWord>(&count), room, reinterpret_cast<SlotWord>(buffers))
                            : readNext(h, 0, 0, reinterpret_cast<SlotWord>(&last), reinterpret_cast<SlotWord>(&count),
                                       room, reinterpret_cast<SlotWord>(buffers));
        // A failure becomes a row of its own, so a comparison with the expected rows fails and
        // shows the status.
        if (r != 0) {
            rows.push_back("error " + std::to_string(r));
            return rows;
        }
        if (count == 0) return rows;
        uint8_t* p = space.data();
        for (int32_t i = 0; i < count; ++i) {
            auto* b = reinterpret_cast<RecordBuffer*>(p);
            std::string row;
            for (uint32_t f = 0; f < h->fieldCount; ++f) {
                const FieldDescriptor* d = &h->fields[f];
                // A null pointer means the field is blank, and the "-" set up below then stays.
                const void* v = value(d, b);
                char text[300] = "-";
                if (v) {
                    switch (d->valueType) {
                        // Values are copied out because their place in the buffer need not be
                        // aligned for a double. The %.10g format drops trailing zeros, so 12.50
                        // prints as 12.5.
                        case 0: { double x; std::memcpy(&x, v, 8); std::snprintf(text, sizeof text, "%.10g", x); break; }
                        case 1: std::snprintf(text, sizeof text, "%s", static_cast<const char*>(v)); break;
                        case 2: {
                            uint32_t day; std::memcpy(&day, v, 4);
                            int y, m, dd; convDate(day, &y, &m, &dd);
                            std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, dd);
                            break;
                        }
                        case 5: { int16_t x; std::memcpy(&x, v, 2); std::snprintf(text, sizeof text, "%s", x ? "T" : "F"); break; }
                        // Other types show their raw 32-bit word, marked with # to keep it apart
                        // from a number field.
                        default: { uint32_t w; std::memcpy(&w, v, 4); std::snprintf(text, sizeof text, "#%u", w); break; }
                    }
                }
                row += (f ? "|" : "") + std::string(text);
            }
            rows.push_back(row);
            uint32_t used;
            std::memcpy(&used, p, 4);
            // The record id follows two words, one word per field and a single byte: with 6 fields
            // it is at 8 + 24 + 1 = 33. The last id of the batch is where readNext continues.
            std::memcpy(&last, p + 8 + 4 * h->fieldCount + 1, 4);
            // Records differ in size, so the step is the byte count from the buffer's own first
            // word and not recordSize.
            p += used;
        }
    }
}
