/*
 * Translates between language ids and dictionary names by walking one constant table from the top,
 * in either direction. An id or name without an entry gives null or 0, which callers must test.
 */
#include "dictionary_names.h"

#include <cstring>

namespace qrnpln41 {

namespace {

struct Language {
    int id;
    const char* dictionary;
};

// The first entry for a dictionary name is the id it stands for.
constexpr Language kLanguages[] = {
    {1033, "en_US"}, {2057, "en_GB"}, {3081, "en_AU"}, {4105, "en_CA"}, {5129, "en_NZ"}, {6153, "en_IE"},
    {7177, "en_ZA"}, {1031, "de_DE"}, {2055, "de_CH"}, {3079, "de_AT"}, {4103, "de_LU"}, {5127, "de_LI"},
    {1036, "fr_FR"}, {2060, "fr_BE"}, {3084, "fr_CA"}, {4108, "fr_CH"}, {5132, "fr_LU"}, {1040, "it_IT"},
    {2064, "it_CH"}, {3082, "es_ES"}, {1034, "es_ES"}, {2058, "es_MX"}, {1043, "nl_NL"}, {2067, "nl_BE"},
    {1044, "nb_NO"}, {2068, "nn_NO"}, {1053, "sv_SE"}, {1030, "da_DK"}, {2070, "pt_PT"}, {1046, "pt_BR"},
    {1035, "fi_FI"}, {1032, "el_GR"}, {1045, "pl_PL"}, {1049, "ru_RU"}, {1027, "ca_ES"}, {1029, "cs_CZ"},
    {1038, "hu_HU"}, {1078, "af_ZA"},
};

}  // namespace

const char* DictionaryName(int language) {
    for (const Language& l : kLanguages)
        if (l.id == language) return l.dictionary;
    return nullptr;
}

// Two ids share es_ES; 3082 stands before 1034, so it is the one returned, and reordering them
// would change that. The match is case-sensitive and `name` must not be null.
int LanguageOfDictionary(const char* name) {
    for (const Language& l : kLanguages)
        if (std::strcmp(l.dictionary, name) == 0) return l.id;
    return 0;
}

}  // namespace qrnpln41
