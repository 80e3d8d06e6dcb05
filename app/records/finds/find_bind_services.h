// The stored finds as the found-set binding and the engine find list read
// them: a document's find by its 1-based index (its engine find and
// condition field list, and the texts of its condition matrix while find
// mode edits it) and the references that keep it alive.
#pragma once

#include "view_bind_services.h"

namespace finds {

class FindBindServices : public viewbind::ViewBindServices {
public:
    bool StoredFindAt(DocumentRecord* doc, int number, viewbind::StoredFind* out) override;
    void DocFindAddRef(DocumentRecord* doc, int number) override;
    void DocFindRelease(DocumentRecord* doc, int number) override;
    const char* StoredFindConditionText(DocumentRecord* doc, int number, uint16_t row, uint16_t column,
                                        uint16_t slot) override;
};

}  // namespace finds
