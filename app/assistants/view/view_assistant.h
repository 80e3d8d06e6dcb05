// The view assistants' common ground: the assistant base that holds the
// user's choices for one new view, its part assistants, the choice of the
// main table, the scale frame in which parts are placed and the mode the
// view takes once the new layout is built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document_records.h"
#include "platform/afx/afxcoll.h"
#include "platform/afx/afxobject.h"
#include "platform/win_types.h"
#include "resource_tables.h"

namespace asst {

// Field ids in the array form `AddTablesOf` takes.
inline CDWordArray AsstFieldIdArray(const std::vector<uint32_t>& fields) {
    CDWordArray ids;
    for (uint32_t id : fields) ids.Add(id);
    return ids;
}

// View kinds an assistant can build.
inline constexpr int kKindForm = 16;
inline constexpr int kKindReport = 32;
inline constexpr int kKindMailingLabels = 64;
inline constexpr int kKindFormLetter = 272;
inline constexpr int kKindWorksheet = 2048;
inline constexpr int kKindCrosstab = 6144;
inline constexpr int kKindChart = 16416;
inline constexpr int kKindEnvelope = 32784;
// Worksheet and crosstab share this bit.
inline constexpr int kKindGridBit = 0x800;

// The table choice before the run asks anything.
inline constexpr uint16_t kNoTableChoice = 0xFFFF;

class AAssistant;

// One element of a layout template: places its objects into the new layout
// at the assistant's scale. Its rectangle is in the owner's assistant
// units; styles are named-style indexes, -1 for none.
class APartAssistant {
public:
    APartAssistant(int partType, const RECT& rect) : m_partType(partType), m_rect(rect) {}
    APartAssistant(int partType, AAssistant* owner, const RECT& rect, int style, int headerStyle, int footerStyle)
        : m_partType(partType), m_rect(rect), m_owner(owner), m_style(style), m_headerStyle(headerStyle),
          m_footerStyle(footerStyle) {}
    virtual ~APartAssistant() = default;
    virtual std::unique_ptr<APartAssistant> Clone() const { return std::unique_ptr<APartAssistant>(new APartAssistant(*this)); }
    // The base places nothing.
    virtual int PlaceObjects(int32_t xScale, int32_t yScale) {
        (void)xScale;
        (void)yScale;
        return 0;
    }
    // The fields the part uses, at most `max` into `ids`; how many.
    virtual int GetFieldIds(uint32_t* ids, int max) const {
        (void)ids;
        (void)max;
        return 0;
    }
    // A 32-bit value per field, parallel to GetFieldIds; how many.
    virtual int GetFieldValues(int32_t* values, int max) const {
        (void)values;
        (void)max;
        return 0;
    }
    // A setting of the part (its summary function, its series kind); -1.
    virtual int GetKind() const { return -1; }
    // The part's principal field; -1 for none.
    virtual uint32_t GetKeyField() const { return 0xFFFFFFFFu; }
    int PartType() const { return m_partType; }
    const RECT& Rect() const { return m_rect; }
    // A part placed before this one may move it (a title taller than planned).
    void SetRect(const RECT& rect) { m_rect = rect; }
    // The rectangle scaled into layout units.
    RECT ScaledRect(int32_t xScale, int32_t yScale) const {
        return RECT{m_rect.left * xScale, m_rect.top * yScale, m_rect.right * xScale, m_rect.bottom * yScale};
    }
    AAssistant* Owner() const { return m_owner; }
    int Style() const { return m_style; }
    int HeaderStyle() const { return m_headerStyle; }
    int FooterStyle() const { return m_footerStyle; }

protected:
    APartAssistant(const APartAssistant&) = default;

private:
    int m_partType;
    RECT m_rect;
    AAssistant* m_owner = nullptr;
    int m_style = -1;
    int m_headerStyle = -1;
    int m_footerStyle = -1;
};

// The part assistants of one assistant, in placing order; owns them.
class APartAssistantList {
public:
    APartAssistantList() = default;
    APartAssistantList(const APartAssistantList& other) { CloneFrom(other); }
    APartAssistantList& operator=(const APartAssistantList& other) {
        if (this != &other) CloneFrom(other);
        return *this;
    }
    void Add(std::unique_ptr<APartAssistant> part) {
        if (part) m_parts.push_back(std::move(part));
    }
    // At `index` (clamped to the list).
    void Insert(int index, std::unique_ptr<APartAssistant> part);
    void RemoveAll() { m_parts.clear(); }
    // Deletes the part at `index` (nothing when there is none).
    void RemoveAt(int index) {
        if (index >= 0 && index < GetCount()) m_parts.erase(m_parts.begin() + index);
    }
    int GetCount() const { return static_cast<int>(m_parts.size()); }
    APartAssistant* GetAt(int i) const { return m_parts.at(static_cast<size_t>(i)).get(); }
    // Replaces the list with clones of `other`'s parts.
    void CloneFrom(const APartAssistantList& other);

private:
    std::vector<std::unique_ptr<APartAssistant>> m_parts;
};

// Index of the first part of `partType` searching cyclically from `start`;
// -1 when the list is empty or none matches.
int AsstPartIndexById(const APartAssistantList& parts, int partType, int start);
// The part at AsstPartIndexById; null when none matches.
inline APartAssistant* AsstFindPartById(const APartAssistantList& parts, int partType, int start) {
    const int at = AsstPartIndexById(parts, partType, start);
    return at < 0 ? nullptr : parts.GetAt(at);
}

// What the main-table choice asks of the document and the user.
class MainTableQueries {
public:
    virtual ~MainTableQueries() = default;
    virtual uint16_t TableCount(DocumentRecord* doc) = 0;
    // The main table of the current layout; 0 when there is no layout.
    virtual uint16_t CurrentLayoutMainTable() = 0;
    // The table dialog: false when the user cancelled, else the choice in
    // `chosen`.
    virtual bool AskTable(DocumentRecord* doc, uint16_t preselected, const CWordArray& offered, uint16_t* chosen) = 0;
};

// Everything one new view is made from. Gets return the shown value in the
// base and sets return 0 ("not taken") without storing, unless a kind
// answers them.
class AAssistant : public CObject {
    DECLARE_DYNAMIC(AAssistant)
public:
    // doc null: the current document.
    explicit AAssistant(DocumentRecord* doc);
    AAssistant(const AAssistant& other);
    AAssistant& operator=(const AAssistant&) = delete;
    ~AAssistant() override;

    virtual void Assign(const AAssistant& other);
    virtual AAssistant* Clone() const { return new AAssistant(*this); }
    virtual AAssistant* GetCrosstab() { return nullptr; }
    virtual int GetFieldArrangement() const { return -1; }
    virtual int SetFieldArrangement(int) { return 0; }
    virtual int GetScreenFit() const { return m_screenFit; }
    virtual int SetScreenFit(int flag) {
        m_screenFit = flag;
        return 1;
    }
    virtual int GetColumnar() const { return 0; }
    virtual int SetColumnar(int) { return 0; }
    // The table id of the new view's main table; 0 when the user cancelled
    // the table dialog (the run is then cancelled too).
    virtual uint16_t ChooseMainTable(int ask);
    virtual void AddTablesOf(const CDWordArray& fieldIds);
    virtual int SetTableChoice(uint16_t table) {
        m_tableChoice = static_cast<int16_t>(table);
        return 1;
    }
    virtual int GetDetailTable() const { return -1; }
    virtual int AddAlternateTablesOf(const CDWordArray&) { return 0; }
    virtual int SetDetailTable(uint16_t) { return 0; }
    virtual int GetReserved1() const { return 0; }
    virtual int SetReserved1(int) { return 0; }
    virtual int GetReserved2() const { return 0; }
    virtual int SetReserved2(int) { return 0; }
    virtual void GetRect(RECT* out) const {
        if (out) *out = m_rect;
    }
    virtual int SetRect(const RECT& rect) {
        m_rect = rect;
        return 1;
    }
    virtual int GetColumnCount() const { return 1; }
    virtual int SetColumnCount(int) { return 0; }
    virtual int GetKindOption() const { return 0; }
    virtual int SetKindOption(int) { return 0; }
    // The handle of the new layout; the base builds nothing.
    virtual HGLOBAL BuildView() { return nullptr; }
    virtual int SetEnvelopeOrientation(int32_t) { return 0; }
    virtual int SetEnvelopeSize(uint16_t) { return 0; }
    virtual int SetEnvelopeSideA(const app::UnitLength&) { return 0; }
    virtual int SetEnvelopeSideB(const app::UnitLength&) { return 0; }

    // Where the main-table choice looks; null: the document and the table
    // dialog of the program.
    void SetMainTableQueries(MainTableQueries* queries) { m_queries = queries; }
    bool TableDialogCancelled() const { return m_tableDialogCancelled; }

    DocumentRecord* Document() const { return m_document; }
    const CWordArray& Tables() const { return m_tables; }
    int16_t TableChoice() const { return m_tableChoice; }
    int StyleIndex() const { return m_styleIndex; }
    void SetStyleIndex(int index) { m_styleIndex = index; }
    int LetterIndex() const { return m_letterIndex; }
    void SetLetterIndex(int index) { m_letterIndex = index; }
    // The global-memory handle of the layout BuildView made; null before.
    HGLOBAL LayoutHandle() const { return m_layoutHandle; }
    APartAssistantList& Parts() { return m_parts; }
    const APartAssistantList& Parts() const { return m_parts; }

    std::string m_name;
    std::string m_menuName;

protected:
    // Takes the new layout `handle` as the one this assistant built: names
    // it, gives its body the main table and the kind bits, places the parts
    // at the scale that takes the assistant rectangle onto its page (cut to
    // `workArea` with screen fit) and counts up the document's name counter
    // `nameCounter`. Null when the layout cannot be locked.
    HGLOBAL PlacePartsOnNewLayout(HGLOBAL handle, uint16_t mainTable, uint32_t kindBits, bool screenFit,
                                  const RECT& workArea, int nameCounter);

    RECT m_rect{};
    void* m_layout = nullptr;
    HGLOBAL m_layoutHandle = nullptr;
    DocumentRecord* m_document;
    APartAssistantList m_parts;
    int m_letterIndex = -1;
    int m_styleIndex = 0;
    int m_screenFit = 0;
    CWordArray m_tables;
    int16_t m_tableChoice = -1;

private:
    uint16_t AskTable(uint16_t preselected, const CWordArray& offered);
    MainTableQueries* m_queries = nullptr;
    bool m_tableDialogCancelled = false;
};

// The x and y factors that take the assistant rectangle onto the page:
// with screen fit the page is first cut to the working area (both in layout
// units). A factor that would be 0 is 1.
struct ScaleFactors {
    int32_t x;
    int32_t y;
};
ScaleFactors AsstComputeScale(const RECT& page, const RECT& assistantRect, bool screenFit, const RECT& workArea);

// How the view switches mode once an assistant has built its layout.
struct ModeAfterBuild {
    bool switchMode;     // form letters keep the view as it is
    bool keepOptionBit;  // bit 0x40 of the option word stays set
    int mode;            // for ViewSwitchMode (mode, 1)
};
// `rememberedMode` is the mode word masked with 0x47 before the build,
// `optionBitBefore` whether bit 0x40 of the option word was set then.
ModeAfterBuild AsstModeAfterBuild(int kind, int rememberedMode, bool optionBitBefore, bool designAfterDataPref);

}  // namespace asst
