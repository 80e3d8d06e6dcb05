/*
 * Implements shared helpers whose failures surface as pointers to static exception objects. A
 * resource holder finds a handle first, then loads its bytes, and its size needs just the handle.
 * Checksum values are cached: changes mark them unknown, and the next GetValue has the derived
 * class recompute them. The object array bounds-checks direct access, and the text table
 * re-measures its rows after parsing and after each edit.
 */
#include "own_classes.h"

#include <algorithm>

#include "app_state.h"
#include "platform/win_resources.h"

namespace app {

namespace {
// These have static storage, so a thrown pointer stays valid after the throwing function unwinds.
ABoundaryException boundaryException;
AWindowsException windowsException;
AResourceException resourceException;
}  // namespace

void ThrowBoundaryException() { throw &boundaryException; }
void ThrowWindowsException() { throw &windowsException; }
void ThrowResourceException() { throw &resourceException; }

// --- ARCData ---

ARCData::ARCData(const char* name, const char* type) {
    if (name) FindByName(name, type);
}

void ARCData::FindById(int id, const char* type) { FindByName(MAKEINTRESOURCE(id), type); }

void ARCData::FindByName(const char* name, const char* type) {
    // Free clears resource_, so it has to run before the new handle is stored. A failed search
    // leaves the holder empty.
    Free();
    resource_ = FindResourceA(App().resources, name, type);
    if (!resource_) ThrowResourceException();
    Load();
}

void ARCData::Load() {
    Unload();
    loaded_ = LoadResource(App().resources, resource_);
    data_ = loaded_ ? LockResource(loaded_) : nullptr;
    if (!data_) {
        Free();
        ThrowResourceException();
    }
}

void ARCData::Free() {
    Unload();
    resource_ = nullptr;
}

void ARCData::Unload() {
    data_ = nullptr;
    loaded_ = nullptr;
}

void ARCData::Assign(const ARCData& other) {
    if (&other == this) return;
    Free();
    // Just the handle is shared; the bytes are locked again through Load, so a pointer given to
    // SetData on the source is not carried over.
    resource_ = other.resource_;
    if (resource_) Load();
}

ARCData* ARCData::Clone() const {
    auto* copy = new ARCData();
    copy->Assign(*this);
    return copy;
}

DWORD ARCData::Size() const { return resource_ ? SizeofResource(App().resources, resource_) : 0; }

// --- ThreeState ---

const ThreeState& ThreeState::Undefined() {
    static const ThreeState s(-1);
    return s;
}
const ThreeState& ThreeState::False() {
    static const ThreeState s(0);
    return s;
}
const ThreeState& ThreeState::True() {
    static const ThreeState s(1);
    return s;
}

// --- AChecksum ---

uint32_t AChecksum::GetValue() {
    if (unknown_) Compute();
    // The base Compute does nothing, so the flag still being set means no value could be produced.
    if (unknown_) ThrowBoundaryException();
    return value_;
}

bool AChecksum::Equals(AChecksum& a, AChecksum& b) {
    try {
        return a.GetValue() == b.GetValue();
    } catch (AException*) {
        return false;
    }
}

bool AChecksum::Differs(AChecksum& a, AChecksum& b) {
    try {
        return a.GetValue() != b.GetValue();
    } catch (AException*) {
        // A failed computation gives false here and in Equals, so the two are not opposites.
        return false;
    }
}

// --- AXJustify ---

AXJustify::AXJustify(uint32_t styleBits) {
    // The whole masked value has to match: 0x60 has both the 0x20 and 0x40 bits and falls to 0, as
    // does 0x30.
    switch (styleBits & 0x2070u) {
        case 0x20: justification_ = 1; break;
        case 0x40: justification_ = 2; break;
        case 0x2000: justification_ = 3; break;
        default: justification_ = 0; break;
    }
    flag_ |= 1u;
    MarkUnknown();
}

AXJustify::AXJustify(const ThreeState& state, uint16_t justification) : justification_(justification) {
    if (state.Undetermined()) flag_ |= 1u;
    MarkUnknown();
}

AXJustify::AXJustify(const AXJustify& o) : AObject(), AChecksum() {
    justification_ = o.justification_;
    flag_ = o.flag_ & 1u;
    MarkUnknown();
}

AXJustify& AXJustify::operator=(const AXJustify& o) {
    if (this != &o) {
        justification_ = o.justification_;
        // Bit 0 comes from the source and the other bits stay: flag 6 assigned from flag 1 becomes
        // 7.
        flag_ = static_cast<uint16_t>((flag_ & ~1u) | (o.flag_ & 1u));
        MarkUnknown();
    }
    return *this;
}

void AXJustify::Compute() {
    // Adding 1 keeps a set flag with justification 0 (value 1) apart from a clear flag (value 0).
    value_ = Flag() ? static_cast<uint32_t>(justification_) + 1 : 0;
    unknown_ = 0;
}

// --- ACheckedObArray ---

ACheckedObArray::~ACheckedObArray() {
    if (owning_)
        for (size_t i = items_.size(); i-- > 0;) delete items_[i];
    items_.clear();
}

AObject* ACheckedObArray::GetAtChecked(int index) const {
    if (index < 0 || index >= Count()) ThrowBoundaryException();
    return items_[static_cast<size_t>(index)];
}

AObject*& ACheckedObArray::ElementAtChecked(int index) {
    if (index < 0 || index >= Count()) ThrowBoundaryException();
    return items_[static_cast<size_t>(index)];
}

int ACheckedObArray::Step(int index, int count, int direction) const {
    const int n = Count();
    if (count <= 0 || n == 0) return index;
    bool any = false;
    // Without a non-null element the loop below would never count down.
    for (AObject* o : items_) any = any || o;
    if (!any) return index;
    int at = index;
    while (count > 0) {
        // Adding n keeps the remainder non-negative: from 0 backwards with n = 4, -1 becomes 3.
        at = ((at + direction) % n + n) % n;
        if (items_[static_cast<size_t>(at)]) --count;
    }
    return at;
}

int ACheckedObArray::NextNonNull(int index, int count) const { return Step(index, count, 1); }
int ACheckedObArray::PrevNonNull(int index, int count) const { return Step(index, count, -1); }

// --- TextTable ---

TextTable::TextTable(const char* text, size_t length, bool marked) {
    if (!text || length == 0) return;
    std::vector<std::string> row(1);
    auto endRow = [&] {
        rows_.push_back(std::move(row));
        row.assign(1, std::string());
    };
    const char cellSeparator = marked ? '\3' : '\t';
    for (size_t i = 0; i < length && text[i]; ++i) {
        const char c = text[i];
        if (!marked && (c == '\r' || c == '\n')) {
            if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
            endRow();
        } else if (marked && (c == '\13' || c == '\14')) {
            if (c == '\14') pageMark_ = true;
            endRow();
        } else if (c == cellSeparator) {
            row.emplace_back();
        } else {
            row.back() += c;
        }
    }
    // Unterminated text still forms a row, while a final line end adds no extra one; a lone
    // separator counts as two empty cells.
    if (row.size() > 1 || !row[0].empty()) endRow();
    Recount();
}

void TextTable::Recount() {
    maxCells_ = 0;
    for (const auto& r : rows_) maxCells_ = std::max(maxCells_, static_cast<int>(r.size()));
    rectangular_ = !rows_.empty();
    for (const auto& r : rows_) rectangular_ = rectangular_ && static_cast<int>(r.size()) == maxCells_;
}

std::string TextTable::Cell(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0) return {};
    const auto& r = rows_[static_cast<size_t>(row)];
    return column < static_cast<int>(r.size()) ? r[static_cast<size_t>(column)] : std::string();
}

int TextTable::SetCell(int row, int column, const std::string& text) {
    if (row < 0 || column < 0) return 0;
    // Rows created to fill a gap hold no cells: setting (2, 1) in an empty table gives rows of 0,
    // 0 and 2 cells, so it is not rectangular.
    if (row >= RowCount()) rows_.resize(static_cast<size_t>(row) + 1);
    auto& r = rows_[static_cast<size_t>(row)];
    if (column >= static_cast<int>(r.size())) r.resize(static_cast<size_t>(column) + 1);
    r[static_cast<size_t>(column)] = text;
    Recount();
    return 1;
}

int ObjCallDestroy(AObject* object) {
    if (!object) return 0;
    delete object;
    return 1;
}

}  // namespace app
