// Bytes in, a whole document load over them: the first byte chooses a
// compound file (even) or a flat file of records (odd), the rest is the
// file. Any input gives a document or a failure with its message, never a
// crash, a hang or a read past a buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "document_io.h"
#include "platform/vlmrans1.h"
#include "platform/win_files.h"
#include "schema.h"

namespace {

uint32_t FuzzDefaultPreference(int, uint32_t value) { return value; }
void Quiet(int, DocumentRecord*, const char*, int) {}
bool DeclineConversion(int, const char*) { return false; }

std::string ScratchPath() {
    return "/tmp/document_fuzz_" + std::to_string(getpid()) + ".vlm";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    schema::SetPreferenceReader(&FuzzDefaultPreference);
    docio::DocIoHooks hooks;
    hooks.showMessage = Quiet;
    hooks.askConvert = DeclineConversion;
    docio::DocSetIoHooks(&hooks);
    const std::string path = ScratchPath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
    const bool compound = (data[0] & 1) == 0;
    bool opened = false;
    if (compound) {
        opened = SUCCEEDED(AnsStgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                             &request.root));
    } else {
        request.flatFile = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        opened = request.flatFile != INVALID_HANDLE_VALUE;
    }
    if (opened) {
        DocumentRecord* doc = nullptr;
        if (docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &doc, nullptr))
            docio::DocDiscard(doc);
    }
    std::remove(path.c_str());
    docio::DocSetIoHooks(nullptr);
    schema::SetPreferenceReader(nullptr);
    return 0;
}
