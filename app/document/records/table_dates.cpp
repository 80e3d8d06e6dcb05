// The question a load asks about the age of the data of the tables the
// document keeps itself.
#include <sys/stat.h>

#include "message_box.h"
#include "normtable.h"

namespace docrecords {

bool NormTableFileLastWrite(const char* path, int64_t* seconds, void*) {
    struct stat info {};
    if (!path || stat(path, &info) != 0) return false;
    *seconds = static_cast<int64_t>(info.st_mtime);
    return true;
}

int DocAskTableDates(DocumentRecord* doc, FileTimeReader lastWrite, void* user) {
    const std::string date = NormTableOldestDate(doc, lastWrite, user);
    if (date.empty()) return 1;
    const int answer = app::ShowThreeButtonMessage(kMsgTableDates, kButtonTableDatesFirst, kButtonTableDatesFirst + 1,
                                                   kButtonTableDatesFirst + 2, {date.c_str()});
    if (answer != 1) return 1;
    // The first answer starts the tables' data afresh.
    for (uint16_t i = 0; i < doc->tableCount; ++i)
        if (TblIsNormTable(doc->tables[i])) doc->tables[i]->recordCount = 0;
    return 1;
}

}  // namespace docrecords
