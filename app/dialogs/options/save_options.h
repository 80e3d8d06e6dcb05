// The data-source option dialogs the file dialogs' Options button opens
// for the chosen table type, each followed by the engine's login for that
// type: dBASE (locking, exclusive use, the login name) and Paradox (user
// name, network control path, file format).
#pragma once

#include <cstdint>

// The dBASE options (template 32719) then the login; always 1. A failed
// login is silent and stores no preference.
int DlgSaveOptionsRun(int typeIndex);
// The Paradox options (template 32720) then the login; always 1. A failed
// login is reported (message 33120) and stores no preference.
int DlgParadoxSaveOptions(int typeIndex);

// The option words of the dBASE dialog.
struct DbaseOptionsRecord {
    int exclusive;    // check 104
    int locking;      // check 103
    int shareLogin;   // check 105: the login text is not sent again as the password
};

// The Paradox dialog's fields.
struct ParadoxOptionsRecord {
    char user[33];
    char path[261];
    uint16_t version;  // 1 "PDOX3+", 2 "PDOX4+"
};

// The dialogs alone: 1 after OK with the record updated, 0 after Cancel.
int DlgDbaseOptionsAsk(DbaseOptionsRecord* record);
int DlgParadoxOptionsAsk(ParadoxOptionsRecord* record);
