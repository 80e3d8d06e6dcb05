#include "find_bind_services.h"

#include "find_record.h"

namespace finds {

bool FindBindServices::StoredFindAt(DocumentRecord* doc, int number, viewbind::StoredFind* out) {
    const FindRecord* f = number > 0 && number < 0xFFFF ? FindAt(doc, static_cast<uint16_t>(number)) : nullptr;
    if (!f || !out) return false;
    *out = viewbind::StoredFind{};
    out->engineFind = f->engineFind;
    out->fieldList = f->fieldList;
    return true;
}

void FindBindServices::DocFindAddRef(DocumentRecord* doc, int number) {
    if (number > 0 && number < 0xFFFF) FindAddRef(doc, static_cast<uint16_t>(number));
}

void FindBindServices::DocFindRelease(DocumentRecord* doc, int number) {
    if (number > 0 && number < 0xFFFF) FindRelease(doc, static_cast<uint16_t>(number));
}

}  // namespace finds
