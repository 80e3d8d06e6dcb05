// The document objects' interface lookup over a recording server object,
// the release of server locks, and a new document's registration with a
// recording script host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state.h"
#include "document_object_registration.h"
#include "document_ole.h"
#include "platform/storage.h"
#include "platform/win_user.h"

namespace objects {
namespace {

// An interface part that counts its references.
struct Part final : IUnknown {
    // Refusing here means a successful answer in the tests can only come from the lookup itself,
    // which hands out the part's pointer directly instead of passing the request on.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG AddRef() override { return ++refs; }
    // The count starts at 0 and nothing is deleted when it returns there: the parts are members of
    // their server and the dispatcher is a static. After a request, refs is therefore just the
    // number of references handed out.
    ULONG Release() override { return --refs; }
    ULONG refs = 0;
};

// What the two factory functions and FakeServer record for the tests. It is one global because the
// factory takes plain functions, which have no object of their own to write to; SetUp clears it
// for each test.
struct Made {
    int servers = 0, destroyed = 0, dispatchers = 0;
    bool initialises = true;
    void* document = nullptr;
};
Made made;
Part dispatcher;

class FakeServer final : public AOleServerDoc {
public:
    ~FakeServer() override { ++made.destroyed; }
    int Initialize() override { return made.initialises ? 1 : 0; }
    IUnknown* Part(OleServerPart part) override { return &parts[static_cast<int>(part)]; }
    // Inside this class the plain name Part means the method above, so the type has to be
    // qualified.
    objects::Part parts[5];
};

AOleServerDoc* MakeServer(ADocumentOleBase*, void* document) {
    ++made.servers;
    made.document = document;
    return new FakeServer;
}
// Hands out the same static object without adding a reference, so two requests that leave
// dispatcher.refs at 2 prove that the lookup adds one for each answer.
IUnknown* MakeDispatcher(ADocumentOleBase*) {
    ++made.dispatchers;
    return &dispatcher;
}

class DocumentOle : public ::testing::Test {
protected:
    void SetUp() override {
        made = Made{};
        dispatcher.refs = 0;
        // The records are cleared before the fakes go in; the factory found here is kept so that
        // TearDown can put it back, whatever a test installs in between.
        before_ = InstallOleServerFactory(OleServerFactory{MakeServer, MakeDispatcher});
    }
    void TearDown() override { InstallOleServerFactory(before_); }
    OleServerFactory before_;
};

// Looks at a part without touching its count. The object must already have a server, so call it
// only after a request that succeeded.
IUnknown* PartOf(const ADocumentOleBase& o, OleServerPart part) { return o.server()->Part(part); }

TEST_F(DocumentOle, EachInterfaceComesFromItsPartOfTheServerMadeOnce) {
    int document = 0;
    ADocumentObject object(reinterpret_cast<DocumentRecord*>(&document), nullptr);
    void* out = &document;
    EXPECT_EQ(object.QueryInterface(ole_iid::kDataObject, nullptr), E_INVALIDARG);
    EXPECT_EQ(made.servers, 0) << "nothing made for a request without an answer's place";
    ASSERT_EQ(object.QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(&object));
    EXPECT_EQ(made.servers, 0) << "IUnknown needs no server";
    object.Release();

    // Seven interfaces over five parts: IPersistStorage extends IPersist and IOleInPlaceObject
    // extends IOleWindow, so one pointer can answer for both of each pair.
    const struct Case {
        const char* name;
        IID iid;
        OleServerPart part;
    } cases[] = {
        {"IPersist", ole_iid::kPersist, OleServerPart::PersistStorage},
        {"IPersistStorage", ole_iid::kPersistStorage, OleServerPart::PersistStorage},
        {"IDataObject", ole_iid::kDataObject, OleServerPart::DataObject},
        {"IOleObject", ole_iid::kOleObject, OleServerPart::OleObject},
        {"IOleWindow", ole_iid::kOleWindow, OleServerPart::InPlaceObject},
        {"IOleInPlaceObject", ole_iid::kOleInPlaceObject, OleServerPart::InPlaceObject},
        {"IExternalConnection", ole_iid::kExternalConnection, OleServerPart::ExternalConnection},
    };
    for (const Case& c : cases) {
        out = nullptr;
        ASSERT_EQ(object.QueryInterface(c.iid, &out), S_OK) << c.name;
        auto* part = static_cast<Part*>(PartOf(object, c.part));
        EXPECT_EQ(out, static_cast<IUnknown*>(part)) << c.name;
    }
    EXPECT_EQ(made.servers, 1);
    EXPECT_EQ(made.document, &document) << "the server serves the object's document";
    EXPECT_EQ(static_cast<Part*>(PartOf(object, OleServerPart::InPlaceObject))->refs, 2u)
        << "IOleWindow and IOleInPlaceObject: one pointer, one reference each";
    EXPECT_EQ(static_cast<Part*>(PartOf(object, OleServerPart::DataObject))->refs, 1u);

    out = &document;
    EXPECT_EQ(object.QueryInterface(IID_IStorage, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr) << "the answer's place is cleared";

    // The dispatcher is made on the first request and kept.
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(object.QueryInterface(ole_iid::kDispatch, &first), S_OK);
    ASSERT_EQ(object.QueryInterface(ole_iid::kDispatch, &second), S_OK);
    EXPECT_EQ(first, static_cast<IUnknown*>(&dispatcher));
    EXPECT_EQ(second, first);
    EXPECT_EQ(made.dispatchers, 1);
    EXPECT_EQ(dispatcher.refs, 2u);
}

TEST_F(DocumentOle, AServerThatFailsIsLetGoAndTriedAgainOnTheNextRequest) {
    ADocumentOleBase object;
    EXPECT_EQ(object.document(), &object) << "the base serves itself until a document is put there";
    made.initialises = false;
    int sentinel = 0;
    void* out = &sentinel;
    EXPECT_EQ(object.QueryInterface(ole_iid::kDataObject, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(made.destroyed, 1) << "the server that did not initialise is destroyed";
    EXPECT_EQ(object.server(), nullptr);
    // A dispatcher too is given only after a server has initialised: this request makes and loses
    // a second server and does not reach MakeDispatcher.
    EXPECT_EQ(object.QueryInterface(ole_iid::kDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(made.dispatchers, 0);

    made.initialises = true;
    ASSERT_EQ(object.QueryInterface(ole_iid::kDataObject, &out), S_OK);
    // Two failed requests and this one: 1 for the first data object request, 2 for the dispatcher,
    // 3 now. A failed server is not remembered.
    EXPECT_EQ(made.servers, 3);
    EXPECT_NE(object.server(), nullptr);

    // Without a container nothing beyond IUnknown is answered.
    InstallOleServerFactory(OleServerFactory{});
    ADocumentOleBase alone;
    EXPECT_EQ(alone.QueryInterface(ole_iid::kOleObject, &out), E_NOINTERFACE);
    EXPECT_EQ(alone.EnsureServerDoc(), 0);
}

// A derived object that makes its server its own way is asked through the
// lookup too.
class OwnServer final : public ADocumentOleBase {
public:
    // Answers 0, no server, and makes none, so the lookup must end in E_NOINTERFACE; the count
    // shows that it came through this virtual call and not through the factory.
    int EnsureServerDoc() override {
        ++asked;
        return 0;
    }
    int asked = 0;
};

TEST_F(DocumentOle, TheLookupAsksTheDerivedObjectForItsServer) {
    OwnServer object;
    void* out = nullptr;
    EXPECT_EQ(object.QueryInterface(ole_iid::kOleObject, &out), E_NOINTERFACE);
    EXPECT_EQ(object.asked, 1);
    EXPECT_EQ(made.servers, 0);
}

// ---- Server locks --------------------------------------------------------------------------------

bool ClosePosted(HWND window) {
    MSG msg{};
    // The loop empties the window's queue instead of stopping at the first WM_CLOSE, so nothing is
    // left over for the next case. The messages are removed but not dispatched, so the window
    // survives its own close request.
    bool posted = false;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) posted = posted || msg.message == WM_CLOSE;
    return posted;
}

TEST(ServerLocks, TheLastLockClosesAProgramTheUserNeverSaw) {
    HWND main = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    app::App().mainWindow = main;
    // A close needs all three: no lock left, no object alive, and a program not marked
    // interactive. Counts stop at 0: releasing with 0 locks leaves 0, and -3 objects become 0,
    // which then counts as none alive.
    const struct Case {
        const char* what;
        int32_t locks, objects;
        bool interactive;
        int32_t locksAfter, objectsAfter;
        bool closes;
    } cases[] = {
        {"the last lock", 1, 0, false, 0, 0, true},
        {"no lock left already", 0, 0, false, 0, 0, true},
        {"another lock", 2, 0, false, 1, 0, false},
        {"an object lives", 1, 1, false, 0, 1, false},
        {"a negative object count", 1, -3, false, 0, 0, true},
        {"the user's main window", 1, 0, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        AppServerLocks() = ServerLockCounters{c.locks, c.objects, c.interactive};
        AppReleaseServerLock();
        EXPECT_EQ(AppServerLocks().locks, c.locksAfter) << c.what;
        EXPECT_EQ(AppServerLocks().objects, c.objectsAfter) << c.what;
        EXPECT_EQ(ClosePosted(main), c.closes) << c.what;
    }
    DestroyWindow(main);
    AppServerLocks() = ServerLockCounters{1, 0, false};
    AppReleaseServerLock();
    EXPECT_EQ(AppServerLocks().locks, 0) << "without a main window the count still drops";
    app::App().mainWindow = nullptr;
    AppServerLocks() = ServerLockCounters{};
}

// ---- Registration with the script host -------------------------------------------------------------

std::vector<std::string> calls;
void* const kEngine = reinterpret_cast<void*>(0x5C);
int subOne = 1, subThree = 3;
bool makeFails = false;

ADocumentObject* MakeObject(DocumentRecord* doc, ADocumentCollection* owner) {
    calls.push_back("make");
    if (makeFails) return nullptr;
    auto* object = new ADocumentObject(doc, owner);
    object->subObjects = {&subOne, nullptr, &subThree};
    return object;
}
bool Ensure() {
    calls.push_back("ensure");
    // The answer is false, yet the expected log goes on to "register 0", so registration does not
    // depend on it.
    return false;
}
void Register(ADocumentObject*, int flags) { calls.push_back("register " + std::to_string(flags)); }
void* Engine() { return kEngine; }
std::vector<void*> booked;
void Bookkeeping(void* engine, DocumentRecord* doc, void* object) {
    // Engine and document are checked inside the log text, so one comparison of calls covers order
    // and arguments; the objects go to booked, as their addresses are not known in advance.
    calls.push_back(engine == kEngine && doc ? "book" : "book with the wrong engine or document");
    booked.push_back(object);
}

TEST(ScriptDocumentRegistration, ANewDocumentsObjectIsListedAndBookedWithItsPresentSubObjects) {
    calls.clear();
    booked.clear();
    makeFails = false;
    const ScriptDocumentHost before = InstallScriptDocumentHost(ScriptDocumentHost{MakeObject, Ensure, Register, Engine, Bookkeeping});
    int document = 0;
    auto* doc = reinterpret_cast<DocumentRecord*>(&document);
    ADocumentCollection collection;
    ScrDocCollectionAdd(&collection, doc);
    EXPECT_TRUE(calls.empty()) << "before the host has its list nothing is made";

    std::vector<ADocumentObject*> list;
    collection.list = &list;
    ScrDocCollectionAdd(&collection, doc);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->owner(), &collection);
    EXPECT_EQ(list[0]->document(), doc);
    EXPECT_EQ(calls, (std::vector<std::string>{"make", "ensure", "register 0", "book", "book", "book"}));
    EXPECT_EQ(booked, (std::vector<void*>{list[0], &subOne, &subThree})) << "the absent second sub-object is skipped";

    calls.clear();
    makeFails = true;
    ScrDocCollectionAdd(&collection, doc);
    EXPECT_EQ(calls, std::vector<std::string>{"make"}) << "no object, nothing registered";
    EXPECT_EQ(list.size(), 1u);
    list[0]->Release();
    InstallScriptDocumentHost(before);
}

}  // namespace
}  // namespace objects
