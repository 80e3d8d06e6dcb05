/*
 * Builds an envelope view and writes the address, salutation and plain text parts that go on it or
 * into a letter. An address or salutation starts as a list of pieces, each literal text or a field
 * id. With a letter editor open the list is written there as it stands; otherwise it is flattened
 * to a string with stored field references and becomes a text object in the body. Parts return the
 * slot of the object they made, or 0. BuildView turns the assistant's orientation, paper code and
 * two sides into a page and printer settings, then has the parts placed on the new layout.
 */
#include "envelope_assistant.h"

#include <algorithm>

#include "app_services.h"
#include "design/parts.h"
#include "device_modes.h"
#include "envelope_paper.h"
#include "field_info.h"
#include "layout/current_layout.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "model/view_records.h"
#include "part_placement.h"
#include "platform/win_memory.h"
#include "text_tokens.h"
#include "view_context.h"

namespace asst {

namespace {

// The document's counter that numbers new envelopes' default names.
constexpr int kEnvelopeNameCounter = 7;
constexpr uint32_t kPictureType = 6;

std::string StoredField(uint32_t id) {
    objects::StoredRef ref;
    ref.id = id;
    ref.instance = 1;
    return objects::FormatStoredRef(ref);
}

// A piece whose field is 0 counts as literal text, so field id 0 never becomes a reference.
std::string StoredText(const std::vector<TextPiece>& pieces) {
    std::string text;
    for (const TextPiece& piece : pieces) text += piece.field ? StoredField(piece.field) : piece.text;
    return text;
}

// For an id the document does not know, the test stops before info.type is read.
bool FieldShowsText(DocumentRecord* doc, uint32_t field) {
    schema::FieldInfo info{};
    return schema::FldGetInfoIfValid(doc, field, &info) && info.type != kPictureType;
}

// A text object in the body at the part's rectangle, scaled and kept
// inside the body.
uint16_t PlaceBodyText(const APartAssistant& part, int32_t xScale, int32_t yScale, const std::string& text, bool stored) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout || text.empty()) return 0;
    const views::PartRef ref = AsstTargetRef(layout, kTargetBody);
    const views::LRect body = views::LayoutGetPartRefRect(layout, ref);
    // Scaling comes before the clamp, since a rectangle that fits the body unscaled may reach past
    // it once scaled.
    const views::LRect at = AsstClampIntoTarget(AsstToLRect(part.ScaledRect(xScale, yScale)), body);
    // The flag tells whether the text carries references made by StoredText; the plain text part
    // passes false.
    return AsstCreateText(layout, ref, at, text, stored, part.Style());
}

// A paragraph of the letter at the part's place: the pieces between two
// line breaks.
void WriteParagraph(const APartAssistant& part, int32_t xScale, int32_t yScale, std::vector<TextPiece> pieces) {
    AsstPlaceLetterParagraph(part, xScale, yScale);
    // The list is taken by value because the breaks are added to it. An empty list still writes
    // both breaks.
    pieces.insert(pieces.begin(), TextPiece{"\r\n"});
    pieces.push_back(TextPiece{"\r\n"});
    AsstWriteIntoLetter(part.Owner(), pieces);
}

// The default printer's settings turned to the envelope's orientation and
// given its paper; null without a printer.
HGLOBAL EnvelopeDevMode(bool landscape, uint16_t paperCode, int32_t width, int32_t height) {
    HGLOBAL devMode = app::PrintGetDefaultDevMode(nullptr);
    if (!devMode) return nullptr;
    if (auto* dm = static_cast<DEVMODEA*>(::GlobalLock(devMode))) {
        // A driver heeds dmOrientation only when its bit in dmFields is set. The lock is released
        // before the handle is passed on for the paper size, and the caller becomes responsible
        // for the handle returned.
        dm->dmFields |= DM_ORIENTATION;
        dm->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        ::GlobalUnlock(devMode);
    }
    app::PrintSetPaperSize(devMode, paperCode, width, height);
    return devMode;
}

}  // namespace

std::vector<AddressEntry> AsstAddressEntries(const app::AMailAssistantRes& formats) {
    std::vector<AddressEntry> out;
    if (formats.IsEnd()) return out;
    // Items past kSlots are ignored. The items read are those of the record the cursor of
    // `formats` stands on, so the caller has to seek first.
    const int count = static_cast<int>(std::min<uint32_t>(formats.ItemCount(), app::AMailAssistantRes::kSlots));
    for (int i = 0; i < count; ++i) {
        const uint32_t field = formats.ItemField(i);
        if (field) out.push_back(AddressEntry{field, formats.ItemLine(i), formats.ItemPrefix(i), formats.ItemSuffix(i)});
    }
    return out;
}

std::vector<TextPiece> AsstAddressPieces(DocumentRecord* doc, const std::vector<AddressEntry>& entries) {
    std::vector<TextPiece> pieces;
    int line = 0;
    bool first = true;
    for (const AddressEntry& entry : entries) {
        if (!FieldShowsText(doc, entry.field)) continue;
        if (!first) pieces.push_back(TextPiece{entry.line > line ? "\n" : " "});
        line = std::max(line, entry.line);
        first = false;
        if (!entry.before.empty()) pieces.push_back(TextPiece{entry.before});
        pieces.push_back(TextPiece{{}, entry.field});
        if (!entry.after.empty()) pieces.push_back(TextPiece{entry.after});
    }
    return pieces;
}

std::string AsstAddressText(DocumentRecord* doc, const std::vector<AddressEntry>& entries) {
    return StoredText(AsstAddressPieces(doc, entries));
}

std::vector<TextPiece> AsstSalutationPieces(uint32_t firstField, uint32_t secondField, const std::string& opening,
                                            const std::string& closing) {
    std::vector<TextPiece> pieces;
    if (!opening.empty()) pieces.push_back(TextPiece{opening});
    bool before = !opening.empty();
    // With the opening "Dear", fields 5 and kNoFieldId and the closing ":", the pieces are "Dear",
    // a blank, field 5 and ":". The closing gets no blank before it, and without an opening the
    // first field gets none either.
    for (uint32_t field : {firstField, secondField}) {
        if (field == kNoFieldId) continue;
        if (before) pieces.push_back(TextPiece{" "});
        pieces.push_back(TextPiece{{}, field});
        before = true;
    }
    if (!closing.empty()) pieces.push_back(TextPiece{closing});
    return pieces;
}

std::string AsstSalutationText(uint32_t firstField, uint32_t secondField, const std::string& opening,
                               const std::string& closing) {
    return StoredText(AsstSalutationPieces(firstField, secondField, opening, closing));
}

int ASalutationPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    if (AsstLetterEditor(Owner())) {
        WriteParagraph(*this, xScale, yScale, AsstSalutationPieces(m_first, m_second, m_opening, m_closing));
        return 0;
    }
    return PlaceBodyText(*this, xScale, yScale, Text(), true);
}

int AEnvelopeTextPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    if (!m_ownObject && AsstLetterEditor(Owner())) {
        AsstPlaceLetterParagraph(*this, xScale, yScale);
        AsstWriteIntoLetter(Owner(), {TextPiece{m_text}});
        return 0;
    }
    return PlaceBodyText(*this, xScale, yScale, m_text, false);
}

uint16_t AInsideAddressPartAssistant::PlaceOwnObject(int32_t xScale, int32_t yScale) {
    if (m_entries.empty()) return 0;
    views::LayoutRecord* layout = AsstBuildLayout();
    // When every field is left out the text is empty, and PlaceBodyText then makes no object and
    // returns 0.
    const std::string text = AsstAddressText(layout ? layout->document : nullptr, m_entries);
    return PlaceBodyText(*this, xScale, yScale, text, true);
}

int AInsideAddressPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    if (AsstLetterEditor(Owner())) {
        views::LayoutRecord* layout = AsstBuildLayout();
        WriteParagraph(*this, xScale, yScale, AsstAddressPieces(layout ? layout->document : nullptr, m_entries));
        return 0;
    }
    return PlaceOwnObject(xScale, yScale);
}

int AEnvelopeAddressPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    // PlaceOwnObject is called directly, without asking for a letter editor, so the address never
    // goes into letter text. Slot 0 leaves the owner's letter index as it was.
    const uint16_t slot = PlaceOwnObject(xScale, yScale);
    if (slot && Owner()) Owner()->SetLetterIndex(slot);
    return slot;
}

AEnvelopeAssistant::AEnvelopeAssistant(DocumentRecord* doc) : AAssistant(doc) {
    char name[views::kLayoutNameSize] = {};
    DocumentRecord* target = doc ? doc : app::CurrentView().document;
    // A null doc reaches the base class unchanged; only the name lookup falls back to the current
    // view's document. If no name can be made, m_name stays as the base class left it.
    if (views::LayoutMakeDefaultName(target, views::kKindEnvelope, name, nullptr)) m_name = name;
}

// The members are listed by hand here and again in Assign. A new setting has to be added to both,
// or Clone returns a copy holding its default.
AEnvelopeAssistant::AEnvelopeAssistant(const AEnvelopeAssistant& other)
    : AAssistant(other),
      m_landscape(other.m_landscape),
      m_paperCode(other.m_paperCode),
      m_sideA(other.m_sideA),
      m_sideB(other.m_sideB) {}

void AEnvelopeAssistant::Assign(const AAssistant& other) {
    AAssistant::Assign(other);
    // The base part is copied from any kind of assistant, the envelope settings only from another
    // envelope.
    if (const auto* envelope = dynamic_cast<const AEnvelopeAssistant*>(&other); envelope && envelope != this) {
        m_landscape = envelope->m_landscape;
        m_paperCode = envelope->m_paperCode;
        m_sideA = envelope->m_sideA;
        m_sideB = envelope->m_sideB;
    }
}

HGLOBAL AEnvelopeAssistant::BuildView() {
    DocumentRecord* doc = Document() ? Document() : app::CurrentView().document;
    const uint16_t mainTable = ChooseMainTable(1);
    // Leaving here, before any printer settings or layout exist, means there is nothing to
    // release.
    if (TableDialogCancelled()) return nullptr;
    const EnvelopePage paper = EnvelopePageOf(fields::MeasureValue{m_sideA.unit, m_sideA.amount},
                                              fields::MeasureValue{m_sideB.unit, m_sideB.amount});
    views::LabelDefinition setup;
    const bool inches = paper.unit == fields::kUnitIn1000;
    setup.unitCode = inches ? views::kUnitInches : 0;
    // Thousandths of an inch, or of a millimetre (hundredths of a
    // centimetre x 100).
    setup.labelWidth = inches ? paper.width : paper.width * 100;
    // A metric height of 1100 (11 cm) becomes 110000 thousandths of a millimetre, which is 110 mm;
    // inch sizes already come in thousandths.
    setup.labelHeight = inches ? paper.height : paper.height * 100;
    setup.paperCode = m_paperCode;
    setup.printerSettings = EnvelopeDevMode(m_landscape != 0, m_paperCode, views::UnitsFromThousandths(setup.labelWidth, setup.unitCode),
                                            views::UnitsFromThousandths(setup.labelHeight, setup.unitCode));
    HGLOBAL handle = views::LayoutCreate(doc, views::kKindEnvelope, &setup);
    // The printer settings are freed here only when no layout was made; after a success this
    // function no longer touches them.
    if (!handle) {
        if (setup.printerSettings) ::GlobalFree(setup.printerSettings);
        return nullptr;
    }
    return PlacePartsOnNewLayout(handle, mainTable, views::kKindEnvelopeBits, false, RECT{}, kEnvelopeNameCounter);
}

}  // namespace asst
