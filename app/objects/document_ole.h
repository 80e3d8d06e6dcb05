// The document's OLE object as other programs reach it: the common base of
// the document objects answers IUnknown and hands out the interfaces of the
// document's server object, made on first demand by the OLE container;
// and the release of a server lock, which ends a program started only to
// serve once nothing holds it any more.
#pragma once

#include <cstdint>

#include "platform/storage.h"
#include "platform/win_types.h"

namespace objects {

// The interfaces the server object answers for the document (the system's
// own interface ids).
namespace ole_iid {
inline constexpr IID kPersist{0x0000010C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID kPersistStorage{0x0000010A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID kDataObject{0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID kOleObject{0x00000112, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID kOleWindow{0x00000114, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID kOleInPlaceObject{0x00000113, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID kExternalConnection{0x00000019, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID kDispatch{0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}  // namespace ole_iid

// The interface parts of a server object.
enum class OleServerPart { PersistStorage, DataObject, OleObject, InPlaceObject, ExternalConnection };

class ADocumentOleBase;

// A document's server object, as the OLE container makes it.
class AOleServerDoc {
public:
    virtual ~AOleServerDoc() = default;
    // Non-zero when the object is ready to serve.
    virtual int Initialize() = 0;
    virtual IUnknown* Part(OleServerPart part) = 0;
    // The automation dispatcher, made on the first IDispatch request.
    IUnknown* dispatcher = nullptr;
};

// How the OLE container makes server objects and automation dispatchers;
// without it no server object exists and only IUnknown is answered.
struct OleServerFactory {
    AOleServerDoc* (*makeServer)(ADocumentOleBase* owner, void* document) = nullptr;
    IUnknown* (*makeDispatcher)(ADocumentOleBase* owner) = nullptr;
};
// Installs `factory`; returns the one installed before.
OleServerFactory InstallOleServerFactory(const OleServerFactory& factory);

// The first base of the document objects.
class ADocumentOleBase : public IUnknown {
public:
    ADocumentOleBase() : document_(this) {}
    virtual ~ADocumentOleBase();
    ADocumentOleBase(const ADocumentOleBase&) = delete;
    ADocumentOleBase& operator=(const ADocumentOleBase&) = delete;

    // E_INVALIDARG for a null `out`; IUnknown is the object itself; the
    // server object's interfaces make it when needed; E_NOINTERFACE (and a
    // null pointer) for anything else or when there is no server object.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;
    // 1 when the server object exists afterwards; one whose initialisation
    // fails is destroyed and the next call tries again.
    virtual int EnsureServerDoc();

    void* document() const { return document_; }
    AOleServerDoc* server() const { return server_; }

protected:
    void* document_;
    AOleServerDoc* server_ = nullptr;

private:
    ULONG references_ = 1;
};

// The program's server locks and live OLE objects, and whether the main
// window is shown for the user; the OLE container counts them.
struct ServerLockCounters {
    int32_t locks = 0;
    int32_t objects = 0;
    bool interactive = false;
};
ServerLockCounters& AppServerLocks();

// One server lock goes (never below 0); with no lock and no object left,
// a main window that the user was never shown is asked to close.
void AppReleaseServerLock();

}  // namespace objects
