// Typed calls of the script engine's services through the instance's table.
#pragma once

#include <cstdint>
#include <string>

#include "qsx_extension.h"

namespace qsxdata {

using namespace qsx;

template <typename Fn>
Fn Service(QsxEngine* engine, QsxService entry) {
    return reinterpret_cast<Fn>(engine->services[entry]);
}

inline std::string EngineLanguage(QsxEngine* engine) {
    const char* code = Service<QsxLanguageFn>(engine, kQsxServiceLanguage)(engine);
    return code ? code : "";
}

inline QsxString MakeEngineString(QsxEngine* engine, const char* text) {
    return Service<QsxMakeStringFn>(engine, kQsxServiceMakeString)(engine, text, 0xFFFF, 0);
}

// The text of a String value; empty for a value of another type.
inline std::string EngineStringText(QsxEngine* engine, QsxString string) {
    char* copy = Service<QsxStringTextFn>(engine, kQsxServiceStringText)(engine, string, 0xFFFF, 0);
    if (!copy) return {};
    std::string text = copy;
    Service<QsxFreeTextFn>(engine, kQsxServiceFreeText)(engine, copy);
    return text;
}

inline void RaiseEngineError(QsxEngine* engine, uint32_t code, QsxString message) {
    Service<QsxRaiseErrorFn>(engine, kQsxServiceRaiseError)(engine, 0, code, message, message ? 1 : 0, 0, 0);
}

}  // namespace qsxdata
