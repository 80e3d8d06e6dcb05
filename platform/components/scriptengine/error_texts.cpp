// The engine's texts for the errors it raises: they come from the engine's
// language bundle, which the instance library hands to the language.
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "script_lang.h"

namespace scriptlang {

namespace {

// The text of an error number with no text of its own; the number follows it.
constexpr int kOtherErrorText = 1;

std::mutex errorTextsLock;
ErrorTextSource& ErrorTextSourceSet() {
    static ErrorTextSource source;
    return source;
}

}  // namespace

void SetErrorTexts(ErrorTextSource source) {
    std::lock_guard guard(errorTextsLock);
    ErrorTextSourceSet() = std::move(source);
}

std::string ErrorText(int number) {
    ErrorTextSource source;
    {
        std::lock_guard guard(errorTextsLock);
        source = ErrorTextSourceSet();
    }
    std::string text = source && number != kOtherErrorText ? source(number) : std::string();
    if (!text.empty()) return text;
    std::string other = source ? source(kOtherErrorText) : std::string();
    // Without the bundle an error still names its number.
    return (other.empty() ? std::string("Error ") : other) + std::to_string(number);
}

}  // namespace scriptlang
