/*
 * Loads the start of a compound file's INFO stream into one terminated block and picks single
 * fields out of it. FileReadInfoText rewrites the separators to CR LF, which InfoTextField then
 * searches for, so a text with bare line feeds has no fields. DescribedFileField runs both steps
 * and frees the block.
 */
#include "info_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/storage.h"
#include "platform/vlmrans1.h"

namespace startdlg {

namespace {

constexpr char kInfoStream[] = "INFO";

// Bytes read from the stream, at most the limit; -1 when a read fails.
long ReadStream(IStream* stream, char* into, size_t limit) {
    size_t have = 0;
    while (have < limit) {
        ULONG got = 0;
        if (FAILED(stream->Read(into + have, static_cast<ULONG>(limit - have), &got))) return -1;
        // A read may deliver less than was asked for, so just a count of 0 ends the stream.
        if (got == 0) break;
        have += got;
    }
    return static_cast<long>(have);
}

// LF LF becomes CR LF, in place; the new length.
size_t PairLineFeeds(char* text, size_t length) {
    for (size_t i = 0; i + 1 < length; ++i) {
        if (text[i] == '\n' && text[i + 1] == '\n') {
            text[i] = '\r';
            // Skips the second line feed so that pairs do not overlap: three in a row become CR LF
            // LF. Two characters replace two, hence the unchanged length.
            ++i;
        }
    }
    return length;
}

}  // namespace

char* FileReadInfoText(const char* path) {
    if (!path || !*path) return nullptr;
    IStorage* root = nullptr;
    if (FAILED(AnsStgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root)) || !root)
        return nullptr;
    char* text = nullptr;
    IStream* stream = nullptr;
    // Compound files open a stream for exclusive use only, whatever sharing the root has.
    if (SUCCEEDED(root->OpenStream(kInfoStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)) && stream) {
        text = static_cast<char*>(std::malloc(kInfoTextLimit + 1));
        // A failed allocation takes the same path as a failed read; freeing null does nothing. An
        // empty stream gives an empty text, not null.
        const long length = text ? ReadStream(stream, text, kInfoTextLimit) : -1;
        if (length < 0) {
            std::free(text);
            text = nullptr;
        } else {
            text[PairLineFeeds(text, static_cast<size_t>(length))] = '\0';
        }
        stream->Release();
    }
    root->Release();
    return text;
}

void FileFreeInfoText(char* text) { std::free(text); }

std::string InfoTextField(const char* text, int index, size_t limit) {
    if (!text || index < 1) return {};
    const char* at = text;
    for (int field = 1;; ++field) {
        const char* end = std::strstr(at, "\r\n");
        // A field cut off by the 4096-byte limit has lost its CR LF and so counts as missing. In
        // "Ann CR LF CR LF Figures CR LF" field 2 is empty, field 3 is "Figures" and field 4 does
        // not exist.
        if (!end) return {};
        if (field == index) return std::string(at, std::min(static_cast<size_t>(end - at), limit));
        at = end + 2;
    }
}

std::string DescribedFileField(const char* path, int index, size_t limit) {
    char* text = FileReadInfoText(path);
    // A null text needs no test: the field comes out empty and the free does nothing.
    std::string field = InfoTextField(text, index, limit);
    FileFreeInfoText(text);
    return field;
}

}  // namespace startdlg
