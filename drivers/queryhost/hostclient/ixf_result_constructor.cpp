#include "ixf_result_constructor.h"

#include <memory>

namespace lqkld {
namespace {

constexpr int kStringHostMessage22170 = 11;

}  // namespace

AKccIxfResultConstructor::AKccIxfResultConstructor(const std::string& server, const std::string& database,
                                                   const AKccObjectInfo& object, AKccVariablePool* variables,
                                                   const std::string& user, const std::string& password)
    : object_(object), variables_(variables) {
    try {
        auto client = std::make_unique<KccClient>(server, database, user, password);
        if (!client->IsConnected()) client->Connect();
        if (object.type == kObjectQuery) {
            client->RunQuery(object_, file_, variables_, 0, kResultData);
        } else if (object.type == kObjectProc) {
            client->RunProcedure(object_, file_, variables_, 0, kResultData);
        } else {
            Trace("Object type is not query or proc.");
            throw AKccException("KLD Object type must be query or proc.");
        }
        if (file_.Count() == 0 && !file_.Complete()) {
            Trace("Throwing exception: Shared result not valid.");
            throw AKccException("Not able to fetch the result data.");
        }
        ReadHeading();
        currentRow_ = 0;
        variables_ = nullptr;  // the caller's pool serves the run only
    } catch (const AKccException& e) {
        Trace(e.Message());
        columns_.clear();
        file_.Remove();
        if (e.ErrorInfo().MessageId() == "KDQ22170") {
            // The host's text for this message is replaced by the driver's own.
            AKccErrorInfo info = e.ErrorInfo();
            info.SetMessageText(DriverString(kStringHostMessage22170));
            throw AKccException(info, AKccApiError());
        }
        throw;
    } catch (...) {
        Trace("Caught exception of unknown type.");
        columns_.clear();
        file_.Remove();
        throw AKccException("An unexpected error was caught in AKccIxfResultConstructor.");
    }
}

AKccIxfResultConstructor::~AKccIxfResultConstructor() = default;

void AKccIxfResultConstructor::ReadHeading() {
    header_ = file_.ReadElement(1);
    if (!IsIxfHeader(header_)) throw AKccException("Missing or invalid IXF header record.");
    if (file_.Count() < 2) throw AKccException("Missing or invalid IXF table record.");
    table_ = file_.ReadElement(2);
    if (!IsIxfTable(table_)) throw AKccException("Missing or invalid IXF table record.");
    const int count = IxfColumnCount(table_);
    if (count <= 0) throw AKccException("IXF result does not contain any column records.");
    // The heading names every column record and nothing else; a count that
    // disagrees would read rows as columns or columns as rows.
    if (IxfHeadingCount(header_) != count + 2)
        throw AKccException("The IXF heading count does not match the column records.");
    if (file_.Count() < static_cast<size_t>(count) + 2) throw AKccException("Invalid IXF column record.");
    for (int i = 0; i < count; ++i) {
        AKccIxfColumn column(file_.ReadElement(static_cast<size_t>(i) + 3));
        if (!column.valid) {
            columns_.clear();
            throw AKccException("Invalid IXF column record.");
        }
        columns_.push_back(std::move(column));
    }
    Refresh();
}

void AKccIxfResultConstructor::Refresh() {
    if (file_.Complete()) complete_ = true;
    const size_t heading = static_cast<size_t>(IxfHeadingCount(header_));
    rowCount_ = file_.Count() > heading ? file_.Count() - heading : 0;
}

bool AKccIxfResultConstructor::Position(size_t n) {
    if (n == 0 || n > rowCount_ || !Valid()) return false;
    currentRow_ = n - 1;
    return true;
}

bool AKccIxfResultConstructor::FirstRow(LqkldRow& row) { return Position(1) && NextRow(row); }

bool AKccIxfResultConstructor::NextRow(LqkldRow& row) {
    if (!Valid()) throw AKccException("Reading from invalid result table");
    if (!complete_ || currentRow_ >= rowCount_) {
        Refresh();
        if (currentRow_ >= rowCount_) return false;
    }
    const size_t r = currentRow_ + 1;
    currentRow_ = r;
    row.clear();
    const std::string& record = file_.ReadElement(r + columns_.size() + 2);
    try {
        return DecodeIxfRow(columns_, record, row);
    } catch (const AKccException& e) {
        // A cell that is no value of its column: the row cannot be decoded.
        Trace(e.Message());
        return false;
    }
}

}  // namespace lqkld
