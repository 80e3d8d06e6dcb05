/*
 * Keeps one walker source for the whole program, null until installed, and asks it for each new
 * walk.
 */
#include "text_walk.h"

namespace files {

namespace {

TextWalkSource& Source() {
    static TextWalkSource source = nullptr;
    return source;
}

}  // namespace

void InstallTextWalkSource(TextWalkSource source) { Source() = source; }

std::unique_ptr<TextWalk> TextWalkBegin(int kind, uint32_t flags) {
    return Source() ? Source()(kind, flags) : nullptr;
}

}  // namespace files
