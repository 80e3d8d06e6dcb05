/*
 * Maps the type number of a template entry to the part class that places it, picking each class's
 * styles from the style words by fixed index.
 */
#include "element_parts.h"

#include "shape_parts.h"
#include "text_parts.h"

namespace asst {

std::unique_ptr<APartAssistant> AsstMakeElementPart(const TemplateEntry& entry, AAssistant& assistant,
                                                    const StyleWords& s) {
    AAssistant* owner = &assistant;
    const RECT& r = entry.rect;
    // The entry's parameter is the target area for types 2, 4, 5 and 6. Type 25 passes it on as
    // its own last argument, and the other shapes ignore it.
    const int type = entry.type, target = entry.parameter;
    switch (type) {
        case 2: return std::make_unique<ATitlePartAssistant>(type, owner, r, assistant.m_name, target, s.At(1), s.At(7), s.At(6));
        case 4: return std::make_unique<APageNoPartAssistant>(type, owner, r, target, s.At(3), s.At(7), s.At(6));
        case 5: return std::make_unique<ADatePartAssistant>(type, owner, r, target, s.At(4), s.At(7), s.At(6));
        case 6: return std::make_unique<ATimePartAssistant>(type, owner, r, target, s.At(5), s.At(7), s.At(6));
        case 23: return std::make_unique<ALinePartAssistant>(type, owner, r, s.At(22));
        case 24: return std::make_unique<ACirclePartAssistant>(type, owner, r, s.At(23));
        case 25: return std::make_unique<ARectPartAssistant>(type, owner, r, s.At(24), entry.parameter);
        case 26: return std::make_unique<ARoundRectPartAssistant>(type, owner, r, s.At(25));
        // The caller has to check for null, as other types end here.
        default: return nullptr;
    }
}

}  // namespace asst
