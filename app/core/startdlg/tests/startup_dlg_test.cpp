#include "startup_dlg.h"
#include "startdlg_fixture.h"
