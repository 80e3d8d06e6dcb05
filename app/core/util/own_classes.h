// Small classes many subsystems share: the program's two exceptions (single
// static objects thrown by pointer), the resource holder, the three-state
// value, the cached checksum, positions and justification, bounds-checked
// object arrays and the tab-separated text table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace app {

// The base of the program's own object classes.
class AObject {
public:
    virtual ~AObject() = default;
};

class AException : public AObject {};
class ABoundaryException : public AException {};
class AWindowsException : public AException {};
// The class library's resource exception (a missing or unloadable resource).
class AResourceException : public AException {};

// Throw the static instance; handlers must not delete it.
[[noreturn]] void ThrowBoundaryException();
[[noreturn]] void ThrowWindowsException();
[[noreturn]] void ThrowResourceException();

// A resource of the language bundle.
class ARCData : public AObject {
public:
    ARCData(const char* name, const char* type);
    ~ARCData() override { Free(); }
    ARCData(const ARCData&) = delete;
    ARCData& operator=(const ARCData&) = delete;

    virtual void Assign(const ARCData& other);
    virtual ARCData* Clone() const;
    virtual void FindById(int id, const char* type);
    virtual void FindByName(const char* name, const char* type);
    virtual void Load();
    virtual void Free();
    virtual void Unload();
    virtual const void* GetData() const { return data_; }
    virtual void SetData(const void* data) { data_ = data; }
    DWORD Size() const;

protected:
    ARCData() = default;
    // Finds and loads resource `id` of `type` (the resource exception when
    // it is missing).
    ARCData(int id, const char* type) { FindById(id, type); }

private:
    HRSRC resource_ = nullptr;
    HGLOBAL loaded_ = nullptr;
    const void* data_ = nullptr;
};

// Three states in the low two bits: -1 undetermined, 0 false, 1 true.
class ThreeState : public AObject {
public:
    ThreeState() = default;
    // 0 false, -1 undetermined, anything else true.
    explicit ThreeState(int value) { Set(value == 0 ? 0 : value == -1 ? -1 : 1); }
    ThreeState(const ThreeState& o) : AObject() { bits_ = (bits_ & ~3u) | (o.bits_ & 3u); }
    ThreeState& operator=(const ThreeState& o) {
        if (this != &o) bits_ = (bits_ & ~3u) | (o.bits_ & 3u);
        return *this;
    }
    int Value() const { return (bits_ & 3u) == 3u ? -1 : static_cast<int>(bits_ & 3u); }
    bool Undetermined() const { return Value() == -1; }
    // a's value unless a equals b, then c's.
    static ThreeState Combine(const ThreeState& a, const ThreeState& b, const ThreeState& c) {
        return a.Value() == b.Value() ? c : a;
    }
    static const ThreeState& Undefined();
    static const ThreeState& False();
    static const ThreeState& True();

private:
    void Set(int v) { bits_ = (bits_ & ~3u) | (static_cast<uint32_t>(v) & 3u); }
    uint32_t bits_ = 0;
};

// A 32-bit comparison value computed on demand by the derived class.
class AChecksum {
public:
    virtual ~AChecksum() = default;
    // Throws ABoundaryException* when the value cannot be computed.
    uint32_t GetValue();
    void MarkUnknown() { unknown_ = 1; }
    static bool Equals(AChecksum& a, AChecksum& b);
    static bool Differs(AChecksum& a, AChecksum& b);
    // The stored state as it is, without computing (archive form).
    bool IsUnknown() const { return unknown_ != 0; }
    uint32_t StoredValue() const { return value_; }
    void SetStored(bool unknown, uint32_t value) {
        unknown_ = unknown ? 1 : 0;
        value_ = unknown ? 0 : value;
    }

protected:
    // Sets value_ and clears unknown_ when the value can be computed.
    virtual void Compute() {}
    uint32_t value_ = 0;
    uint16_t unknown_ = 1;
};

class APos : public AObject {
public:
    APos(int32_t a = 0, int32_t b = 0) : a_(a), b_(b) {}
    int32_t First() const { return a_; }
    int32_t Second() const { return b_; }
    void Set(int32_t a, int32_t b) {
        a_ = a;
        b_ = b;
    }

protected:
    int32_t a_, b_;
};
class APicturePos : public APos {
public:
    using APos::APos;
    bool Equals(const APicturePos& o) const { return a_ == o.a_ && b_ == o.b_; }
    bool NotEquals(const APicturePos& o) const { return !Equals(o); }
};
class ALabelPos : public APos {
public:
    using APos::APos;
};

class AXJustify : public AObject, public AChecksum {
public:
    // From style bits masked with 0x2070: 0x20 → 1, 0x40 → 2, 0x2000 → 3.
    explicit AXJustify(uint32_t styleBits);
    AXJustify(const ThreeState& state, uint16_t justification);
    AXJustify(const AXJustify& o);
    AXJustify& operator=(const AXJustify& o);
    bool Flag() const { return flag_ & 1u; }
    uint16_t Justification() const { return justification_; }
    // The flag word and the justification as stored (archive form).
    uint16_t FlagWord() const { return flag_; }
    void SetStored(uint16_t flagWord, uint16_t justification) {
        flag_ = flagWord;
        justification_ = justification;
        MarkUnknown();
    }

protected:
    void Compute() override;

private:
    uint16_t flag_ = 0;
    uint16_t justification_ = 0;
};

// An object array with bounds-checked access; the owning kind deletes its
// elements (last to first) when destroyed.
class ACheckedObArray : public AObject {
public:
    explicit ACheckedObArray(bool owning = false) : owning_(owning) {}
    ~ACheckedObArray() override;
    ACheckedObArray(const ACheckedObArray&) = delete;
    ACheckedObArray& operator=(const ACheckedObArray&) = delete;

    void Add(AObject* o) { items_.push_back(o); }
    int Count() const { return static_cast<int>(items_.size()); }
    AObject* GetAtChecked(int index) const;
    AObject*& ElementAtChecked(int index);
    // Cyclic steps to the count-th non-null element; the start index when
    // count <= 0 or no element is non-null.
    int NextNonNull(int index, int count) const;
    int PrevNonNull(int index, int count) const;

private:
    int Step(int index, int count, int direction) const;
    std::vector<AObject*> items_;
    bool owning_;
};

// Rows of cells from a block of text.
class TextTable : public AObject {
public:
    // Rows end at CR, LF or CR LF, cells are separated by TAB; the marked
    // variant ends rows at 11 or 12 (12 sets the page mark), cells at 3.
    TextTable(const char* text, size_t length, bool marked = false);
    std::string Cell(int row, int column) const;
    int SetCell(int row, int column, const std::string& text);
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int MaxCells() const { return maxCells_; }
    bool Rectangular() const { return rectangular_; }
    bool PageMark() const { return pageMark_; }

private:
    void Recount();
    std::vector<std::vector<std::string>> rows_;
    int maxCells_ = 0;
    bool rectangular_ = false;
    bool pageMark_ = false;
};

// Deletes an object through its virtual destructor; 0 for null.
int ObjCallDestroy(AObject* object);

}  // namespace app
