// The class library in one include.
#pragma once

#include "platform/afx/afxcoll.h"
#include "platform/afx/afxctl.h"
#include "platform/afx/afxdlg.h"
#include "platform/afx/afxdlgs.h"
#include "platform/afx/afxext.h"
#include "platform/afx/afxgdi.h"
#include "platform/afx/afxmdi.h"
#include "platform/afx/afxmenu.h"
#include "platform/afx/afxobject.h"
#include "platform/afx/afxres.h"
#include "platform/afx/afxstr.h"
#include "platform/afx/afxwin.h"
