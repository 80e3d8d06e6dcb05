// Where the spelling check finds its dictionaries, and its preferences.
#pragma once

#include <string>

#include "spell_session.h"

namespace files {

inline constexpr const char* kSpellKey = "Software\\Quarn\\Components\\Spell\\4.1";
inline constexpr const char* kSpellDefaultUserDictionary = "qrnuser1.udc";
inline constexpr int kPrefSpellOptions = 424, kPrefSpellLanguage = 427;  // value names in the language library

// The user dictionary's path from the "UserDictionaryFiles" value (its part
// before the first ';'): a name with a backslash as it is, else in the
// "Multi User Path" folder, else in the main-dictionary folder, else in the
// user's settings folder (an empty folder would be the root).
std::string SpellUserDictionaryPath(const std::string& files, const std::string& multiUserPath,
                                    const std::string& mainFolder);

// Reads the registry values and preferences 424 and 427 into the session;
// a missing "UserDictionaryFiles" is written with the default name.
void SpellLoadSettings(SpellSession* s);
void SpellSaveSettings(const SpellSession* s);

}  // namespace files
