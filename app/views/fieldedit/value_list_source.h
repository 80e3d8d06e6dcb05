// A field's value list as the source of a drop-down's held items.
#pragma once

#include <cstdint>

#include "list_pager.h"
#include "value_lists.h"

namespace views {

class ValueListItemSource : public ListItemSource {
  public:
    // Over `list` (not owned; made without a typed text so that a page with
    // no start text begins at the first value).
    explicit ValueListItemSource(rows::ValueListRecord* list) : list_(list) {}
    ListFetch Forward(const char* from, uint32_t n) override;
    ListFetch Backward(const char* from, uint32_t n) override;
    bool Complete(uint32_t* count) override;

  private:
    rows::ValueListRecord* list_;
};

}  // namespace views
