// The sort operations of the records interface: key rules, summary parts,
// the engine's join-path callback and the stored form of a sort. A
// template over the interface it extends, so that the records subsystem's
// one services object stacks them with its other operations.
#pragma once

#include "neighbour_records.h"
#include "sort_keys.h"
#include "sort_services.h"
#include "sort_list.h"

namespace sorts {

template <class Base = app::RecordsServices>
class SortRecordsServices : public Base {
public:
    bool FldIsSortable(uint32_t fieldId) override {
        SortView view;
        return Services().CurrentView(&view) && sorts::FldIsSortable(view.doc, fieldId) == 1;
    }
    // partCode: the part the caller works in; layout: null for the current one.
    uint32_t CalcSummaryScope(uint32_t fieldId, int partCode, void* layout) override {
        SortView view;
        if (!Services().CurrentView(&view)) return 0;
        HGLOBAL shown = layout ? static_cast<HGLOBAL>(layout) : view.layout;
        return sorts::CalcSummaryScope(view.doc, fieldId, static_cast<uint16_t>(partCode), shown, view.options);
    }
    int JoinPathTableOf(uint32_t tableId, uint32_t fieldId, uint16_t* fieldTable) override {
        return ExprFieldReachable(tableId, fieldId, fieldTable);
    }
    int SortOrderWrite(const void* sort) override { return SortListWrite(static_cast<const ExpressionList*>(sort)); }
    uint32_t SortOrderSize(const void* sort) override {
        return SortListSize(static_cast<const ExpressionList*>(sort));
    }
};

}  // namespace sorts
