// The outer-join options of one join: two check boxes per side set bits 1
// and 0 of that side's join-type word; the other bits are left alone.
#pragma once

#include <cstdint>

// Runs template 32716: 1 (IDOK) after OK with the words updated, 0 after
// Cancel (the words untouched).
int DlgJoinOptionsRun(const char* firstTable, const char* secondTable, uint16_t* firstWord, uint16_t* secondWord);

// The name the join dialogs call it by.
inline int JoinOptionsDlgRun(const char* firstTable, const char* secondTable, uint16_t* firstWord,
                             uint16_t* secondWord) {
    return DlgJoinOptionsRun(firstTable, secondTable, firstWord, secondWord);
}
