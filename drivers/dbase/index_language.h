// The language code the text keys of an own index file are ordered for.
#pragma once

namespace lqdbf {

// The first three letters of WIN.INI [intl] sLanguage, "enu" by default.
void IndexLanguageCode(char out[3]);

}  // namespace lqdbf
