// The engine's record filter of a scan, applied to the record bytes.
#include "record_filter.h"

#include "expr_types.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace lqdbf {
namespace {

// The comparison the engine makes on the converted value.
bool TestHolds(const RecordFilterTest& test, const void* value) {
    const bool blank = !value || (test.type == kValueText && *static_cast<const char*>(value) == 0);
    // blank has to be worked out before this line, because afterwards a missing value can no
    // longer be told from a real pointer.
    if (!value) value = "";
    if (test.kind == kFilterBeginsWith)
        return CmpPrefix(static_cast<const char*>(test.operand), test.operandBlank, static_cast<const char*>(value),
                         blank, test.caseSensitive, 0) != 0;
    const int c = CmpValues2(value, blank, test.operand, test.operandBlank, test.type, test.caseSensitive);
    if (test.kind == kFilterRange)
        return c >= 0 && CmpValues2(value, blank, test.upper, test.upperBlank, test.type, test.caseSensitive) <= 0;
    // accept is a set of bits, so a test that takes below and equal means "at most the operand".
    const uint32_t sign = c < 0 ? kFilterAcceptBelow : c == 0 ? kFilterAcceptEqual : kFilterAcceptAbove;
    return (test.accept & sign) != 0;
}

}  // namespace

// The old filter goes first, so a null or refused filter leaves none set. The table keeps pointers
// to the filter and to entries of t->layout, so both must stay in place until the next call.
int SetRecordFilter(DbfTable* t, RecordFilter* filter) {
    t->filterTests.clear();
    t->filterFields.clear();
    t->filter = nullptr;
    if (!filter) return 0;
    // Engine field k is the k-th field of the file the engine sees.
    std::vector<const DbfField*> byEngineNumber;
    // With an unsupported field second in the layout, engine field 1 is the layout's third field.
    for (const DbfField& f : t->layout)
        if (f.valueType != kValUnsupported) byEngineNumber.push_back(&f);
    for (uint32_t i = 0; i < filter->count; ++i) {
        const RecordFilterTest& test = filter->tests[i];
        // One test that cannot be applied refuses the whole filter, including tests already taken.
        if (test.field >= byEngineNumber.size() || test.kind > kFilterRange) {
            t->filterTests.clear();
            t->filterFields.clear();
            return kEngineNotSupported;
        }
        t->filterTests.push_back(test);
        t->filterFields.push_back(byEngineNumber[test.field]);
    }
    t->filter = filter;
    return 0;
}

void CountLeftOut(DbfTable* t, uint32_t records) {
    if (t->filter) t->filter->leftOut += records;
}

bool Filtering(const DbfTable* t) { return !t->filterTests.empty(); }

// Tests are joined by "and", stopping at the first failure. They share scratch, so each value is
// compared before the next is converted.
bool PassesFilter(const DbfTable* t, const uint8_t* image, FieldScratch& scratch) {
    for (size_t i = 0; i < t->filterTests.size(); ++i) {
        const DbfField& f = *t->filterFields[i];
        if (!TestHolds(t->filterTests[i], DbfFieldValuePointer(f, image + f.offset, TextCodePage(*t), &scratch)))
            return false;
    }
    return true;
}

}  // namespace lqdbf
