// The member, method and constant tables of Connection, Query and ResultSet.
#include "class_tables.h"

#include <cstddef>

#include "error_codes.h"

namespace qsxdata {
namespace {

using namespace qsx;

// Describes three script classes as static data: signature arrays and parameter names feed the
// method tables, these and the property tables feed one descriptor per class, and the
// registrations at the end point to the descriptors and constants. The classes refer to each other
// by type, since a ResultSet has a Query property and a Query has a Connection property. Nothing
// is copied on the way, so each layer holds pointers into the one before it and must be defined
// after it. Counts travel beside the pointers and are taken from the arrays themselves, except the
// parameter counts, which are written by hand in each method row.
constexpr uint32_t kResultSetType = ScrObjectType(kClassResultSet);
constexpr uint32_t kQueryType = ScrObjectType(kClassQuery);
constexpr uint32_t kConnectionType = ScrObjectType(kClassConnection);
// Added to each method id to keep it apart from property ids, which use the same low ranges:
// UserId is 768, or 0x300, while New of Connection is 0x04000300. ResultSet uses the range from
// 0x100, Query from 0x200 and Connection from 0x300.
constexpr uint32_t kMethod = 0x04000000;

// --- Connection ---
const ScrMemberEntry kConnectionProperties[] = {
    {"UserId", 768, kScrTypeString, 0, 60784},
    {"Password", 769, kScrTypeString, 0, 60596},
    {"DataSourceName", 770, kScrTypeString, kScrReadOnly, 60144},
    {"IsConnected", 773, kScrTypeInteger, kScrReadOnly, 60336},
    {"AutoCommit", 776, kScrTypeInteger, 0, 61170},
};

// In the signature arrays the first element is the return type, the second the class the method
// belongs to, and the script's own arguments follow. A constructor has its class in both places.
const uint32_t kConnectionNew[] = {kConnectionType, kConnectionType};
// Only the source is required. The three optional parameters come last, and their order must match
// kConnectToNames, as names and types are paired by position alone.
const uint32_t kConnectTo[] = {kScrTypeInteger, kConnectionType, kScrParamString, kScrParamOptionalString,
                               kScrParamOptionalString, kScrParamOptionalString};
const char* const kConnectToNames[] = {"Source", "UserId", "Password", "Server"};
const uint32_t kConnectionInteger[] = {kScrTypeInteger, kConnectionType};
const uint32_t kConnectionAny[] = {kScrTypeAny, kConnectionType};
const uint32_t kListTables[] = {kScrTypeAny, kConnectionType, kScrParamOptionalString};
const char* const kCategoryName[] = {"Category"};
const uint32_t kListFields[] = {kScrTypeAny, kConnectionType, kScrParamString};
const char* const kSourceName[] = {"Source"};
const uint32_t kConnectionMessage[] = {kScrTypeString, kConnectionType, kScrParamOptionalInteger};
// Shared by the error message methods of all three classes, so a change to this name shows in each
// of them.
const char* const kErrorCodeName[] = {"ErrorCode"};
const uint32_t kTransactions[] = {kScrTypeInteger, kConnectionType, kScrParamInteger};
const char* const kOptionsName[] = {"Options"};

// The number after the names pointer counts the signature elements without the return type, but
// with the object itself. ConnectTo has six elements, so its count is 5, and four names, because
// the object has none. A method with no script arguments has count 1 and a null names pointer.
// Nothing checks these numbers at compile time, so a new parameter means changing the signature,
// the names and the count together.
const ScrMethodEntry kConnectionMethods[] = {
    {"New", kMethod + 0x300, kConnectionNew, nullptr, 1, kScrConstructor, 60480},
    {"ConnectTo", kMethod + 0x301, kConnectTo, kConnectToNames, 5, 0, 60120},
    {"Disconnect", kMethod + 0x302, kConnectionInteger, nullptr, 1, 0, 60160},
    {"ListDataSources", kMethod + 0x304, kConnectionAny, nullptr, 1, 0, 60396},
    {"ListTables", kMethod + 0x305, kListTables, kCategoryName, 2, 0, 60404},
    {"ListFields", kMethod + 0x306, kListFields, kSourceName, 2, 0, 60398},
    {"GetError", kMethod + 0x30A, kConnectionInteger, nullptr, 1, 0, 60260},
    {"GetErrorMessage", kMethod + 0x30B, kConnectionMessage, kErrorCodeName, 2, 0, 60262},
    {"GetExtendedErrorMessage", kMethod + 0x30C, kConnectionMessage, kErrorCodeName, 2, 0, 60264},
    {"Transactions", kMethod + 0x30D, kTransactions, kOptionsName, 2, 0, 61168},
};

const ScrConstant kConnectionConstants[] = {
    {"VLMTRANSACTIONCOMMIT", 1},
    {"VLMTRANSACTIONROLLBACK", 2},
};

// --- Query ---
const ScrMemberEntry kQueryProperties[] = {
    {"SQL", 512, kScrTypeString, 0, 60726},
    {"TableName", 513, kScrTypeString, 0, 61176},
    {"Connection", 515, kConnectionType, 0, 60118},
};

const uint32_t kQueryNew[] = {kQueryType, kQueryType};
const uint32_t kQueryInteger[] = {kScrTypeInteger, kQueryType};
const uint32_t kQueryMessage[] = {kScrTypeString, kQueryType, kScrParamOptionalInteger};

// GetError and the two message methods appear in all three classes with the same final number
// (60260, 60262, 60264) but with ids from each class's own range and signatures that name its own
// type.
const ScrMethodEntry kQueryMethods[] = {
    {"New", kMethod + 0x200, kQueryNew, nullptr, 1, kScrConstructor, 60502},
    {"GetError", kMethod + 0x205, kQueryInteger, nullptr, 1, 0, 60260},
    {"GetErrorMessage", kMethod + 0x206, kQueryMessage, kErrorCodeName, 2, 0, 60262},
    {"GetExtendedErrorMessage", kMethod + 0x207, kQueryMessage, kErrorCodeName, 2, 0, 60264},
    {"Execute", kMethod + 0x208, kQueryInteger, nullptr, 1, 0, 60204},
};

// --- ResultSet ---
const ScrMemberEntry kResultSetProperties[] = {
    {"Query", 256, kQueryType, 0, 60626},
    {"CurrentRow", 257, kScrTypeLong, 0, 60138},
    {"IsReadOnly", 260, kScrTypeInteger, kScrReadOnly, 60344},
    {"IsBeginOfData", 263, kScrTypeInteger, kScrReadOnly, 60328},
    {"IsEndOfData", 264, kScrTypeInteger, kScrReadOnly, 60342},
    {"IsResultSetAvailable", 265, kScrTypeInteger, kScrReadOnly, 60346},
};

const uint32_t kResultSetNew[] = {kResultSetType, kResultSetType};
const uint32_t kRsInteger[] = {kScrTypeInteger, kResultSetType};
const uint32_t kRsLong[] = {kScrTypeLong, kResultSetType};
// The column is declared as any type here and in the other column signatures, whereas FieldID
// takes a string and FieldName an integer.
const uint32_t kRsColumnAny[] = {kScrTypeAny, kResultSetType, kScrParamAny};
const char* const kColumnName[] = {"Column"};
const uint32_t kRsSetValue[] = {kScrTypeInteger, kResultSetType, kScrParamAny, kScrParamAny};
const char* const kColumnValueNames[] = {"Column", "Value"};
const uint32_t kRsOptions[] = {kScrTypeInteger, kResultSetType, kScrParamInteger};
const char* const kOptionName[] = {"Option"};
const uint32_t kRsFieldId[] = {kScrTypeInteger, kResultSetType, kScrParamString};
const char* const kColumnNameName[] = {"ColumnName"};
const uint32_t kRsFieldName[] = {kScrTypeString, kResultSetType, kScrParamInteger};
const char* const kColumnIdName[] = {"ColumnId"};
const uint32_t kRsColumnInteger[] = {kScrTypeInteger, kResultSetType, kScrParamAny};
// The type argument may be left out; it is the one optional parameter among the column methods.
const uint32_t kRsExpected[] = {kScrTypeInteger, kResultSetType, kScrParamAny, kScrParamOptionalInteger};
const char* const kColumnTypeNames[] = {"Column", "Type"};
const uint32_t kRsColumnLong[] = {kScrTypeLong, kResultSetType, kScrParamAny};
const uint32_t kRsParameterName[] = {kScrTypeString, kResultSetType, kScrParamInteger};
const char* const kParameterIndexName[] = {"ParameterIndex"};
const uint32_t kRsGetParameter[] = {kScrTypeString, kResultSetType, kScrParamAny};
const char* const kParameterName[] = {"Parameter"};
// The same types as kRsSetValue, kept as a separate array because the names that go with it
// differ.
const uint32_t kRsSetParameter[] = {kScrTypeInteger, kResultSetType, kScrParamAny, kScrParamAny};
const char* const kParameterValueNames[] = {"Parameter", "Value"};
const uint32_t kRsMessage[] = {kScrTypeString, kResultSetType, kScrParamOptionalInteger};

// Rows are not sorted by id: the error methods, 0x119 to 0x11B, stand after NumParameters at
// 0x11F, and the ids have gaps. A search of this table can't rely on id order, and a new row needs
// an id not yet used in it.
const ScrMethodEntry kResultSetMethods[] = {
    {"New", kMethod + 0x100, kResultSetNew, nullptr, 1, kScrConstructor, 60510},
    {"Execute", kMethod + 0x101, kRsInteger, nullptr, 1, 0, 60204},
    {"NumColumns", kMethod + 0x102, kRsInteger, nullptr, 1, 0, 60536},
    {"NumRows", kMethod + 0x103, kRsLong, nullptr, 1, 0, 60558},
    {"FirstRow", kMethod + 0x104, kRsInteger, nullptr, 1, 0, 60234},
    {"LastRow", kMethod + 0x105, kRsInteger, nullptr, 1, 0, 60376},
    {"NextRow", kMethod + 0x106, kRsInteger, nullptr, 1, 0, 60532},
    {"PrevRow", kMethod + 0x107, kRsInteger, nullptr, 1, 0, 60616},
    {"GetValue", kMethod + 0x10B, kRsColumnAny, kColumnName, 2, 0, 60294},
    {"SetValue", kMethod + 0x10C, kRsSetValue, kColumnValueNames, 3, 0, 60704},
    {"AddRow", kMethod + 0x10D, kRsInteger, nullptr, 1, 0, 60014},
    {"DeleteRow", kMethod + 0x10E, kRsInteger, nullptr, 1, 0, 60156},
    {"UpdateRow", kMethod + 0x10F, kRsInteger, nullptr, 1, 0, 60782},
    {"Close", kMethod + 0x110, kRsInteger, nullptr, 1, 0, 60100},
    {"Options", kMethod + 0x112, kRsOptions, kOptionName, 2, 0, 60578},
    {"FieldID", kMethod + 0x113, kRsFieldId, kColumnNameName, 2, 0, 60212},
    {"FieldName", kMethod + 0x115, kRsFieldName, kColumnIdName, 2, 0, 60218},
    {"FieldNativeDataType", kMethod + 0x116, kRsColumnInteger, kColumnName, 2, 0, 60222},
    {"FieldExpectedDataType", kMethod + 0x117, kRsExpected, kColumnTypeNames, 3, 0, 60210},
    {"FieldSize", kMethod + 0x118, kRsColumnLong, kColumnName, 2, 0, 60224},
    {"GetParameterName", kMethod + 0x11C, kRsParameterName, kParameterIndexName, 2, 0, 60284},
    {"GetParameter", kMethod + 0x11D, kRsGetParameter, kParameterName, 2, 0, 60282},
    {"SetParameter", kMethod + 0x11E, kRsSetParameter, kParameterValueNames, 3, 0, 60696},
    {"NumParameters", kMethod + 0x11F, kRsInteger, nullptr, 1, 0, 60548},
    {"GetError", kMethod + 0x119, kRsInteger, nullptr, 1, 0, 60260},
    {"GetErrorMessage", kMethod + 0x11A, kRsMessage, kErrorCodeName, 2, 0, 60262},
    {"GetExtendedErrorMessage", kMethod + 0x11B, kRsMessage, kErrorCodeName, 2, 0, 60264},
};

// Values are not unique, so a number can't be turned back into one name. DB_DATE and DB_TIME are
// both 7, DB_BOOL and DB_BOOLEAN both 11, and the SQL_ names reuse small numbers of the DB_ names:
// 2 is DB_SHORT as well as SQL_DATE. The DBERR_ values come from error_codes.h, so scripts see the
// same codes as the C++ code that uses that header.
const ScrConstant kResultSetConstants[] = {
    {"DB_UNDEFINED", 1}, {"DB_CHAR", 8}, {"DB_SHORT", 2}, {"DB_LONG", 3}, {"DB_DOUBLE", 5},
    {"DB_DATE", 7}, {"DB_TIME", 7}, {"DB_BOOL", 11}, {"DB_BOOLEAN", 11},
    {"SQL_CHAR", 1}, {"SQL_DOUBLE", 0}, {"SQL_DATE", 2}, {"SQL_TIME", 3}, {"SQL_VARCHAR", 4},
    {"SQL_VARBINARY", 6}, {"SQL_BIT", 5},
    {"DBOPT_OPTIMISTIC", 101}, {"DBOPT_PESSIMISTIC", 102}, {"DBOPT_OVERRIDE", 103},
    {"DBERR_NODATAAVAILABLE", kErrNoDataAvailable}, {"DBERR_NOQUERY", kErrNoQuery},
    {"DBERR_NOCONNECTION", kErrNoConnection}, {"DBERR_EXECUTE_OPEN", kErrExecuteOpen},
    {"DBERR_INVALID_COLUMN", kErrInvalidColumn}, {"DBERR_READMEMO", kErrReadMemo},
    {"DBERR_PICTURE", kErrPicture}, {"DBERR_SETCONVERT", kErrSetConvert}, {"DBERR_NOROWS", kErrNoRows},
    {"DBERR_UPDATE", kErrUpdate}, {"DBERR_NOCONNSET", kErrNoConnSet}, {"DBERR_INVALIDPARAM", kErrInvalidParam},
    {"DBERR_NODATASOURCE", kErrNoDataSource}, {"DBERR_CONNECTTOFAILED", kErrConnectToFailed},
    {"DBERR_ALREADY_CONNECTED", kErrAlreadyConnected}, {"DBERR_BAD_DATABASE_ID", kErrBadDatabaseId},
    {"DBERR_NOTCONNECTED", kErrNotConnected}, {"DBERR_NODATASOURCES", kErrNoDataSources},
    {"DBERR_CONNLISTFIELD", kErrConnListField}, {"DBERR_CONNLISTTABLE", kErrConnListTable},
    {"DBERR_GETVALUE_CONVERT", kErrGetValueConvert}, {"DBERR_OPTION_UNSUPPORTED", kErrOptionUnsupported},
    {"DBERR_EXECUTE_QUERY", kErrExecuteQuery},
};
// Stops the build when a constant is added or dropped without changing this number as well.
static_assert(sizeof kResultSetConstants / sizeof kResultSetConstants[0] == 42);

// Takes the array by reference so that N is deduced from its type; a plain pointer does not
// compile. The cast would wrap above 65535 entries, far beyond these tables.
template <typename T, size_t N>
constexpr uint16_t Count(const T (&)[N]) { return static_cast<uint16_t>(N); }

// Value-initialises the descriptor first, so any field not assigned here is zero. The pointers are
// stored as given, so the name and tables must live as long as the descriptor; here they are all
// static.
ScrClassDescriptor Descriptor(const char* name, uint16_t classId, const ScrMemberEntry* properties,
                              uint16_t propertyCount, const ScrMethodEntry* methods, uint16_t methodCount,
                              uint32_t helpContext) {
    ScrClassDescriptor d{};
    d.name = name;
    d.classId = classId;
    d.propertyCount = propertyCount;
    d.properties = properties;
    d.methodCount = methodCount;
    d.methods = methods;
    d.helpContext = helpContext;
    return d;
}

// Connection gets 5 properties and 10 methods through Count, so a new row needs no change here.
// Descriptor is not constexpr, so these objects may be filled during start-up, and a static
// initialiser in another source file must not count on finding them ready.
ScrClassDescriptor g_connection = Descriptor("Connection", kClassConnection, kConnectionProperties,
                                             Count(kConnectionProperties), kConnectionMethods,
                                             Count(kConnectionMethods), 62011);
ScrClassDescriptor g_query = Descriptor("Query", kClassQuery, kQueryProperties, Count(kQueryProperties),
                                        kQueryMethods, Count(kQueryMethods), 62032);
ScrClassDescriptor g_resultSet = Descriptor("ResultSet", kClassResultSet, kResultSetProperties,
                                            Count(kResultSetProperties), kResultSetMethods,
                                            Count(kResultSetMethods), 62037);

}  // namespace

// The first entry is zero-initialised, and the three filled ones sit at indexes 1 to 3. Inserting
// or reordering rows changes which id an index yields.
const qsx::QsxClassId kClassIdTable[4] = {
    {},
    {0x51, 0x53, 0x58, 0x44, 0x52, 0x53, 0x45, 0x54, 0x9a, 0x41, 0x0c, 0x77, 0x31, 0x5e, 0x02, 0x01},
    {0x51, 0x53, 0x58, 0x44, 0x51, 0x52, 0x59, 0x00, 0x9a, 0x41, 0x0c, 0x77, 0x31, 0x5e, 0x02, 0x02},
    {0x51, 0x53, 0x58, 0x44, 0x43, 0x4f, 0x4e, 0x4e, 0x9a, 0x41, 0x0c, 0x77, 0x31, 0x5e, 0x02, 0x03},
};

// The descriptors have internal linkage, so other source files reach them through these pointers.
// Query has no constants and passes null with a count of 0, so a reader has to go by the count
// before touching the pointer.
const ClassRegistration kClassRegistrations[3] = {
    {"SAVellomarConnectionControlProc", 2, &g_connection, kConnectionConstants, Count(kConnectionConstants)},
    {"SAVellomarQueryControlProc", 3, &g_query, nullptr, 0},
    {"SAVellomarDataControlProc", 4, &g_resultSet, kResultSetConstants, Count(kResultSetConstants)},
};

}  // namespace qsxdata
