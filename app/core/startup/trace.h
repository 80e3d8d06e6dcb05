// Start-up and frame events written to stdout when VELLOMAR_TRACE is set,
// for driving the program from outside (tests under Xvfb). Never carries a
// login or a document's contents.
#pragma once

namespace app {

bool TraceEnabled();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace app
