/*
 * Builds a file type list from the requested program lists followed by the data-source types, runs
 * the picker, and reports the path with the type chosen. The position of an entry in the list is
 * what links it to its type, so the program entries are counted while the list is built.
 */
#include "file_locate.h"

#include <filesystem>
#include <vector>

#include "dialog_runners.h"
#include "file_dialog_record.h"
#include "file_pickers.h"
#include "file_type_list.h"
#include "message_box.h"
#include "open_dialog.h"
#include "VLMRES_ids.h"

namespace rows {

namespace {

// Documents and every table type; a name is taken with whatever extension
// it has.
constexpr uint32_t kLocatePickerFlags = files::kDlgAllTypesFirst | files::kDlgAcceptAnyExtension;
constexpr int kTemplateGeneralPicker = files::kTemplateGeneralPicker;

std::string Loaded(int id) {
    char text[256] = {};
    return app::UtilLoadString(id, text, sizeof text) > 0 ? std::string(text) : std::string();
}

int TitleFor(uint32_t flags) {
    // The first matching flag wins: with 0x8 and 0x1 both set, the document title is used.
    if (flags & kLocateDocuments) return IDS_LOCATE_DOCUMENT_TITLE;
    if (flags & kLocateReports) return IDS_LOCATE_REPORT_TITLE;
    if (flags & kLocateOther) return IDS_OPEN_TITLE;
    return 0;
}

}  // namespace

int FileLocateDialog(const LocateRequest& request, LocateChoice* choice) {
    if (!choice) return 0;
    std::string filter;
    int programEntries = 0;
    const struct {
        uint32_t flag;
        int label, extensions;
    } lists[] = {{kLocateDocuments, IDS_OPEN_DOCUMENT_TYPES, IDS_DOCUMENT_EXTENSIONS},
                 {kLocateReports, IDS_LOCATE_REPORT_TYPES, IDS_LOCATE_REPORT_EXTENSIONS},
                 {kLocateOther, IDS_LOCATE_OTHER_TYPES, IDS_LOCATE_OTHER_EXTENSIONS}};
    for (const auto& list : lists) {
        if (!(request.flags & list.flag)) continue;
        const std::string entry = docopen::FilterEntry(Loaded(list.label), Loaded(list.extensions));
        // A skipped entry must not be counted, or every data-source index below would be off by
        // one.
        if (entry.empty()) continue;
        filter += entry;
        ++programEntries;
    }
    std::vector<int> typeOfEntry;
    filter += docopen::DataSourceFilter(&typeOfEntry);
    // The filter format ends with an extra zero after the last entry. With no entries this is the
    // only character, which is why a size of 1 is passed as no filter.
    filter += '\0';

    std::string title;
    if (const int titleId = TitleFor(request.flags)) {
        title = Loaded(titleId);
        if (title.empty()) {
            app::FatalMessageBox(3);
            return 0;
        }
    }
    std::error_code ignored;
    const std::string folder =
        request.startFolder ? std::string(request.startFolder) : std::filesystem::current_path(ignored).string();
    char file[MAX_PATH + 1] = {};
    for (;;) {
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = request.owner;
        ofn.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
        ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        if (docopen::RunFilePicker(ofn, kTemplateGeneralPicker, kLocatePickerFlags, false)) {
            choice->path = file;
            // nFilterIndex starts at 1 and the program entries come first. With two of them,
            // choice 2 gives -1, a program file, and choice 3 gives 0, the first data-source type.
            const int entry = static_cast<int>(ofn.nFilterIndex) - 1 - programEntries;
            choice->typeIndex = entry >= 0 && entry < static_cast<int>(typeOfEntry.size()) ? typeOfEntry[entry] : -1;
            return 1;
        }
        // A cancelled dialog leaves no error code, so it returns here as well.
        if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return 0;
        file[0] = '\0';  // an invalid name: asked again
    }
}

}  // namespace rows
