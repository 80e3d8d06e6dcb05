// The descriptors of the 47 script classes as the engine is given them:
// built once from the class list and the member tables, with the type
// words the tables fix (objects, the font size, constructors and the
// methods whose object is another class); other members are variants.
#pragma once

#include <array>

#include "class_descriptor.h"
#include "script_classes.h"

namespace app::script {

// Indexed by class number - 1. The help stem is written by the registration.
std::array<scriptengine::ScrClassDescriptor, kScriptClassCount>& ScrClassDescriptors();

}  // namespace app::script
