// Script extension modules of this engine: plug-in libraries named
// "name.qsx" (the platform's "name.so"), loaded by base name only. A module
// exports its message procedure, which hears the instance (message 2) and
// registers the module's classes under the module's name, and the class
// procedures of those classes by class number.
#pragma once

#include <cstdint>
#include <string>

#include "class_messages.h"

namespace scriptengine {

constexpr const char* kExtensionMessageProcName = "QsxMessageProc";
constexpr const char* kExtensionClassProcName = "QsxClassProc";
// The message that hands a module the instance.
constexpr uint32_t kExtensionMessageInstance = 2;
// (class number) -> the module's class procedure for it, or null.
using ExtensionClassProcFn = ScrClassProc (*)(uint32_t classNumber);

// The file name of a path in either separator's form.
inline std::string ExtensionBaseName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace scriptengine
