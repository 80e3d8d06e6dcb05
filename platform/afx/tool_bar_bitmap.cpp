// The tool bar's image well from a bitmap resource.
#include "platform/afx/afxext.h"
#include "platform/win_user.h"

BOOL CToolBar::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }

BOOL CToolBar::LoadBitmap(LPCSTR name) {
    HBITMAP bitmap = ::LoadBitmapA(AfxGetResourceHandle(), name);
    return bitmap ? SetBitmap(bitmap) : FALSE;
}
