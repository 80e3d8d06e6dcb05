/*
 * Drives pxlib as a second implementation of the table format, so that tables and values can be
 * compared with what another library writes and reads. Each call boots pxlib, makes its own
 * document and deletes it before returning, so no document is shared between calls. Records cross
 * the interface as raw bytes in strings; only PeerValueText turns stored bytes into readable text.
 */
#include "pxlib_peer.h"

extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Swallows pxlib's messages; failures are noticed through return values instead.
void Quiet(pxdoc_t*, int, const char*, void*) {}

pxdoc_t* NewDoc() { return PX_new2(Quiet, nullptr, nullptr, nullptr); }

}  // namespace

bool PeerWriteTable(const std::string& path, const std::vector<PeerField>& fields,
                    const std::vector<std::string>& records, const std::string& password) {
    PX_boot();
    pxdoc_t* doc = NewDoc();
    auto* pf = static_cast<pxfield_t*>(std::calloc(fields.size(), sizeof(pxfield_t)));
    for (size_t i = 0; i < fields.size(); ++i) {
        pf[i].px_fname = strdup(fields[i].name.c_str());
        pf[i].px_ftype = fields[i].type;
        pf[i].px_flen = fields[i].length;
        pf[i].px_fdc = fields[i].decimals;
    }
    if (PX_create_file(doc, pf, static_cast<int>(fields.size()), path.c_str(), pxfFileTypNonIndexDB) < 0) {
        PX_delete(doc);
        return false;
    }
    // Set once the table exists and before the first record is put; an empty password leaves the
    // parameter alone.
    if (!password.empty()) PX_set_parameter(doc, "password", password.c_str());
    bool ok = true;
    for (const std::string& r : records) {
        // PX_put_record takes a pointer to non-const bytes, so each record is passed as a copy.
        // One failed record makes the result false, but the remaining ones are still tried.
        std::string copy = r;
        if (PX_put_record(doc, copy.data()) < 0) ok = false;
    }
    PX_close(doc);
    PX_delete(doc);
    return ok;
}

bool PeerReadTable(const std::string& path, std::vector<PeerField>* fields, std::vector<std::string>* records) {
    PX_boot();
    pxdoc_t* doc = NewDoc();
    if (PX_open_file(doc, path.c_str()) < 0) {
        PX_delete(doc);
        return false;
    }
    const int count = PX_get_num_fields(doc);
    for (int i = 0; i < count; ++i) {
        pxfield_t* f = PX_get_field(doc, i);
        fields->push_back({f->px_fname ? f->px_fname : "", f->px_ftype, f->px_flen, f->px_fdc});
    }
    const int size = PX_get_recordsize(doc);
    std::string buffer(static_cast<size_t>(size), '\0');
    const int n = PX_get_num_records(doc);
    for (int i = 0; i < n; ++i) {
        // A failed read ends the loop with the result still true, so a short list is the only sign
        // of it.
        if (PX_get_record(doc, i, buffer.data()) == nullptr) break;
        records->push_back(buffer);
    }
    PX_close(doc);
    PX_delete(doc);
    return true;
}

std::string PeerValueText(const std::string& path, char type, int length, int decimals, const std::string& data) {
    PX_boot();
    pxdoc_t* doc = NewDoc();
    // The value comes from the caller, yet the pxlib getters want a document, so the file is
    // opened just to supply one.
    if (PX_open_file(doc, path.c_str()) < 0) {
        PX_delete(doc);
        return "<no file>";
    }
    std::string copy = data;
    char* bytes = copy.data();
    // This text stays when a getter returns zero or less, and also for a type the switch does not
    // know.
    char text[128] = "<blank>";
    long l = 0;
    double d = 0;
    short s = 0;
    char c = 0;
    char* str = nullptr;
    switch (type) {
        case pxfAlpha:
            if (PX_get_data_alpha(doc, bytes, length, &str) > 0 && str) std::snprintf(text, sizeof text, "%s", str);
            break;
        case pxfDate: case pxfLong: case pxfTime: case pxfAutoInc:
            if (PX_get_data_long(doc, bytes, 4, &l) > 0) std::snprintf(text, sizeof text, "%ld", l);
            break;
        case pxfShort:
            if (PX_get_data_short(doc, bytes, 2, &s) > 0) std::snprintf(text, sizeof text, "%d", s);
            break;
        case pxfNumber: case pxfCurrency: case pxfTimestamp:
            // Seventeen significant digits are enough to tell any two doubles apart.
            if (PX_get_data_double(doc, bytes, 8, &d) > 0) std::snprintf(text, sizeof text, "%.17g", d);
            break;
        case pxfLogical:
            if (PX_get_data_byte(doc, bytes, 1, &c) > 0) std::snprintf(text, sizeof text, "%d", c ? 1 : 0);
            break;
        case pxfBCD:
            if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(bytes), decimals, &str) > 0 && str)
                std::snprintf(text, sizeof text, "%s", str);
            break;
        case pxfBytes:
            // Only the length is reported, not the content.
            if (PX_get_data_bytes(doc, bytes, length, &str) > 0 && str)
                std::snprintf(text, sizeof text, "%d bytes", length);
            break;
        default: break;
    }
    // The string was allocated through the document, so it is released with the document's own
    // function while that still exists.
    if (str != nullptr) doc->free(doc, str);
    PX_close(doc);
    PX_delete(doc);
    return text;
}
