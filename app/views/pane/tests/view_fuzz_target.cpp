// Bytes in, the VIEW, page, part, object and FONT readers over them: the
// first byte chooses the file format the records are read as, the rest are
// records following a flat file's VERSION and DOCINFO. Any input gives
// layouts or a status, never a crash, a hang or a read past a record.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app_state.h"
#include "doc_file.h"
#include "docinfo.h"
#include "document_io.h"
#include "fields/field_objects.h"
#include "layout/layouts.h"
#include "pane/fonts.h"
#include "pane/view_section.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_files.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "schema.h"
#include "shapes/install.h"
#include "view_context.h"
#include "view_list.h"

namespace {

constexpr uint32_t kVersions[] = {0x80000005, 0x80000010, 0x8000001B, 0x80000023, 0x80000028, 0x80000030,
                                  0x80000049, 0x8000004C, 0x80000100, 0x80000105, 0x80000124, 0x8000012E};

uint32_t FuzzDefaultPreference(int, uint32_t value) { return value; }
void Quiet(int, DocumentRecord*, const char*, int) {}
bool Convert(int, const char*) { return true; }

void Prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!app::App().resources) {
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        app::App().resources = platform::testing::LoadBuildTreeBundle();
    }
    views::FontBuildFaceTable();
    views::InstallFieldObjects();
    // The drawn objects read their own records (texts, buttons, check boxes).
    views::InstallShapeObjects();
}

}  // namespace

// Layouts the loads of this process read (the smoke test checks that good
// records are read).
uint32_t viewFuzzLayoutsRead = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Prepare();
    const uint32_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
    schema::SetPreferenceReader(&FuzzDefaultPreference);
    docio::DocIoHooks hooks;
    hooks.showMessage = Quiet;
    hooks.askConvert = Convert;
    docio::DocSetIoHooks(&hooks);
    DocSetRecordReporter([](int, uint32_t) {});
    views::InstallViewSectionOwners();
    const std::string path = "/tmp/view_fuzz_" + std::to_string(getpid()) + ".vlm";
    DocResetContext();
    DocContext().flatFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DocContext().fileVersion = version;
    DocBeginRecord(4, docfile::kRecVersion);
    DocWriteU32(version);
    docrecords::DocInfo info{};
    std::snprintf(info.path, sizeof info.path, "%s", path.c_str());
    docrecords::DocInfoWrite(info);
    DocCheckRecordComplete();
    DWORD written = 0;
    WriteFile(DocContext().flatFile, data + 1, static_cast<DWORD>(size - 1), &written, nullptr);
    CloseHandle(DocContext().flatFile);
    DocContext().flatFile = nullptr;
    DocResetContext();

    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
    request.flatFile = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DocumentRecord* doc = nullptr;
    const bool opened = request.flatFile != INVALID_HANDLE_VALUE;
    if (opened &&
        docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly | docio::kOpenConvertQuietly, nullptr, nullptr, &doc,
                            nullptr)) {
        viewFuzzLayoutsRead += views::DocLayoutCount(doc);
        docio::DocDiscard(doc);
    }
    std::remove(path.c_str());
    app::CurrentView() = app::CurrentViewContext{};
    DocResetContext();
    views::UninstallViewSectionOwners();
    DocSetRecordReporter(nullptr);
    docio::DocSetIoHooks(nullptr);
    schema::SetPreferenceReader(nullptr);
    return 0;
}
