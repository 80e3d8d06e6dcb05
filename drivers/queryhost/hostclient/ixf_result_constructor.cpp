/*
 * Runs a saved query or procedure through a host client into file_, then has reader_ parse the
 * heading from that file, so a constructed object is ready to deliver rows. The steps must keep
 * this order, since the reader works on the same file the client fills. On failure both handlers
 * clear the reader and remove the file before an exception leaves.
 */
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
        // The client lives only inside the try block, so on an exception it is destroyed before a
        // handler removes the file.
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
        // An unfinished file passes if it has at least one record; NextRow asks for the count
        // again later.
        if (file_.Count() == 0 && !file_.Complete()) {
            Trace("Throwing exception: Shared result not valid.");
            throw AKccException("Not able to fetch the result data.");
        }
        ReadHeading();
        variables_ = nullptr;  // the caller's pool serves the run only
    } catch (const AKccException& e) {
        Trace(e.Message());
        reader_.Clear();
        file_.Remove();
        if (e.ErrorInfo().MessageId() == "KDQ22170") {
            // The host's text for this message is replaced by the driver's own.
            AKccErrorInfo info = e.ErrorInfo();
            // Only the text changes; the message id, status and SQLCA of the host's record are
            // kept.
            info.SetMessageText(DriverString(kStringHostMessage22170));
            throw AKccException(info, AKccApiError());
        }
        // Rethrows the same object, so a derived exception type survives.
        throw;
    } catch (...) {
        Trace("Caught exception of unknown type.");
        reader_.Clear();
        file_.Remove();
        throw AKccException("An unexpected error was caught in AKccIxfResultConstructor.");
    }
}

AKccIxfResultConstructor::~AKccIxfResultConstructor() = default;

}  // namespace lqkld
