/*
 * Turns an error record into a message box and returns the button. ReportError looks up the
 * record's field and table, ErrorMessageForStatus maps the status to a message id, and
 * ShowByPresentation finds the row in kRows that says which style, checks and arguments this id
 * needs. The mapping is a chain in which the first matching rule wins, so the order of its steps
 * matters. Argument texts live in a Context on ReportError's stack for as long as the box is open.
 * Afterwards the engine is asked for its own text, which is shown in a second box.
 */
#include "error_report.h"

#include <algorithm>
#include <cstring>

#include "app_state.h"
#include "document_records.h"
#include "pending_services.h"
#include "message_box.h"
#include "preferences.h"
#include "str_helpers.h"
#include "view_context.h"
#include "platform/win_text.h"
#include "VLMRES_ids.h"

namespace app {

// One link for the whole process; its function and type table may be unset, so the readers below
// test them first.
EngineLink& Engine() {
    static EngineLink link;
    return link;
}

namespace {

// ReportError hands this status straight back without showing anything.
constexpr int kCancelled = -999;
constexpr int kGeneric = IDS_MSG_GENERIC_ERROR;

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// --- status rules ---

struct Range {
    // Both ends belong to the range, and lo is the more negative one: {-7057, -7056} holds two
    // statuses.
    int lo, hi;
};

// Statuses that are their own message.
constexpr Range kOwnMessage[] = {
    {-7057, -7056}, {-7051, -7051}, {-7046, -7045}, {-7026, -7026}, {-7020, -7019}, {-6137, -6132},
    {-6125, -6116}, {-6110, -6103}, {-6101, -6101}, {-6062, -6057}, {-6054, -6052}, {-6050, -6047},
    {-6044, -6044}, {-5516, -5516}, {-5512, -5509}, {-5506, -5506}, {-5500, -5500}, {-5102, -5100},
    {-5015, -5015}, {-5008, -5008}, {-5005, -5005}, {-5002, -5002}, {-3005, -3005}, {-1053, -1051},
    {-1043, -1043}, {-1036, -1036}, {-1021, -1021}, {-1009, -1009}, {-1003, -1001}, {-29, -29},
    {-18, -18},
};

// Statuses whose message the caller supplies.
constexpr Range kCallerMessage[] = {
    {-5009, -5009}, {-5007, -5007}, {-5004, -5003}, {-5001, -5001}, {-4102, -4100}, {-4006, -4006},
    {-4004, -4000}, {-3004, -3000}, {-2011, -2004}, {-2002, -2000}, {-1045, -1044}, {-1042, -1037},
    {-1035, -1026}, {-1024, -1022}, {-1020, -1011}, {-1008, -1008}, {-1006, -1004}, {-903, -903},
    {-26, -19},     {-17, -11},     {-9, -9},       {-7, -7},       {-5, -1},
};

bool InRanges(int v, const Range* begin, const Range* end) {
    return std::any_of(begin, end, [v](const Range& r) { return In(v, r.lo, r.hi); });
}

// A status with one message, whatever message the caller asked for.
struct Fixed {
    int status, message;
};
// Searched before the switch and the range tables, so an entry here hides any later rule for the
// same status. Statuses may share a message: -5504 and -5503 both give 32929.
constexpr Fixed kFixed[] = {
    {-7055, -9853}, {-7054, -9854}, {-7049, -9872}, {-6045, -6},    {-5538, 33309}, {-5514, -9882},
    {-5505, 32939}, {-5504, 32929}, {-5503, 32929}, {-5502, 32937}, {-5501, 32936}, {-5020, -9818},
    {-5019, -9817}, {-5018, -9855}, {-5014, 32869}, {-5013, 32878}, {-5010, -9992}, {-4104, -9856},
    {-1025, -9885}, {-1010, 32952}, {-1007, -1036}, {-1000, IDS_MSG_LOW_MEMORY_2},
};

// Each kind has three consecutive messages and the status picks one of them. Kind 148 with status
// -5016 takes 33214 and adds 1, giving 33215. A kind outside 144 to 152 uses the general group, so
// -5017 gives 33198.
int NameCheckMessage(int status, int kind) {
    // Columns: -5011/-5012, -5016, -5017; kinds 148 and 149 swapped.
    static const int byKind[9] = {33199, 33202, 33205, 33208, 33214, 33211, 33217, 33220, 33223};
    const int column = status == -5016 ? 1 : status == -5017 ? 2 : 0;
    if (kind >= 144 && kind <= 152) return byKind[kind - 144] + column;
    return 33196 + column;
}

// The caller id must lie in 32976 to 32981, because it indexes the table unchecked;
// ErrorMessageForStatus tests that first. Caller 32979 with status -901 reads row 3, column 1,
// which is 32990.
int ConversionMessage(int status, int caller) {
    // Rows by caller 32976..32981; columns -910/-911, -901, -902.
    static const int table[6][3] = {{32753, 32993, 33000}, {32754, 32994, 33001}, {32755, 32995, 33002},
                                    {32750, 32990, 32997}, {32751, 32991, 32998}, {32752, 32992, 32999}};
    const int column = status == -901 ? 1 : status == -902 ? 2 : 0;
    return table[caller - 32976][column];
}

}  // namespace

// Here caller is the message id that the record came with, and 0 means that it named none. An
// unlisted status such as -8000 gives 33020 when the caller asked for 33020, and the generic
// message when the caller is 0.
int ErrorMessageForStatus(const ErrorReportRecord& r, int tableTypeCode, bool haveTable) {
    const int status = r.status, caller = r.messageId;
    if (status == caller) return caller;
    for (const Fixed& f : kFixed)
        if (f.status == status) return f.message;
    switch (status) {
        case -5011: case -5012: case -5016: case -5017: return NameCheckMessage(status, r.kind);
        case -5000:
            switch (caller) {
                case -9890: return -9903;
                case -9897: return -9898;
                case -9975: return -9901;
                case 33120: return -9905;
                case -9995: {
                    bool localLocking = false;
                    // For source types 1 and 7 a stored preference of 0 selects -9894. The default
                    // is 1, so a missing setting leads to -9902, as does a missing table.
                    if (haveTable && (tableTypeCode == 1 || tableTypeCode == 7))
                        localLocking = GetPreference(IDS_PREF_DBASE_LOCKING, 1) == 0;
                    // Type 2 has no such switch; here an empty path setting is what selects -9894.
                    if (haveTable && tableTypeCode == 2) {
                        char path[260] = {};
                        localLocking = PrefGetString(IDS_PREF_PARADOX_NET_PATH, "", path, sizeof path) == 0 && !*path;
                    }
                    return localLocking ? -9894 : -9902;
                }
                default: return 32934;
            }
        case -4005: return -4005;  // refined by the field's type below
        case -2003: return caller == 32967 ? 32965 : caller == 32968 ? 32966 : kGeneric;
        case -900:
            switch (r.subCode) {
                case 4103: return 33106;
                // Zero stands for no message: ReportError tests for the same status and sub-code
                // and skips the box.
                case 4104: return 0;
                case 4106: {
                    // The kind is tested before the text is read, since the argument may hold
                    // something other than a text. The comparison ignores case, so "tty" matches
                    // as well.
                    const bool tty = r.msgArg1.kind == MsgArg::kText && r.msgArg1.text &&
                                     lstrcmpiA(r.msgArg1.text, "TTY") == 0;
                    return tty ? 33108 : 33107;
                }
                case 4107: return 33105;
                default: return 33104;
            }
        case -901: case -902: case -910: case -911:
            // This check keeps the row index of ConversionMessage inside its table; other callers
            // keep their own message.
            return In(caller, 32976, 32981) ? ConversionMessage(status, caller) : caller;
        case -6: return caller == -9995 ? -9895 : -6;
        // Refused at open: the file's format version is one the source
        // does not read (its own message is the one for a create).
        case -5005: return caller == -9995 ? IDS_MSG_FORMAT_VERSION : -5005;
        default: break;
    }
    // A status from this table is its own message, except that the caller id -9890 outranks it.
    if (InRanges(status, std::begin(kOwnMessage), std::end(kOwnMessage))) return caller == -9890 ? caller : status;
    if (InRanges(status, std::begin(kCallerMessage), std::end(kCallerMessage))) return caller;
    // Small positive codes are translated only when the caller named no message: 32 with caller 0
    // gives 32934, but with caller 33020 it stays 33020.
    if (In(status, 1, 298) && caller == 0) {
        switch (status) {
            case 4: return -5002;
            case 32: return 32934;
            case 51: case 53: return 32975;
            default: return 32946;
        }
    }
    return caller == 0 ? kGeneric : caller;
}

// --- presentation rules ---

namespace {

// Where one argument of a message comes from. kEnd must stay the first value: it is 0, so the
// unwritten rest of a row's args ends the list by itself.
enum Src : uint8_t {
    kEnd, kStatus, kTableOrFile, kTableFileOrArg1, kTableNameOrPath, kFieldName, kFieldSizeByType, kArg1, kArg2,
    kArg3, kArg4, kArg5, kSubCode, kKind, kKindText, kKindString, kNumber, kValue, kTypeName, kEntryA, kEntryB,
    kEntryB16, kEntryB15, kTableNameOrArg1, kConst,
};

// What a row needs beyond its arguments: a table or field that must exist, a message id that
// depends on the field or kind, or another way of showing it. kFieldOptional has no check of its
// own; without a field its rows show an empty name.
enum Special : uint8_t {
    kPlain, kNeedsTableName, kNeedsField, kFieldOptional, kFieldVariant, kYesNoVariant, kValidationList,
    kNumberByKind, kBeepFirst,
};

// One rule for the ids lo to hi. The letters in kinds must match args one for one, as "sd" does
// for a name followed by a status.
struct Present {
    // For the two variant rules lo is also the base from which the shown id is computed, so these
    // rows must span exactly three ids.
    int lo, hi;
    UINT style;
    Special special;
    const char* kinds;
    Src args[4];
    // Read by kConst at the argument's own position, not in order of use: {1, 400} fills arguments
    // 0 and 1, and the kind follows as argument 2.
    int constants[4];
};

// One row per presentation rule; `kinds` declares what the message's text
// expects, one letter per argument.
const Present kRows[] = {
    {-9977, -9977, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {-9904, -9902, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {-9898, -9897, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {-9895, -9894, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {-9890, -9890, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {-9856, -9856, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {-6047, -6047, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {-5008, -5008, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {IDS_MSG_FORMAT_VERSION, IDS_MSG_FORMAT_VERSION, 0x10, kPlain, "ssd", {kTableOrFile, kTypeName, kStatus}, {}},
    {-1043, -1043, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {-1003, -1003, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {-6, -6, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {32952, 32952, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {32968, 32968, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {33020, 33020, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {41902, 41904, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {41905, 41905, 0x10, kPlain, "", {}, {}},
    {41906, 41906, 0x10, kPlain, "s", {kTableOrFile}, {}},
    {41907, 41907, 0x10, kPlain, "sd", {kTableOrFile, kStatus}, {}},
    {-9995, -9995, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-9992, -9992, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-9976, -9974, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-9938, -9938, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-9901, -9901, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-9885, -9885, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-9882, -9882, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-9822, -9822, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-6048, -6048, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-5512, -5509, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-3005, -3005, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-1053, -1051, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-1021, -1021, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-1002, -1001, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-29, -29, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-18, -18, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {32934, 32934, 0x10, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-9900, -9899, 0x40, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-9820, -9820, 0x40, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-9816, -9816, 0x30, kPlain, "s", {kTableFileOrArg1}, {}},
    {32963, 32963, 0x40, kPlain, "sd", {kTableFileOrArg1, kStatus}, {}},
    {-9983, -9978, 0x11, kNeedsTableName, "sd", {kTableNameOrPath, kStatus}, {}},
    {-1036, -1036, 0x11, kNeedsTableName, "sd", {kTableNameOrPath, kStatus}, {}},
    {-1009, -1009, 0x11, kNeedsTableName, "sd", {kTableNameOrPath, kStatus}, {}},
    {-6110, -6110, 0x11, kNeedsTableName, "sd", {kTableNameOrPath, kStatus}, {}},
    // -6110 is shown with the text of -6109, so -6109 takes the same form.
    {-6109, -6109, 0x11, kNeedsTableName, "sd", {kTableNameOrPath, kStatus}, {}},
    {-9973, -9973, 0x11, kNeedsField, "s", {kFieldName}, {}},
    {-4005, -4005, 0x11, kNeedsField, "s", {kFieldName}, {}},
    {32979, 32983, 0x11, kNeedsField, "s", {kFieldName}, {}},
    {32985, 32988, 0x11, kNeedsField, "s", {kFieldName}, {}},
    {33014, 33014, 0x11, kNeedsField, "s", {kFieldName}, {}},
    {33016, 33016, 0x11, kNeedsField, "s", {kFieldName}, {}},
    {32976, 32978, 0x11, kFieldVariant, "sd", {kFieldName, kFieldSizeByType}, {}},
    {32750, 32752, 0x134, kNeedsField, "s", {kFieldName}, {}},
    {32990, 32992, 0x134, kNeedsField, "s", {kFieldName}, {}},
    {32753, 32755, 0x134, kYesNoVariant, "sd", {kFieldName, kFieldSizeByType}, {}},
    {32993, 32995, 0x134, kYesNoVariant, "sd", {kFieldName, kFieldSizeByType}, {}},
    {32756, 32756, 0x40, kFieldOptional, "s", {kFieldName}, {}},
    {32996, 32996, 0x40, kFieldOptional, "s", {kFieldName}, {}},
    {32822, 32822, 0x24, kFieldOptional, "sss", {kArg2, kFieldName, kFieldName}, {}},
    {32984, 32984, 0x11, kValidationList, "sss", {kFieldName, kArg4, kArg5}, {}},
    {-7057, -7057, 0x10, kPlain, "sss", {kArg2, kKindText, kKindText}, {}},
    {-6053, -6053, 0x10, kPlain, "sss", {kArg2, kKindText, kKindText}, {}},
    {-7056, -7056, 0x10, kPlain, "sss", {kTableNameOrArg1, kTypeName, kTypeName}, {}},
    {-6052, -6052, 0x10, kPlain, "sss", {kTableNameOrArg1, kTypeName, kTypeName}, {}},
    {-7026, -7026, 0x10, kPlain, "ss", {kTableNameOrArg1, kTypeName}, {}},
    {-6049, -6049, 0x10, kPlain, "ss", {kTableNameOrArg1, kTypeName}, {}},
    {-5005, -5005, 0x10, kPlain, "ss", {kTableNameOrArg1, kTypeName}, {}},
    {-6050, -6050, 0x10, kPlain, "s", {kTypeName}, {}},
    {33369, 33369, 0x10, kPlain, "s", {kTypeName}, {}},
    {-5516, -5516, 0x24, kPlain, "s", {kTypeName}, {}},
    {33368, 33368, 0x24, kPlain, "s", {kTypeName}, {}},
    {32869, 32869, 0x10, kPlain, "ss", {kArg2, kKindText}, {}},
    {32878, 32878, 0x10, kPlain, "s", {kKindText}, {}},
    {33196, 33196, 0x10, kPlain, "sd", {kTypeName, kEntryA}, {}},
    {33199, 33199, 0x10, kPlain, "sd", {kTypeName, kEntryA}, {}},
    {33202, 33202, 0x10, kPlain, "sd", {kTypeName, kEntryA}, {}},
    {33205, 33205, 0x10, kPlain, "sd", {kTypeName, kEntryA}, {}},
    {33208, 33208, 0x10, kPlain, "sd", {kTypeName, kEntryA}, {}},
    {33211, 33211, 0x10, kPlain, "sd", {kTypeName, kEntryA}, {}},
    {33214, 33214, 0x10, kPlain, "sd", {kTypeName, kEntryA}, {}},
    {33220, 33220, 0x10, kPlain, "sd", {kTypeName, kEntryA}, {}},
    {33203, 33203, 0x10, kPlain, "sd", {kTypeName, kEntryB}, {}},
    {33206, 33206, 0x10, kPlain, "sd", {kTypeName, kEntryB}, {}},
    {33209, 33209, 0x10, kPlain, "sd", {kTypeName, kEntryB}, {}},
    {33212, 33212, 0x10, kPlain, "sd", {kTypeName, kEntryB}, {}},
    {33215, 33215, 0x10, kPlain, "sd", {kTypeName, kEntryB}, {}},
    {33221, 33221, 0x10, kPlain, "sd", {kTypeName, kEntryB}, {}},
    {33197, 33197, 0x10, kPlain, "sd", {kTypeName, kEntryB16}, {}},
    {33200, 33200, 0x10, kPlain, "sd", {kTypeName, kEntryB16}, {}},
    {33309, 33309, 0x10, kPlain, "sd", {kTypeName, kEntryB16}, {}},
    {33198, 33198, 0x10, kPlain, "sd", {kTypeName, kEntryB15}, {}},
    {33201, 33201, 0x10, kPlain, "sd", {kTypeName, kEntryB15}, {}},
    {33204, 33204, 0x10, kPlain, "sd", {kTypeName, kEntryB15}, {}},
    {33207, 33207, 0x10, kPlain, "sd", {kTypeName, kEntryB15}, {}},
    {33210, 33210, 0x10, kPlain, "sd", {kTypeName, kEntryB15}, {}},
    {33213, 33213, 0x10, kPlain, "sd", {kTypeName, kEntryB15}, {}},
    {33216, 33216, 0x10, kPlain, "sd", {kTypeName, kEntryB15}, {}},
    {33222, 33222, 0x10, kPlain, "sd", {kTypeName, kEntryB15}, {}},
    {33217, 33217, 0x10, kPlain, "d", {kConst}, {32}},
    {33223, 33223, 0x10, kPlain, "d", {kConst}, {32}},
    {33218, 33218, 0x10, kPlain, "d", {kConst}, {19}},
    {33224, 33224, 0x10, kPlain, "d", {kConst}, {19}},
    {33219, 33219, 0x10, kPlain, "d", {kConst}, {16}},
    {33225, 33225, 0x10, kPlain, "d", {kConst}, {16}},
    {-10000, -10000, 0x10, kPlain, "s", {kArg1}, {}},
    {-9999, -9999, 0x10, kPlain, "", {}, {}},
    {-9998, -9998, 0x10, kPlain, "s", {kArg1}, {}},
    {-5506, -5506, 0x10, kPlain, "s", {kArg1}, {}},
    {32936, 32937, 0x10, kPlain, "s", {kArg1}, {}},
    {32939, 32939, 0x10, kPlain, "s", {kArg1}, {}},
    {32975, 32975, 0x10, kPlain, "s", {kArg1}, {}},
    {33605, 33605, 0x10, kPlain, "s", {kArg1}, {}},
    {33102, 33103, 0x10, kPlain, "s", {kArg1}, {}},
    {-9990, -9990, 0x24, kPlain, "s", {kArg1}, {}},
    {-9987, -9987, 0x24, kPlain, "s", {kArg1}, {}},
    {32918, 32918, 0x24, kPlain, "s", {kArg1}, {}},
    {33061, 33061, 0x24, kPlain, "s", {kArg1}, {}},
    {-9846, -9842, 0x30, kPlain, "s", {kArg1}, {}},
    {-9818, -9817, 0x30, kPlain, "s", {kArg1}, {}},
    {32744, 32746, 0x30, kPlain, "s", {kArg1}, {}},
    {33073, 33074, 0x30, kPlain, "s", {kArg1}, {}},
    {32608, 32608, 0x34, kPlain, "s", {kArg1}, {}},
    {-9854, -9854, 0x10, kPlain, "ss", {kArg1, kArg2}, {}},
    {-5500, -5500, 0x10, kPlain, "ss", {kArg1, kArg2}, {}},
    {-5010, -5010, 0x10, kPlain, "ss", {kArg1, kArg2}, {}},
    {32955, 32955, 0x10, kPlain, "ss", {kArg1, kArg2}, {}},
    {-9853, -9853, 0x10, kPlain, "sss", {kArg1, kArg2, kArg3}, {}},
    {-9835, -9835, 0x10, kPlain, "ss", {kArg2, kArg1}, {}},
    {32929, 32929, 0x30, kPlain, "ssss", {kArg1, kArg2, kArg2, kArg3}, {}},
    {32834, 32835, 0x34, kPlain, "sss", {kArg2, kArg4, kArg2}, {}},
    {32836, 32837, 0x34, kPlain, "sss", {kArg2, kArg5, kArg2}, {}},
    {32838, 32841, 0x34, kPlain, "ssss", {kArg2, kArg4, kArg5, kArg2}, {}},
    {33107, 33108, 0x10, kPlain, "ss", {kArg4, kArg5}, {}},
    {33396, 33396, 0x10, kPlain, "ss", {kArg4, kArg5}, {}},
    {32795, 32795, 0x30, kPlain, "s", {kArg4}, {}},
    {33397, 33397, 0x30, kPlain, "s", {kArg4}, {}},
    {-9994, -9993, 0x10, kPlain, "d", {kSubCode}, {}},
    {33104, 33104, 0x10, kPlain, "d", {kSubCode}, {}},
    {32772, 32772, 0x10, kPlain, "d", {kKind}, {}},
    {33357, 33358, 0x10, kPlain, "s", {kKindString}, {}},
    {33619, 33621, 0x40, kPlain, "d", {kKind}, {}},
    {33170, 33171, 0x40, kPlain, "ddd", {kConst, kConst, kKind}, {1, 400}},
    {32997, 32999, 0x10, kPlain, "d", {kNumber}, {}},
    {33000, 33002, 0x10, kNumberByKind, "d", {kNumber}, {}},
    {32842, 32842, 0x30, kPlain, "d", {kConst}, {50}},
    {32843, 32843, 0x40, kPlain, "d", {kConst}, {50}},
    {-9991, -9991, 0x24, kPlain, "", {}, {}},
    {-9851, -9851, 0x30, kPlain, "", {}, {}},
    {32743, 32743, 0x30, kPlain, "", {}, {}},
    {32799, 32799, 0x30, kPlain, "", {}, {}},
    {32935, 32935, 0x30, kPlain, "", {}, {}},
    {33277, 33277, 0x30, kPlain, "", {}, {}},
    {-9836, -9836, 0x10, kPlain, "", {}, {}},
    {-5102, -5100, 0x15, kPlain, "", {}, {}},
    {32956, 32961, 0x10, kPlain, "", {}, {}},
    {32962, 32962, 0x40, kPlain, "", {}, {}},
    {32964, 32964, 0x10, kPlain, "", {}, {}},
    {33372, 33376, 0x10, kPlain, "", {}, {}},
    {33154, 33155, 0x10, kBeepFirst, "d", {kValue}, {}},
};

// The first matching row wins, so overlapping ranges would depend on their order in the table.
// Null means no row; callers then fall back to kOtherRow.
const Present* RowOf(int id) {
    for (const Present& row : kRows)
        if (In(id, row.lo, row.hi)) return &row;
    return nullptr;
}

// Messages shown by the catch-all rule: style 0x10 and the status.
constexpr Present kOtherRow{0, 0, 0x10, kPlain, "d", {kStatus}, {}};

// Working data for one report. Arguments point into its scratch texts, so it must outlive the call
// that shows the message. Table and field are null when the record names none.
struct Context {
    const ErrorReportRecord* r;
    const TableRecord* table;
    const FieldRecord* field;
    // One text for each argument slot; a row has at most four.
    std::string scratch[4];  // texts built for the arguments
    // Work space for building a full path. TextArg copies the result into scratch, so the buffer
    // can be used again.
    char path[MAX_PATH];
};

// Null when the engine has no type table or the index lies past its end.
const DataSourceTypeRecord* SourceTypeAt(uint32_t index) {
    const EngineLink& e = Engine();
    return e.types && index < e.typeCount ? &e.types[index] : nullptr;
}

const char* TypeName(const Context& c) {
    const DataSourceTypeRecord* t = SourceTypeAt(c.r->typeIndex);
    return t ? t->displayName : "";
}

// The record's number selects the capability entry. An unknown type or a number of 8 or more gives
// 0 instead of reading past the entries.
uint32_t EntryValue(const Context& c, bool a) {
    const DataSourceTypeRecord* t = SourceTypeAt(c.r->typeIndex);
    if (!t || c.r->number >= 8) return 0;
    const TypeCapability& cap = t->capabilities[c.r->number];
    return a ? cap.defineLimit : cap.maxLength;
}

// The limit a refused typed value went past, as the user counts it: the
// integer digits of a number field (its width; the storage size is the
// double's), the characters of a text field (the storage size counts the
// ending zero). Fields without a width fall back to the storage size.
uint32_t TypedLimit(const FieldRecord& f) {
    const uint32_t type = f.dataType & 0xFFFF;
    // A width above 0xFFFF counts as no width, just like 0.
    const bool hasWidth = f.width != 0 && f.width <= 0xFFFF;
    if (type == 0) return hasWidth ? f.width : f.storageSize;
    // The ending zero is taken off only when there is a size: 21 gives 20 characters, while 0
    // stays 0 instead of wrapping round to a huge unsigned number.
    if (type == 1) return hasWidth ? f.width : f.storageSize > 0 ? f.storageSize - 1u : 0u;
    return 0;
}

// The argument points at the slot's text, so the slot must not be filled again before the message
// is shown. Null text becomes an empty one.
MsgArg TextArg(Context& c, int slot, const char* text) {
    c.scratch[slot] = text ? text : "";
    return MsgArg::Text(c.scratch[slot].c_str());
}

// The table's display name, else the full path of msgArg1; false when
// neither exists.
bool TableOrFile(Context& c, int slot, MsgArg* out) {
    if (c.table && c.table->displayName[0]) {
        *out = TextArg(c, slot, c.table->displayName);
        return true;
    }
    if (c.r->msgArg1.kind == MsgArg::kText && c.r->msgArg1.text && *c.r->msgArg1.text) {
        // Copied first because UtilFullPathName rewrites its buffer, and the record's text has to
        // stay as it is.
        StrCopyN(c.path, c.r->msgArg1.text, sizeof c.path);
        UtilFullPathName(c.path);
        *out = TextArg(c, slot, c.path);
        return true;
    }
    return false;
}

}  // namespace

// An id without a row answers "d", because the fallback row passes the status as its one number.
const char* DeclaredArgumentKinds(int messageId) {
    const Present* row = RowOf(messageId);
    return row ? row->kinds : kOtherRow.kinds;
}

// Gathers the ids from the three tables and adds those that appear only in code. Duplicates are
// expected while collecting and are removed at the end.
std::vector<int> ReportedMessageIds() {
    std::vector<int> ids;
    for (const Present& row : kRows)
        for (int id = row.lo; id <= row.hi; ++id) ids.push_back(id);
    for (const Range& r : kOwnMessage)
        for (int id = r.lo; id <= r.hi; ++id) ids.push_back(id);
    for (const Fixed& f : kFixed)
        if (f.message != IDS_MSG_LOW_MEMORY_2) ids.push_back(f.message);
    // Ids returned by the switch, such as 32946 and 33105, appear in no table, so they have to be
    // listed by hand.
    for (int id : {-9905, -9872, -9855, -9895, 32965, 32966, kGeneric, 32946, 33105, 33106}) ids.push_back(id);
    // The whole span that NameCheckMessage can give, from 33196 to 33223 + 2.
    for (int id = 33196; id <= 33225; ++id) ids.push_back(id);
    // This range and the next cover the ids in ConversionMessage's table.
    for (int id = 32750; id <= 32755; ++id) ids.push_back(id);
    for (int id = 32990; id <= 33002; ++id) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    // std::unique removes only neighbouring duplicates, so the sort has to come first.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

namespace {

// Shows the message by its presentation row; the button, or 0 when the
// row's field or table is missing.
int ShowByPresentation(Context& c, int id) {
    const ErrorReportRecord& r = *c.r;
    const struct Present* row = RowOf(id);
    // An id without a row is still shown, with the status as its only argument.
    if (!row) row = &kOtherRow;
    UINT style = row->style;
    switch (row->special) {
        case kNeedsTableName:
            // The kTableNameOrPath source below reads the table without a test of its own, so rows
            // that use it must carry kNeedsTableName.
            if (!c.table) return 0;
            if (!c.table->displayName[0]) style = 0x10;
            // The id changes but the row does not, so both ids have to use the same argument form.
            if (id == -6110) id = -6109;
            break;
        case kNeedsField:
        case kFieldVariant:
        case kYesNoVariant:
        case kValidationList:
            // Likewise, kFieldSizeByType reads the field untested and relies on this check.
            if (!c.field) return 0;
            if (row->style == 0x11 && r.status == -903) style = 0x10;
            break;
        default: break;
    }
    // The bounds come from the caller (the rule lives with the document).
    if (row->special == kValidationList && (r.msgArg4.kind == MsgArg::kNone || r.msgArg5.kind == MsgArg::kNone))
        return 0;
    // The field's type chooses among the row's three ids and replaces the id passed in. In the row
    // from 32976 to 32978, type 0 gives 32978, type 1 gives 32977 and other types give 32976.
    if (row->special == kFieldVariant || row->special == kYesNoVariant) {
        const uint32_t type = c.field->dataType & 0xFFFF;
        const int base = row->lo;
        id = type == 0 ? base + 2 : type == 1 ? base + 1 : base;
    }
    // Kind 0 keeps the id that was passed in; kind 1 gives 33001 and any other kind 33000.
    if (row->special == kNumberByKind) id = r.kind == 0 ? id : r.kind == 1 ? 33001 : 33000;

    MsgArgs args;
    // Stops at kEnd or after four sources. The index i serves as argument position, scratch slot
    // and constant index at once.
    for (int i = 0; i < 4 && row->args[i] != kEnd; ++i) {
        MsgArg a;
        switch (row->args[i]) {
            case kStatus: a = MsgArg::Number(r.status); break;
            case kTableOrFile:
                if (!TableOrFile(c, i, &a)) {
                    // With neither a table name nor a file name the row's text cannot be filled,
                    // so the generic message with the status replaces it.
                    const int button = ShowMessageId(kGeneric, 0x10, {MsgArg::Number(r.status)});
                    return button;
                }
                break;
            case kTableFileOrArg1:
                // The table's file name comes first, then the caller's first argument unchanged.
                // With neither, nothing is shown and the result is 0.
                if (c.table) a = TextArg(c, i, c.table->fileName);
                else if (r.msgArg1.kind != MsgArg::kNone) a = r.msgArg1;
                else return 0;
                break;
            case kTableNameOrPath:
                if (c.table->displayName[0]) {
                    a = TextArg(c, i, c.table->displayName);
                } else {
                    // A table without a display name is named by the full path of its file.
                    StrCopyN(c.path, c.table->fileName, sizeof c.path);
                    UtilFullPathName(c.path);
                    a = TextArg(c, i, c.path);
                }
                break;
            case kFieldName: a = TextArg(c, i, c.field ? c.field->name : ""); break;
            case kFieldSizeByType: a = MsgArg::Number(TypedLimit(*c.field)); break;
            case kArg1: a = r.msgArg1; break;
            case kArg2: a = r.msgArg2; break;
            case kArg3: a = r.msgArg3; break;
            case kArg4: a = r.msgArg4; break;
            case kArg5: a = r.msgArg5; break;
            case kSubCode: a = MsgArg::Number(r.subCode); break;
            case kKind: a = MsgArg::Number(r.kind); break;
            case kKindText: {
                char text[80] = {};
                // Kinds 150 and 152 are themselves the ids of strings to load; any other kind is
                // described by the name of the data source type.
                if (r.kind == 150 || r.kind == 152) UtilLoadString(r.kind, text, sizeof text);
                a = TextArg(c, i, r.kind == 150 || r.kind == 152 ? text : TypeName(c));
                break;
            }
            case kKindString: {
                char text[260] = {};
                UtilLoadString(r.kind, text, sizeof text);
                a = TextArg(c, i, text);
                break;
            }
            case kNumber: a = MsgArg::Number(r.number); break;
            case kValue: a = MsgArg::Number(r.value); break;
            case kTypeName: a = TextArg(c, i, TypeName(c)); break;
            case kEntryA: a = MsgArg::Number(EntryValue(c, true)); break;
            case kEntryB: a = MsgArg::Number(EntryValue(c, false)); break;
            // The type's own limit, but at most 16: a limit of 64 is shown as 16 and one of 10 as
            // 10. The next source does the same with 15.
            case kEntryB16: a = MsgArg::Number(std::min<uint32_t>(EntryValue(c, false), 16)); break;
            case kEntryB15: a = MsgArg::Number(std::min<uint32_t>(EntryValue(c, false), 15)); break;
            case kTableNameOrArg1:
                // Without a table the caller's first argument is passed on as it stands.
                a = c.table ? TextArg(c, i, c.table->displayName) : r.msgArg1;
                break;
            case kConst: a = MsgArg::Number(row->constants[i]); break;
            case kEnd: break;
        }
        args.push_back(a);
    }
    // These rows go through another call that needs an owner window, so the main window steps in
    // when there is none.
    if (row->special == kBeepFirst) {
        HWND owner = AppGetOwnerWindow();
        return BeepThenShowMessage(owner ? owner : App().mainWindow, id, 0x10, args);
    }
    return ShowMessageId(id, style, args);
}

// Adds the engine's own text in a second box. Nothing appears when the engine link has no property
// function, the query returns nonzero or the title cannot be loaded.
void ShowDriverText(const Context& c) {
    const EngineLink& e = Engine();
    if (!e.getPKProperty) return;
    // The table's source type takes precedence over the one in the record.
    const uint32_t index = c.table ? c.table->typeIndex : c.r->typeIndex;
    std::vector<char> buffer(4096, '\0');
    if (e.getPKProperty(static_cast<int>(index), 27, 0, reinterpret_cast<SlotWord>(buffer.data())) != 0) return;
    // Ends the text even if the engine filled the whole buffer.
    buffer.back() = '\0';
    char title[80];
    if (UtilLoadString(IDS_PRODUCT_TITLE, title, sizeof title) == 0) return;
    DlgMessageBoxEx(AppGetOwnerWindow(), buffer.data(), title, MB_ICONASTERISK, 0, nullptr, nullptr, false);
}

}  // namespace

// Changes the record as well: when status and message id differ, messageId afterwards holds the id
// that was chosen. A null record gives 0.
int ReportError(ErrorReportRecord* record) {
    if (!record) return 0;
    if (record->status == kCancelled) return kCancelled;
    // The wait cursor is switched off while boxes are open. The early returns stand above this
    // line, so each path that changes the level also restores it.
    const unsigned savedLevel = WaitCursorSetLevel(0);
    Context c{record, nullptr, nullptr, {}, {}};
    // An id of 0 means that the record names no field; the same holds for the table below.
    if (record->fieldId) c.field = FldGetById(record->document, record->fieldId);
    if (record->tableId) c.table = DocGetTable(record->document, record->tableId);
    // Equal values mean that the caller has already settled the message, so no mapping is done.
    if (record->status != record->messageId) {
        const int typeCode = c.table ? static_cast<int>(c.table->dataSourceType) : 0;
        int id = ErrorMessageForStatus(*record, typeCode, c.table != nullptr);
        // Replaces the mapped id once the field is known: a field of type 4 keeps -4005. Any other
        // type gives -9973, and so does a missing field, for which ShowByPresentation then shows
        // no box.
        if (record->status == -4005) id = c.field && (c.field->dataType & 0xFFFF) == 4 ? -4005 : -9973;
        record->messageId = id;
    }
    int button;
    if (record->status == -900 && record->subCode == 4104) {
        // No box appears for this pair; the caller gets 1, as if a button had been pressed.
        button = 1;
    } else {
        button = ShowByPresentation(c, record->messageId);
        // Runs after the main message, even when that one returned 0 without showing a box.
        ShowDriverText(c);
    }
    WaitCursorSetLevel(savedLevel);
    return button;
}

}  // namespace app
