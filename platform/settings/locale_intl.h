// Internal: WIN.INI [intl] values taken from the Linux locale.
//
// The locale of each category (LC_NUMERIC, LC_TIME, LC_MONETARY) is opened
// with newlocale, never by changing the process locale. A category set to the
// C or POSIX locale, or one that cannot be opened, gives the US English values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::settings {

using IntlValues = std::vector<std::pair<std::string, std::string>>;

// The US English values of every [intl] key this platform answers.
const IntlValues& UsIntlValues();
// Every answered key with its value from the current locale (1252 text).
IntlValues IntlValuesFromLocale();
// Every answered key from one named locale ("de_AT.UTF-8") for all
// categories; nothing when the machine does not have it (or for C/POSIX).
std::optional<IntlValues> IntlValuesOfLocale(const std::string& name);
// One key of IntlValuesFromLocale (case-insensitive), nothing when not answered.
std::optional<std::string> IntlValueFromLocale(std::string_view key);

}  // namespace platform::settings
