/*
 * Builds keyed test tables in stages and reads them back through pxlib, so the driver can be
 * checked against a second reader. The writer puts records and memo values into the data file,
 * closes it, patches the header if version 9 is wanted, and only then lets the engine build the
 * index from the finished file. That order matters: the index step reopens the table by path and
 * takes its key count and sort order from the header on disk. The two reading functions open their
 * own pxlib document on each call and share no state with the writer.
 */
#include "pxlib_keyed.h"

extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "px_cache.h"
#include "px_create.h"
#include "px_tree.h"

void PxlibIgnoreError(pxdoc_t*, int, const char*, void*) {}

namespace {

// pxlib writes version 12 only; written with file version 40 it keeps the
// 79-byte names area, and the version byte and the four bytes at 88 then
// make the version-9 header both readers accept.
bool PatchToVersion9(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return false;
    const unsigned char version = 9, marks[4] = {9, 1, 9, 1};
    // The mode "r+b" overwrites in place: one byte at 57, then bytes 88 to 91, with the rest of
    // the file kept.
    const bool ok = std::fseek(f, 57, SEEK_SET) == 0 && std::fwrite(&version, 1, 1, f) == 1 &&
                    std::fseek(f, 88, SEEK_SET) == 0 && std::fwrite(marks, 1, 4, f) == 4;
    // fclose comes first in the expression so the file is closed even after a failed write, and a
    // failed close counts as failure too.
    return std::fclose(f) == 0 && ok;
}

// Creates the index file from the open table's header, corrects its sort-order byte, then reopens
// it for writing and fills the tree. The status `r` carries the first failure past the remaining
// steps to the close of the table.
bool WritePrimaryIndex(const std::string& stem, const std::string& password, int fanOut) {
    lqpdx::PxOpenOptions options;
    options.readOnly = true;
    options.checkPassword = !password.empty();
    options.password = password;
    lqpdx::PxFileContext* table = nullptr;
    if (lqpdx::PxOpenContext(stem + ".DB", options, &table) != 0) return false;
    lqpdx::PxCreateRequest request;
    request.source = 1;
    request.kindWord = lqpdx::kKindPrimaryIndex;
    request.path = stem + ".PX";
    request.count = table->h.keyFieldCount;
    // The request points into the open table's context, so the table must stay open while the
    // index is created.
    request.table = &table->h;
    int r = lqpdx::PxCreateTableFile(request);
    // pxlib records a sort-order byte of its own (98) that names none of the
    // four orders; the index takes the table's byte, as an index must.
    if (r == 0) {
        // This happens before the index is opened, so the engine reads the corrected byte; a table
        // whose index has a different order is refused with -1052.
        FILE* f = std::fopen(request.path.c_str(), "r+b");
        const unsigned char code = table->h.sortOrder;
        if (!f || std::fseek(f, 41, SEEK_SET) != 0 || std::fwrite(&code, 1, 1, f) != 1) r = -1;
        if (f) std::fclose(f);
    }
    if (r == 0) {
        lqpdx::PxOpenOptions write = options;
        write.readOnly = false;
        lqpdx::PxFileContext* index = nullptr;
        r = lqpdx::PxOpenContext(request.path, write, &index);
        if (r == 0) {
            r = lqpdx::PxWritePrimaryTree(index, table, fanOut);
            if (lqpdx::PxCloseContext(index) != 0) r = -1;
        }
    }
    lqpdx::PxCloseContext(table);
    return r == 0;
}

}  // namespace

bool WriteKeyedTable(const std::string& stem, const std::vector<KeyedField>& fields, int keyFields,
                     const std::vector<std::string>& records, bool version9, bool withIndex, const std::string& password,
                     int fanOut) {
    return WriteKeyedTableWithBlobs(stem, fields, keyFields, records, {}, version9, withIndex, password, fanOut);
}

// Each record string must hold the fields back to back at their declared lengths. After the file
// is created, a failed step only clears `ok`, so the document is still closed and deleted, while
// the header patch and the index are skipped.
bool WriteKeyedTableWithBlobs(const std::string& stem, const std::vector<KeyedField>& fields, int keyFields,
                              const std::vector<std::string>& records, const std::vector<PxlibBlob>& blobs,
                              bool version9, bool withIndex, const std::string& password, int fanOut) {
    PX_boot();
    pxdoc_t* doc = PX_new2(PxlibIgnoreError, nullptr, nullptr, nullptr);
    auto* pf = static_cast<pxfield_t*>(std::calloc(fields.size(), sizeof(pxfield_t)));
    for (size_t i = 0; i < fields.size(); ++i) {
        pf[i].px_fname = strdup(fields[i].name.c_str());
        pf[i].px_ftype = fields[i].type;
        pf[i].px_flen = fields[i].length;
    }
    const std::string path = stem + ".DB";
    if (PX_create_file(doc, pf, static_cast<int>(fields.size()), path.c_str(), pxfFileTypIndexDB) < 0) {
        PX_delete(doc);
        return false;
    }
    // The header structure exists only once the file has been created, so these settings follow
    // the creation and precede the first record.
    PX_set_value(doc, "numprimkeys", static_cast<float>(keyFields));
    // Text in the OEM page, as DOS tables hold it (pxlib names 1252 unless told).
    doc->px_head->px_doscodepage = 437;
    if (version9) doc->px_head->px_fileversion = 40;
    if (!password.empty()) PX_set_parameter(doc, "password", password.c_str());
    bool ok = true;
    if (!blobs.empty() && PX_set_blob_file(doc, (stem + ".MB").c_str()) < 0) ok = false;
    for (size_t i = 0; i < records.size(); ++i) {
        // pxlib stores the memo's field data into the record buffer, so a copy is changed and the
        // caller's record stays as it was.
        std::string copy = records[i];
        for (const PxlibBlob& b : blobs) {
            if (b.record != i) continue;
            int at = 0;
            // The field's offset is the sum of the lengths before it: with lengths 4, 10 and 8,
            // field 2 starts at 14.
            for (int f = 0; f < b.field; ++f) at += fields[static_cast<size_t>(f)].length;
            std::string value = b.value;
            if (PX_put_data_blob(doc, copy.data() + at, fields[static_cast<size_t>(b.field)].length, value.data(),
                                 static_cast<int>(value.size())) < 0)
                ok = false;
        }
        if (PX_put_record(doc, copy.data()) < 0) ok = false;
    }
    PX_close(doc);
    PX_delete(doc);
    if (ok && version9) ok = PatchToVersion9(path);
    if (ok && withIndex) ok = WritePrimaryIndex(stem, password, fanOut);
    return ok;
}

// Appends to `records` without clearing it. A record that cannot be read ends the loop with the
// result still true, so the number of records delivered matters as well.
bool PxlibRecords(const std::string& path, std::vector<std::string>* records) {
    PX_boot();
    pxdoc_t* doc = PX_new2(PxlibIgnoreError, nullptr, nullptr, nullptr);
    if (PX_open_file(doc, path.c_str()) < 0) {
        PX_delete(doc);
        return false;
    }
    std::string buffer(static_cast<size_t>(PX_get_recordsize(doc)), '\0');
    const int n = PX_get_num_records(doc);
    for (int i = 0; i < n; ++i) {
        if (PX_get_record(doc, i, buffer.data()) == nullptr) break;
        records->push_back(buffer);
    }
    PX_close(doc);
    PX_delete(doc);
    return true;
}

bool PxlibBlobValue(const std::string& stem, int record, int offset, int length, std::string* value) {
    PX_boot();
    pxdoc_t* doc = PX_new2(PxlibIgnoreError, nullptr, nullptr, nullptr);
    bool ok = PX_open_file(doc, (stem + ".DB").c_str()) >= 0;
    // pxlib 0.6.8 overruns its stack while listing the blocks of a memo
    // file whose size is a multiple of 4 KB (every complete file); it reads
    // a copy with one more byte, which it only warns about.
    const std::string copy = stem + "-pxlib.MB";
    if (ok) {
        std::FILE* in = std::fopen((stem + ".MB").c_str(), "rb");
        std::FILE* out = std::fopen(copy.c_str(), "wb");
        ok = in && out;
        // `c` is an int so that a 0xFF byte is not taken for EOF.
        for (int c; ok && (c = std::fgetc(in)) != EOF;) std::fputc(c, out);
        // A 4096-byte memo file thus becomes a copy of 4097 bytes.
        if (ok) std::fputc(0, out);
        if (in) std::fclose(in);
        if (out && std::fclose(out) != 0) ok = false;
    }
    if (ok && PX_set_blob_file(doc, copy.c_str()) < 0) ok = false;
    std::string buffer(ok ? static_cast<size_t>(PX_get_recordsize(doc)) : 0, '\0');
    if (ok && PX_get_record(doc, record, buffer.data()) == nullptr) ok = false;
    if (ok) {
        int mod = 0, size = 0;
        char* data = nullptr;
        const int r = PX_get_data_blob(doc, buffer.data() + offset, length, &mod, &size, &data);
        ok = r >= 0;
        // Without data the value becomes an empty string, never a leftover from the caller.
        value->assign(data ? data : "", data ? static_cast<size_t>(size) : 0);
        // The buffer came from pxlib's allocator, so it goes back through the document's own free
        // function, before the document is deleted.
        if (data) doc->free(doc, data);
    }
    PX_close(doc);
    PX_delete(doc);
    // The copy is removed after pxlib has closed it, on failure as well, so the test folder keeps
    // no extra file.
    std::remove(copy.c_str());
    return ok;
}
