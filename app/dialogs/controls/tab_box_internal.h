// What the tab box's files share: the list box underneath, the window
// words, the tab records and the bitmaps.
#pragma once

#include "tab_box.h"



class AAutoRepeatButton;

namespace tabbox {

struct ListBoxClass {
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    bool registered = false;
};
ListBoxClass& Base();

// Word offsets after the list box's own bytes; the arrow button object
// sits in a pointer-sized slot after them.
enum : int { kFirstTab = 0, kScrollOffset = 2, kCurrentTab = 4, kRowHeight = 6, kButtonSlot = 8 };
constexpr int kExtraBytes = kButtonSlot + static_cast<int>(sizeof(void*));
constexpr uint32_t kTabDisabled = 1;

enum Piece { kFirstSelected, kFirst, kLastSelected, kLast, kJointBeforeSelected, kJointAfterSelected, kJoint };

LRESULT CallBase(HWND w, UINT message, WPARAM wParam, LPARAM lParam);
int Word(HWND w, int offset);
void SetWord(HWND w, int offset, int value);
AAutoRepeatButton* Button(HWND w);
void SetButton(HWND w, AAutoRepeatButton* button);
int Count(HWND w);
bool InRange(HWND w, int index);
TabBoxItem* Item(HWND w, int index);
bool Enabled(HWND w, int index);
DWORD Style(HWND w);
void Notify(HWND w, int code);
HINSTANCE Resources();
HBITMAP LoadPiece(HWND w, Piece piece);
SIZE BitmapSize(HBITMAP bitmap);

}  // namespace tabbox

int TotalWidth(HWND w);
void TabBoxLayoutArrows(HWND w);
void TabBoxPaint(HWND w);
