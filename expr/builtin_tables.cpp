/*
 * Finds the handler of a built-in function number by going through the family tables in the order
 * of kFamilies, entry by entry, so the first entry with the number wins.
 */
#include "builtin_tables.h"

namespace expr {
namespace {

struct FamilyTable {
    const FunctionEntry* entries;
    // Held by address, so kFamilies can be set up without knowing the counts; the lookup reads
    // them.
    const size_t* count;
};

const FamilyTable kFamilies[] = {
    {kNumberFunctionEntries, &kNumberFunctionEntryCount}, {kFinanceFunctionEntries, &kFinanceFunctionEntryCount},
    {kTextFunctionEntries, &kTextFunctionEntryCount},     {kDateFunctionEntries, &kDateFunctionEntryCount},
    {kLogicFunctionEntries, &kLogicFunctionEntryCount},   {kWordFunctionEntries, &kWordFunctionEntryCount},
    {kSoundFunctionEntries, &kSoundFunctionEntryCount},
};

}  // namespace

FunctionHandler FindFamilyHandler(int number) {
    for (const FamilyTable& family : kFamilies)
        for (size_t i = 0; i < *family.count; ++i)
            if (family.entries[i].number == number) return family.entries[i].handler;
    return nullptr;
}

}  // namespace expr
