/*
 * Answers script reads and writes on one layout of a document by turning property ids into calls
 * through a table of callbacks. Dispatch hands property messages to GetProperty and SetProperty,
 * which do nothing once LiveLayout finds the layout gone and pass ids they don't handle to
 * ScrDispatchMessage. The callback table is shared by all wrappers and must be set before
 * ScrWrapView can return one. The kind word read at wrapping fixes the class, and with it whether
 * page and column members apply. A wrapper can also run one main-window timer, which Forget stops.
 */
#include "script_view.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app_state.h"
#include "class_protocol.h"
#include "platform/win_user.h"
#include "script_document.h"
#include "script_registry.h"

namespace app::script {

using namespace scriptengine;

namespace {

// Ids from 30000 are handled for every kind of view, those from 30500 only where HasPages is true,
// and 32501 only for reports. On another kind the id goes to ScrDispatchMessage as if it were
// unknown here.
enum ViewProperty : uint32_t {
    kViewMenuBar = 30000,
    kViewTimerInterval = 30001,
    kViewVisible = 30002,
    kViewMainTable = 30003,
    kViewName = 30004,
    kViewParent = 30005,
    kViewDocument = 30006,
    kViewOnSwitchToMacro = 30007,
    kViewOnSwitchFromMacro = 30008,
    kViewType = 30009,
    kFormCurrentPageNum = 30500,
    kFormNumPages = 30501,
    kFormHideMargins = 30503,
    kReportNumColumns = 32501,
};

// Kind words (under the kind mask) and the hidden bit.
constexpr uint16_t kKindMask = 0xD970, kKindHidden = 0x2000;
// Some kinds contain the bits of others: kLetter is 0x110 and kEnvelope 0x8010, both with the 0x10
// of kForm. Kinds therefore have to be compared as whole masked words, never by testing a single
// bit.
constexpr uint16_t kForm = 16, kReport = 32, kLabels = 64, kLetter = 272, kChart = 16416, kWorksheet = 2048,
                   kCrosstab = 6144, kEnvelope = 32784;

struct KindInfo {
    uint16_t kind;
    int classNumber;
    int32_t type;
};
constexpr KindInfo kKinds[] = {
    {kForm, kClassForm, 0x3F100120},           {kReport, kClassReport, 0x3F100121},
    {kChart, kClassChartView, 0x3F100122},     {kCrosstab, kClassCrosstab, 0x3F100123},
    {kWorksheet, kClassWorksheet, 0x3F100124}, {kEnvelope, kClassEnvelope, 0x3F100125},
    {kLabels, kClassMailingLabels, 0x3F100126}, {kLetter, kClassFormLetter, 0x3F100127},
};
// The mask drops the hidden bit and other flags before the comparison. A hidden form, 0x2010,
// becomes 0x0010 and is found as kForm, while a letter, 0x0110, keeps both bits and does not match
// kForm. Null means the kind has no row.
const KindInfo* InfoOf(uint16_t kind) {
    for (const KindInfo& info : kKinds)
        if (info.kind == (kind & kKindMask)) return &info;
    return nullptr;
}

// Names go to the layout cut to this many characters.
constexpr size_t kViewNameMax = 63;

// The one callback table, built empty on first use. A function-local static exists before any
// caller can reach it, whatever the order in which other files' statics are set up.
ScrViewServices& ViewServices() {
    static ScrViewServices services;
    return services;
}

// The whole payload is cleared first because the integer case writes only 16 bits, and the rest
// would otherwise keep what the record held before. Any tag but kRecInteger stores 32 bits.
void SetViewResult(ScrValueRecord* record, uint16_t tag, int32_t value) {
    record->payload.bits = 0;
    if (tag == kRecInteger) record->payload.i16 = static_cast<int16_t>(value);
    else record->payload.i32 = value;
    record->tag = tag;
}

// The layout's address serves as the timer id, so two live layouts cannot share a timer and the id
// can be worked out again when the timer must be stopped.
UINT_PTR TimerId(void* layout) { return reinterpret_cast<UINT_PTR>(layout); }

}  // namespace

int ScrViewClassOfKind(uint16_t kind) {
    const KindInfo* info = InfoOf(kind);
    return info ? info->classNumber : kClassView;
}

int32_t ScrViewTypeConstant(uint16_t kind) {
    const KindInfo* info = InfoOf(kind);
    return info ? info->type : 0;
}

void SetScrViewServices(const ScrViewServices& services) { ViewServices() = services; }

AScriptView::AScriptView(DocumentRecord* doc, void* layout, uint16_t kind) : doc_(doc), layout_(layout), kind_(kind) {}

AScriptView::~AScriptView() { Forget(); }

// The timer must be stopped before layout_ is cleared, since its id comes from that pointer. A
// second call is harmless: the destructor may run this again after an earlier Forget, and by then
// the flag is false and the pointers are null.
void AScriptView::Forget() {
    if (timerRunning_ && App().mainWindow) KillTimer(App().mainWindow, TimerId(layout_));
    timerRunning_ = false;
    doc_ = nullptr;
    layout_ = nullptr;
}

// The stored pointer is only handed to holds for checking, not read here. Without a holds callback
// no layout counts as live, so property requests go unanswered.
void* AScriptView::LiveLayout() const {
    if (!doc_ || !layout_ || !ViewServices().holds) return nullptr;
    return ViewServices().holds(doc_, layout_) ? layout_ : nullptr;
}

std::string AScriptView::ScriptName() const {
    void* layout = LiveLayout();
    return layout && ViewServices().name ? ViewServices().name(layout) : std::string();
}

// The class number depends on the kind, so it is put over the one in the base identity: 14 for a
// form, 15 for a report.
ScrIdentity AScriptView::Identity() {
    ScrIdentity identity = AScriptObject::Identity();
    identity.classNumber = ClassNumber();
    return identity;
}

// Forms and the kinds that share their page members.
bool AScriptView::HasPages() const {
    const int number = ClassNumber();
    return number == kClassForm || number == kClassFormLetter || number == kClassMailingLabels ||
           number == kClassEnvelope;
}

uint32_t AScriptView::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    if (!ScrClassGate(context, message, slot, block, ClassNumber())) return 0;
    if (block && message == kMsgGetProperty) return GetProperty(context, *static_cast<ScrPropertyBlock*>(block));
    if (block && message == kMsgSetProperty) return SetProperty(context, *static_cast<ScrPropertyBlock*>(block));
    return ScrDispatchMessage(this, context, message, slot, block);
}

// A vanished layout leaves the record as it came in and raises no error. Where a callback is
// missing, the cases below give a plain default, such as an empty string, 0 pages or 1 column.
uint32_t AScriptView::GetProperty(void* context, ScrPropertyBlock& get) {
    ScrValueRecord* record = get.record;
    void* layout = LiveLayout();
    if (!record || !layout) return 0;
    const ScrViewServices& services = ViewServices();
    switch (get.id) {
    case kViewMenuBar:
        ScrMakeStringValue(context, services.menuBar ? services.menuBar(layout) : std::string(), record, true);
        return 0;
    case kViewTimerInterval: SetViewResult(record, kRecLong, timerInterval_); return 0;
    case kViewVisible: {
        // kind_ dates from the wrapping, so the hidden bit is taken from the current kind word
        // when the callback can supply it. The script sees -1 for visible and 0 for hidden.
        const uint16_t kind = services.kind ? services.kind(layout) : kind_;
        SetViewResult(record, kRecInteger, kind & kKindHidden ? 0 : -1);
        return 0;
    }
    case kViewMainTable: {
        const std::string table = services.mainTable ? services.mainTable(doc_, layout) : std::string();
        // Without a main table the record is left untouched instead of receiving an empty string.
        if (!table.empty()) ScrMakeStringValue(context, table, record, true);
        return 0;
    }
    case kViewName: ScrMakeStringValue(context, ScriptName(), record, true); return 0;
    case kViewParent:
    case kViewDocument: ScrMakeObjectValue(ScrDocumentWrapper(doc_, true), record); return 0;
    case kViewType: SetViewResult(record, kRecConstant, ScrViewTypeConstant(kind_)); return 0;
    case kViewOnSwitchToMacro:
    case kViewOnSwitchFromMacro: {
        const bool entering = get.id == kViewOnSwitchToMacro;
        ScrMakeStringValue(context, services.switchMacro ? services.switchMacro(doc_, layout, entering) : std::string(),
                           record, true);
        return 0;
    }
    case kFormCurrentPageNum:
    case kFormNumPages:
        if (HasPages()) {
            // Both callbacks have the same signature, so one is picked by id and then called once.
            const auto read = get.id == kFormNumPages ? services.pageCount : services.currentPage;
            SetViewResult(record, kRecInteger, read ? read(layout) : 0);
            return 0;
        }
        break;
    case kReportNumColumns:
        if (ClassNumber() != kClassReport) break;
        SetViewResult(record, kRecInteger, services.columnCount ? services.columnCount(layout) : 1);
        return 0;
    case kFormHideMargins:
        if (!HasPages()) break;
        SetViewResult(record, kRecInteger, services.hidesMargins && services.hidesMargins(layout) ? -1 : 0);
        return 0;
    default: break;
    }
    return ScrDispatchMessage(this, context, kMsgGetProperty, nullptr, &get);
}

// Ids without a case here, such as the main table and type, go to ScrDispatchMessage. LiveLayout
// is checked before the switch, so SetTimerInterval and Rename can use layout_ directly.
uint32_t AScriptView::SetProperty(void* context, ScrPropertyBlock& set) {
    void* layout = LiveLayout();
    if (!set.record || !layout) return 0;
    const ScrViewServices& services = ViewServices();
    ScrValueRecord& value = *set.record;
    switch (set.id) {
    case kViewMenuBar:
        // A missing callback and a name the callback refuses raise the same error.
        if (!services.setMenuBar || !services.setMenuBar(doc_, layout, ScrArgumentText(value)))
            ScrRaiseError(context, kErrNoSuchMenu);
        return 0;
    case kViewTimerInterval: return SetTimerInterval(context, ScrArgumentNumber(value));
    case kViewVisible:
        if (services.setHidden) services.setHidden(layout, ScrArgumentNumber(value) == 0);
        return 0;
    case kViewName: return Rename(context, ScrArgumentText(value));
    case kViewOnSwitchToMacro:
    case kViewOnSwitchFromMacro:
        if (services.setSwitchMacro)
            services.setSwitchMacro(doc_, layout, set.id == kViewOnSwitchToMacro, ScrArgumentText(value));
        return 0;
    case kFormCurrentPageNum: {
        if (!HasPages()) break;
        const int64_t page = ScrArgumentNumber(value);
        const uint16_t count = services.pageCount ? services.pageCount(layout) : 0;
        // The test runs on the 64-bit number because the later cast keeps 16 bits: 65537 would
        // otherwise turn into page 1. Without a pageCount callback the count is 0 and every page
        // is refused.
        if (page < 1 || page > count) {
            ScrRaiseError(context, kErrPageOutOfRange);
            return 0;
        }
        if (services.selectPage) services.selectPage(doc_, layout, static_cast<uint16_t>(page));
        return 0;
    }
    case kFormHideMargins:
        if (!HasPages()) break;
        if (services.setHidesMargins) services.setHidesMargins(doc_, layout, ScrArgumentNumber(value) != 0);
        return 0;
    case kReportNumColumns: {
        if (ClassNumber() != kClassReport) break;
        const int64_t count = ScrArgumentNumber(value);
        if (count < 1 || count > kReportColumnsMax) {
            ScrRaiseError(context, kErrBadArgument);
            return 0;
        }
        if (services.setColumnCount) services.setColumnCount(doc_, layout, static_cast<uint16_t>(count));
        return 0;
    }
    default: break;
    }
    return ScrDispatchMessage(this, context, kMsgSetProperty, nullptr, &set);
}

// The main window's timer whose id is the layout runs at the stored
// interval, never below the floor; 0 stops it (the stored value stays at
// the floor). Giving the interval a running timer already has changes
// nothing; a stopped timer starts again with it.
uint32_t AScriptView::SetTimerInterval(void* context, int64_t value) {
    // The upper limit keeps the cast to int32_t below from changing the value.
    if (value < 0 || value > INT32_MAX) {
        ScrRaiseError(context, kErrBadArgument);
        return 0;
    }
    const auto interval = std::max(static_cast<int32_t>(value), kViewTimerFloor);
    // The comparison uses the raised value: with a timer running at 200, setting 50 also gives 200
    // and returns here. Going on would restart the timer and put off its next tick.
    if (value != 0 && interval == timerInterval_ && timerRunning_) return 0;
    timerInterval_ = interval;
    HWND frame = App().mainWindow;
    if (!frame) return 0;
    KillTimer(frame, TimerId(layout_));
    // A value of 0 skips SetTimer, so the KillTimer above is what stops the timer. If SetTimer
    // fails the flag stays false, and giving the same interval again makes a new attempt.
    timerRunning_ = value != 0 && SetTimer(frame, TimerId(layout_), static_cast<UINT>(interval), nullptr) != 0;
    return 0;
}

// A new name: not empty; not the view's own name as it stands, nor another
// view's in any case (its own in another case is taken).
uint32_t AScriptView::Rename(void* context, const std::string& name) {
    if (name.empty()) {
        ScrRaiseError(context, kErrEmptyViewName);
        return 0;
    }
    // The cut comes before the comparisons, so a 70-character name is checked as the 63 characters
    // that would be stored. Otherwise two long names differing only after that point could both be
    // accepted.
    const std::string wanted = name.substr(0, kViewNameMax);
    const ScrViewServices& services = ViewServices();
    if (wanted == ScriptName() || (services.nameTaken && services.nameTaken(doc_, layout_, wanted))) {
        ScrRaiseError(context, kErrViewNameTaken);
        return 0;
    }
    if (services.setName) services.setName(doc_, layout_, wanted);
    return 0;
}

AScriptView* ScrWrapView(DocumentRecord* doc, void* layout) {
    if (!doc || !layout || !ViewServices().holds || !ViewServices().holds(doc, layout)) return nullptr;
    // Wrappers are looked up by layout address. One that belongs to another document, or was
    // forgotten and has none, is not reused: Forget stops its timer, whose id the new wrapper
    // would share, before it is released.
    if (auto* known = dynamic_cast<AScriptView*>(ScrWrapperOfObject(layout))) {
        if (known->OwningDocument() == doc) return known;
        known->Forget();
        ScrReleaseWrapper(known);
    }
    const uint16_t kind = ViewServices().kind ? ViewServices().kind(layout) : 0;
    auto* wrapper = new AScriptView(doc, layout, kind);
    wrapper->SetParent(ScrDocumentWrapper(doc, true));
    ScrRegisterWrapper(wrapper, false);
    return wrapper;
}

}  // namespace app::script
