// The find operations of the records interface that the application core
// and the document code call, answered by the find records. A template
// over the interface it extends, so that the other parts of the records
// subsystem can stack their own operations on the same installed object.
#pragma once

#include "find_compact.h"
#include "find_mode.h"
#include "find_names.h"
#include "find_record.h"
#include "neighbour_records.h"

namespace finds {

template <class Base = app::RecordsServices>
class FindRecordsServices : public Base {
public:
    void FindClear(app::FindRecordData* find) override { finds::FindClear(reinterpret_cast<FindRecord*>(find)); }
    int FindCopy(DocumentRecord* destination, DocumentRecord* source, int find, int rebuild) override {
        return finds::FindCopy(destination, source, static_cast<uint16_t>(find), rebuild != 0);
    }
    int FindNewSlot(DocumentRecord* doc, int withMatrix) override { return finds::FindNewSlot(doc, withMatrix != 0); }
    int FindEnterFindMode(int find) override { return finds::FindEnterFindMode(static_cast<uint16_t>(find)); }
    int FindLookupByName(DocumentRecord* doc, const char* name) override { return finds::FindLookupByName(doc, name); }
    void FindRenumberForSave(DocumentRecord* doc) override { FindListCompact(doc); }
    uint16_t FindReleaseViewUse(DocumentRecord* doc) override { return FindReleaseViewUseForSave(doc); }
    void FindRestoreViewUse(DocumentRecord* doc, uint16_t find) override { FindRestoreViewUseAfterSave(doc, find); }
    int FindRunNamed(const char* name) override { return finds::FindRunNamed(name); }
    // findReference: the u16 index of the view's find.
    int FindStoreNamed(void* findReference, const char* name, int fromView) override {
        const uint16_t index = findReference ? *static_cast<const uint16_t*>(findReference) : kNoFind;
        return finds::FindStoreNamed(index, name, fromView != 0);
    }
    void FrameRefreshFindCombo() override { finds::FrameRefreshFindCombo(); }
};

}  // namespace finds

namespace finds {

// Installs the find records behind the records interface (the other
// operations keep their defaults), the FIND section with the document file
// and the stored finds for the found-set binding.
void InstallFindRecords();
// The same without the records interface, for the program, whose one records
// object stacks these operations with the rest of the records subsystem.
void InstallFindSupport();

}  // namespace finds
