// The one place where the program turns a failure into words: the caller
// fills an ErrorReportRecord (zeroed first) and ReportError picks the
// message, its style and its arguments, shows it, and then shows the
// driver's own explanation when it has one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "msg_args.h"

struct DocumentRecord;

namespace app {

struct ErrorReportRecord {
    uint32_t subCode = 0;
    int32_t status = 0;
    int32_t messageId = 0;        // in: the caller's id (0: from the status); out: the chosen id
    DocumentRecord* document = nullptr;
    uint32_t fieldId = 0;
    uint16_t tableId = 0;
    MsgArg msgArg1;               // also the file name when no table is named
    MsgArg msgArg2;
    MsgArg msgArg3;
    uint32_t typeIndex = 0;
    uint16_t kind = 0;
    uint16_t number = 0;
    MsgArg msgArg4;
    MsgArg msgArg5;
    uint32_t value = 0;
};

// The button pressed; -999 for status -999; 1 for a print-dialog failure
// that shows nothing; 0 when the message names a field or table that is
// missing and so shows nothing.
int ReportError(ErrorReportRecord* record);

// The message the status rules pick for (status, caller's id, kind, ...).
int ErrorMessageForStatus(const ErrorReportRecord& r, int tableTypeCode, bool haveTable);

// The argument kinds each message expects ('s' text, 'd' number), one
// letter per argument; null for a message ReportError does not know.
const char* DeclaredArgumentKinds(int messageId);
// Every message id ReportError can show.
std::vector<int> ReportedMessageIds();

// The query engine as ReportError uses it: the data-source type table and
// the property query of a type. Filled when the engine has started.
struct EngineLink {
    const DataSourceTypeRecord* types = nullptr;
    uint32_t typeCount = 0;
    int (*getPKProperty)(int typeIndex, SlotWord property, SlotWord a2, SlotWord buffer) = nullptr;
};
EngineLink& Engine();

}  // namespace app
