// Filling the information pane of an Explorer-style dialog when its
// selection changes.
#include "file_dialog_info_show.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "file_dialog_hook.h"
#include "file_dialog_info.h"
#include "info_text.h"
#include "message_box.h"
#include "mirror_folders.h"
#include "mirror_names.h"
#include "mirror_open.h"
#include "name_rules.h"
#include "platform/win_commdlg.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace files {
namespace {

// Chooses what the pane says about the dialog's present selection and puts it there.
// FileDlgInfoShow reads the selected type and path from the frame dialog, then takes one of three
// ways: anything but a regular file gets a hint from HintText, a data-source type with nonzero
// kindFlags goes to ShowServerTable, and the rest is formatted by FileText. A server table's
// description is written to the pane by the callback DescriptionArrived; on the other two ways
// FileDlgInfoShow writes the text itself.
constexpr int kPaneTypeCombo = 1136;
constexpr int kPkBaseFolderHint = 12;
constexpr uint32_t kCodeGroupwareMail = 17;

std::string PaneTrimmed(const char* text) {
    std::string out = text ? text : "";
    // For null or a text of spaces only, find_last_not_of gives npos and the result is empty.
    const size_t end = out.find_last_not_of(' ');
    out.resize(end == std::string::npos ? 0 : end + 1);
    return out;
}

FileInfoFacts FactsOf(const struct stat& info) {
    FileInfoFacts facts;
    facts.statusRead = true;
    char date[128] = {}, time[128] = {};
    int error = 0;
    datetoa(static_cast<uint32_t>(FileTimeToDayNumber(info.st_mtime)), sizeof date, date, &error, 0);
    timetoa(static_cast<uint32_t>(FileTimeToTimeOfDay(info.st_mtime)), sizeof time, 3, time, &error);
    facts.date = PaneTrimmed(date);
    facts.time = PaneTrimmed(time);
    facts.size = static_cast<long>(info.st_size);
    return facts;
}

std::string CommonDialogText(HWND frame, UINT message) {
    char text[4 * MAX_PATH] = {};
    // These messages return the size needed including the closing null, or a negative value on
    // failure. A path that does not fit the buffer gives an empty string rather than a cut one,
    // and FileDlgInfoShow then treats it as no file.
    const LRESULT needed = SendMessageA(frame, message, sizeof text, reinterpret_cast<LPARAM>(text));
    return needed > 0 && static_cast<size_t>(needed) <= sizeof text ? std::string(text) : std::string();
}

const FileDlgTypeEntry* SelectedEntry(const FileDlgRecord& record, HWND frame) {
    HWND types = FileDlgFindControl(frame, kPaneTypeCombo);
    // A missing box and a box without a selection both end up as a negative position. Positions
    // index typeList directly, so box and list must keep the same order; the returned pointer is
    // good only until that vector changes.
    const LRESULT at = types ? SendMessageA(types, CB_GETCURSEL, 0, 0) : -1;
    if (at < 0 || static_cast<size_t>(at) >= record.typeList.size()) return nullptr;
    return &record.typeList[static_cast<size_t>(at)];
}

// Travels through the driver as a bare address and lives on ShowServerTable's stack, so it must
// not be used after that function returns.
struct DescriptionContext {
    HWND pane;
    std::string typeFolder;
};

// The driver's description of a server table.
int DescriptionArrived(const char* text, SlotWord context) {
    const auto* described = reinterpret_cast<const DescriptionContext*>(context);
    if (!described) return 1;
    const std::string shown = FileDlgInfoDescription(text, app::UtilLoadText(kInfoNoDescription), described->typeFolder);
    SetWindowTextA(described->pane, shown.c_str());
    return 0;
}

void ShowServerTable(HWND pane, int typeIndex, const std::string& path) {
    const MirrorEntry* entry = MirrorFindConnection(path);
    // Without an open connection there is nobody to ask, and the pane keeps its former text.
    if (!entry || !entry->connection || !entry->connection->handle) return;
    std::string source;
    // The last part of the path stands in for the source name; without a separator npos + 1 is 0
    // and the whole path is taken.
    if (!MirrorShownSource(path, nullptr, &source)) source = path.substr(path.find_last_of("\\/") + 1);
    DescriptionContext context{pane, MirrorTypeText(typeIndex)};
    // Until the driver answers the pane says it has no description.
    DescriptionArrived("", reinterpret_cast<SlotWord>(&context));
    XGetCategoryInfo(typeIndex, kInfoKindDescription, entry->connection->handle, 0, reinterpret_cast<SlotWord>(source.c_str()),
                     reinterpret_cast<SlotWord>(&DescriptionArrived), reinterpret_cast<SlotWord>(&context));
}

std::string FileText(const FileDlgRecord& record, const FileDlgTypeEntry* entry, const std::string& path, bool* show) {
    struct stat info {};
    // The file is looked up again here, so this can fail although FileDlgInfoShow has just found
    // it; the branches below allow for missing facts.
    const bool read = stat(path.c_str(), &info) == 0;
    const FileInfoFacts facts = read ? FactsOf(info) : FileInfoFacts{};
    const std::string unit = app::UtilLoadText(kInfoSizeUnit);
    *show = true;
    if (entry && entry->kind == kTypeFileEntry && (record.flags & kDlgDocumentTypesFirst)) {
        char* text = startdlg::FileReadInfoText(path.c_str());
        const std::string infoText = text ? text : "";
        // infoText holds its own copy by now, so the buffer can be released before the text is
        // formatted.
        startdlg::FileFreeInfoText(text);
        return FileDlgInfoDocumentText(infoText, facts, unit);
    }
    const bool plainType = entry && entry->kind == kTypeDataSource;
    // If the file could not be read, show turns false and the pane keeps its former text instead
    // of going blank.
    if (plainType || (entry && entry->kind == kTypeByExtension)) {
        *show = read;
        return FileDlgInfoFileText(facts, &unit);
    }
    return read ? FileDlgInfoFileText(facts, nullptr) : app::UtilLoadText(kInfoNothing);
}

std::string HintText(const FileDlgRecord& record, const FileDlgTypeEntry* entry, const std::string& folder) {
    const int typeIndex = entry && entry->kind == kTypeDataSource ? entry->value : -1;
    const DataSourceTypeRecord* type = MirrorTypeRecord(typeIndex);
    int hint = FileDlgInfoBaseHint(type, record.flags);
    if (MirrorIsFolder(folder)) {
        const int level = static_cast<int>(MirrorGetProp(folder, kMirrorLevel));
        if (const int byLevel = FileDlgInfoHintId(typeIndex, level, folder, record.flags)) hint = byLevel;
    }
    std::string base;
    // Tested last, so the base folder's own text replaces either hint. MirrorBaseFolder has to
    // come before the comparison, which reads the path it fills in.
    if (type && MirrorBaseFolder(&base) && base == folder && type->typeCode != kCodeGroupwareMail &&
        MirrorTypeProperty(typeIndex, kPkBaseFolderHint) != 0) {
        const std::string name = MirrorTypeText(typeIndex);
        std::string text = app::UtilLoadText(kInfoBaseFolder), out;
        for (size_t at = 0; at < text.size(); ++at) {
            if (text.compare(at, 2, "%s") == 0) {
                out += name;
                ++at;
            } else {
                out += text[at];
            }
        }
        return out;
    }
    return app::UtilLoadText(hint);
}

}  // namespace

void FileDlgInfoShow(FileDlgRecord& record, HWND child) {
    HWND pane = child ? GetDlgItem(child, kInfoPane) : nullptr;
    HWND frame = child ? GetParent(child) : nullptr;
    if (!pane || !frame) return;
    const FileDlgTypeEntry* entry = SelectedEntry(record, frame);
    const std::string path = CommonDialogText(frame, CDM_GETFILEPATH);
    struct stat info {};
    // stat succeeds for a directory too, so S_ISREG is needed to send folders to the hint.
    const bool isFile = !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (!isFile) {
        SetWindowTextA(pane, HintText(record, entry, CommonDialogText(frame, CDM_GETFOLDERPATH)).c_str());
        return;
    }
    if (entry && entry->kind == kTypeDataSource) {
        const DataSourceTypeRecord* type = MirrorTypeRecord(entry->value);
        if (type && type->kindFlags != 0) {
            ShowServerTable(pane, entry->value, path);
            return;
        }
    }
    bool show = false;
    const std::string text = FileText(record, entry, path, &show);
    if (show) SetWindowTextA(pane, text.c_str());
}

}  // namespace files
