// Common dialogs, Win32-style: the open and save dialogs, and the extended
// error of the last common dialog call. The dialogs are templates of the
// COMDLG language bundle run by the dialog manager, so tests answer them
// with platform::AnswerDialog (keys "#1536" and "#1537").
#pragma once

#include <cstddef>

#include "platform/win_commctrl.h"
#include "platform/win_dialogs.h"
#include "platform/win_files.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;        // pairs of NUL-terminated texts, ended by an empty one
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;        // 1-based
    LPSTR lpstrFile;           // in: initial name; out: the chosen path(s)
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;      // out: the name without its folder
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;
using OPENFILENAME = OPENFILENAMEA;
using LPOPENFILENAME = LPOPENFILENAMEA;
// The size of the structure before the last three members, also accepted.
#define OPENFILENAME_SIZE_VERSION_400A offsetof(OPENFILENAMEA, pvReserved)
#define OPENFILENAME_SIZE_VERSION_400 OPENFILENAME_SIZE_VERSION_400A

// OPENFILENAME flags.
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000

// Control ids of the file dialogs.
#define pshHelp 0x040e
#define chx1 0x0410
#define stc2 0x0441
#define stc3 0x0442
#define stc4 0x0443
#define lst2 0x0461
#define cmb1 0x0470
#define cmb2 0x0471
#define edt1 0x0480
// Templates of the file dialogs.
#define FILEOPENORD 1536
#define MULTIFILEOPENORD 1537

// The find and replace dialogs (modeless): each button press is reported to
// the owner with the registered message FINDMSGSTRING, lParam pointing at
// the FINDREPLACE with its Flags saying which (FR_FINDNEXT, FR_REPLACE,
// FR_REPLACEALL, FR_DIALOGTERM when the dialog closes).
using LPFRHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct FINDREPLACEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    DWORD Flags;
    LPSTR lpstrFindWhat;
    LPSTR lpstrReplaceWith;
    WORD wFindWhatLen;
    WORD wReplaceWithLen;
    LPARAM lCustData;
    LPFRHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
using LPFINDREPLACEA = FINDREPLACEA*;
using FINDREPLACE = FINDREPLACEA;
using LPFINDREPLACE = LPFINDREPLACEA;

#define FR_DOWN 0x00000001
#define FR_WHOLEWORD 0x00000002
#define FR_MATCHCASE 0x00000004
#define FR_FINDNEXT 0x00000008
#define FR_REPLACE 0x00000010
#define FR_REPLACEALL 0x00000020
#define FR_DIALOGTERM 0x00000040
#define FR_SHOWHELP 0x00000080
#define FR_ENABLEHOOK 0x00000100
#define FR_ENABLETEMPLATE 0x00000200
#define FR_NOUPDOWN 0x00000400
#define FR_NOMATCHCASE 0x00000800
#define FR_NOWHOLEWORD 0x00001000
#define FR_ENABLETEMPLATEHANDLE 0x00002000
#define FR_HIDEUPDOWN 0x00004000
#define FR_HIDEMATCHCASE 0x00008000
#define FR_HIDEWHOLEWORD 0x00010000

#define FINDMSGSTRINGA "commdlg_FindReplace"
#define FINDMSGSTRING FINDMSGSTRINGA
#define FINDDLGORD 1540
#define REPLACEDLGORD 1541
#define chx2 0x0411
#define rad1 0x0420
#define rad2 0x0421
#define grp1 0x0430
#define psh1 0x0400
#define psh2 0x0401
#define edt2 0x0481

// The colour dialog.
using LPCCHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;       // in with CC_RGBINIT; out: the chosen colour
    COLORREF* lpCustColors;   // the 16 custom colours, read and updated
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
using LPCHOOSECOLORA = CHOOSECOLORA*;
using CHOOSECOLOR = CHOOSECOLORA;
using LPCHOOSECOLOR = LPCHOOSECOLORA;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_ENABLETEMPLATEHANDLE 0x00000040
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100
// The colour dialog's template in the bundle (answer key "#1560") and its
// red, green and blue edits, its basic and custom colour lists.
#define COLORDLGORD 1560
#define COLOR_RED 706
#define COLOR_GREEN 707
#define COLOR_BLUE 708
#define COLOR_ADD 712
#define COLOR_BASIC_LIST 1561
#define COLOR_CUSTOM_LIST 1562

// The font dialog, over the faces the drawing layer enumerates.
using LPCFHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSEFONTA {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    LPLOGFONTA lpLogFont;     // in with CF_INITTOLOGFONTSTRUCT; out: the chosen font
    INT iPointSize;           // out: tenths of a point
    DWORD Flags;
    COLORREF rgbColors;
    LPARAM lCustData;
    LPCFHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    HINSTANCE hInstance;
    LPSTR lpszStyle;
    WORD nFontType;
    WORD wPadding;
    INT nSizeMin;
    INT nSizeMax;
};
using LPCHOOSEFONTA = CHOOSEFONTA*;
using CHOOSEFONT = CHOOSEFONTA;
using LPCHOOSEFONT = LPCHOOSEFONTA;

#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_SHOWHELP 0x00000004
#define CF_ENABLEHOOK 0x00000008
#define CF_ENABLETEMPLATE 0x00000010
#define CF_ENABLETEMPLATEHANDLE 0x00000020
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_USESTYLE 0x00000080
#define CF_EFFECTS 0x00000100
#define CF_APPLY 0x00000200
#define CF_ANSIONLY 0x00000400
#define CF_SCRIPTSONLY CF_ANSIONLY
#define CF_NOVECTORFONTS 0x00000800
#define CF_NOOEMFONTS CF_NOVECTORFONTS
#define CF_NOSIMULATIONS 0x00001000
#define CF_LIMITSIZE 0x00002000
#define CF_FIXEDPITCHONLY 0x00004000
#define CF_WYSIWYG 0x00008000
#define CF_FORCEFONTEXIST 0x00010000
#define CF_SCALABLEONLY 0x00020000
#define CF_TTONLY 0x00040000
#define CF_NOFACESEL 0x00080000
#define CF_NOSTYLESEL 0x00100000
#define CF_NOSIZESEL 0x00200000
#define BOLD_FONTTYPE 0x0100
#define ITALIC_FONTTYPE 0x0200
#define REGULAR_FONTTYPE 0x0400
#define SCREEN_FONTTYPE 0x2000
#define PRINTER_FONTTYPE 0x4000
#define SIMULATED_FONTTYPE 0x8000
#define FORMATDLGORD31 1543
#define cmb3 0x0472
#define stc5 0x0444

// Explorer style (OFN_EXPLORER with a hook): the hook is the procedure of a
// child dialog inside the file dialog, and gets WM_NOTIFY with an OFNOTIFY
// for these codes; a nonzero DWLP_MSGRESULT for CDN_FILEOK refuses the name.
// The CDM_ messages, sent to the file dialog (the child's parent), read its
// state: wParam the buffer size, lParam the buffer; the result is the size
// needed, NUL included.
struct OFNOTIFYA {
    NMHDR hdr;
    LPOPENFILENAMEA lpOFN;
    LPSTR pszFile;
};
using LPOFNOTIFYA = OFNOTIFYA*;
using OFNOTIFY = OFNOTIFYA;
using LPOFNOTIFY = LPOFNOTIFYA;
#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0)
#define CDN_SELCHANGE (CDN_FIRST - 1)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2)
#define CDN_SHAREVIOLATION (CDN_FIRST - 3)
#define CDN_HELP (CDN_FIRST - 4)
#define CDN_FILEOK (CDN_FIRST - 5)
#define CDN_TYPECHANGE (CDN_FIRST - 6)
#define CDM_FIRST (WM_USER + 100)
#define CDM_GETSPEC (CDM_FIRST + 0)
#define CDM_GETFILEPATH (CDM_FIRST + 1)
#define CDM_GETFOLDERPATH (CDM_FIRST + 2)

// Registered messages sent to a file dialog's hook: the chosen name is about
// to be accepted (a nonzero answer refuses it).
#define FILEOKSTRINGA "commdlg_FileNameOK"
#define SHAREVISTRINGA "commdlg_ShareViolation"
#define FILEOKSTRING FILEOKSTRINGA
#define SHAREVISTRING SHAREVISTRINGA

// Answers to CDN_SHAREVIOLATION (DWLP_MSGRESULT) and to the SHAREVISTRING
// message when the chosen file is held open without sharing: warn the user,
// refuse the name silently, or accept the name all the same.
#define OFN_SHAREWARN 0
#define OFN_SHARENOWARN 1
#define OFN_SHAREFALLTHROUGH 2

// Extended errors (CommDlgExtendedError).
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_LOADSTRFAILURE 0x0005
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_LOADRESFAILURE 0x0007
#define CDERR_LOCKRESFAILURE 0x0008
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define CDERR_NOHOOK 0x000B
#define CDERR_REGISTERMSGFAIL 0x000C
#define PDERR_PRINTERCODES 0x1000
#define PDERR_SETUPFAILURE 0x1001
#define PDERR_PARSEFAILURE 0x1002
#define PDERR_RETDEFFAILURE 0x1003
#define PDERR_LOADDRVFAILURE 0x1004
#define PDERR_GETDEVMODEFAIL 0x1005
#define PDERR_INITFAILURE 0x1006
#define PDERR_NODEVICES 0x1007
#define PDERR_NODEFAULTPRN 0x1008
#define PDERR_DNDMMISMATCH 0x1009
#define PDERR_CREATEICFAILURE 0x100A
#define PDERR_PRINTERNOTFOUND 0x100B
#define PDERR_DEFAULTDIFFERENT 0x100C
#define CFERR_CHOOSEFONTCODES 0x2000
#define CFERR_NOFONTS 0x2001
#define CFERR_MAXLESSTHANMIN 0x2002
#define FNERR_FILENAMECODES 0x3000
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003
#define FRERR_FINDREPLACECODES 0x4000
#define FRERR_BUFFERLENGTHZERO 0x4001
#define CCERR_CHOOSECOLORCODES 0x5000

extern "C" {
// TRUE with the chosen path in lpstrFile (Explorer multi-selection: the
// folder, then each name, NUL-separated, ended by two NULs); FALSE when
// cancelled (CommDlgExtendedError 0) or on an error (its code).
PLATFORM_API BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
PLATFORM_API BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
// 0 with the name part of `file` copied; the size needed when `size` is too
// small; a negative number when `file` is not a valid name.
PLATFORM_API short GetFileTitleA(LPCSTR file, LPSTR title, WORD size);
// The modeless dialog (the owner's message loop passes its messages through
// IsDialogMessage); NULL on an error (CommDlgExtendedError).
PLATFORM_API HWND FindTextA(LPFINDREPLACEA fr);
PLATFORM_API HWND ReplaceTextA(LPFINDREPLACEA fr);
// TRUE with the colour in rgbResult; FALSE when cancelled or on an error.
PLATFORM_API BOOL ChooseColorA(LPCHOOSECOLORA cc);
// TRUE with the chosen font in *lpLogFont, iPointSize and nFontType.
PLATFORM_API BOOL ChooseFontA(LPCHOOSEFONTA cf);
PLATFORM_API DWORD CommDlgExtendedError(void);
}

#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
#define GetFileTitle GetFileTitleA
#define FindText FindTextA
#define ChooseColor ChooseColorA
#define ChooseFont ChooseFontA
#define ReplaceText ReplaceTextA

// The print, print set-up and page set-up dialogs. Printers, device modes
// (DEVMODEA) and device names (DEVNAMES) are those of win_print.h; the
// device mode and names travel in global memory handles, replaced or
// reallocated by the dialogs.
#include "platform/win_print.h"

using LPPRINTHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using LPSETUPHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using LPPAGESETUPHOOK = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using LPPAGEPAINTHOOK = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct PRINTDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;                  // out with PD_RETURNDC or PD_RETURNIC
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;      // holds the custom templates
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPrintHook;
    LPSETUPHOOKPROC lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
using LPPRINTDLGA = PRINTDLGA*;
using PRINTDLG = PRINTDLGA;
using LPPRINTDLG = LPPRINTDLGA;

#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_NOWARNING 0x00000080
#define PD_RETURNDC 0x00000100
#define PD_RETURNIC 0x00000200
#define PD_RETURNDEFAULT 0x00000400
#define PD_SHOWHELP 0x00000800
#define PD_ENABLEPRINTHOOK 0x00001000
#define PD_ENABLESETUPHOOK 0x00002000
#define PD_ENABLEPRINTTEMPLATE 0x00004000
#define PD_ENABLESETUPTEMPLATE 0x00008000
#define PD_ENABLEPRINTTEMPLATEHANDLE 0x00010000
#define PD_ENABLESETUPTEMPLATEHANDLE 0x00020000
#define PD_USEDEVMODECOPIES 0x00040000
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000
#define PD_DISABLEPRINTTOFILE 0x00080000
#define PD_HIDEPRINTTOFILE 0x00100000
#define PD_NONETWORKBUTTON 0x00200000

struct PAGESETUPDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    DWORD Flags;
    POINT ptPaperSize;        // out, in the unit of the margins
    RECT rtMinMargin;
    RECT rtMargin;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPAGESETUPHOOK lpfnPageSetupHook;
    LPPAGEPAINTHOOK lpfnPagePaintHook;
    LPCSTR lpPageSetupTemplateName;
    HGLOBAL hPageSetupTemplate;
};
using LPPAGESETUPDLGA = PAGESETUPDLGA*;
using PAGESETUPDLG = PAGESETUPDLGA;
using LPPAGESETUPDLG = LPPAGESETUPDLGA;

#define PSD_DEFAULTMINMARGINS 0x00000000
#define PSD_INWININIINTLMEASURE 0x00000000
#define PSD_MINMARGINS 0x00000001
#define PSD_MARGINS 0x00000002
#define PSD_INTHOUSANDTHSOFINCHES 0x00000004
#define PSD_INHUNDREDTHSOFMILLIMETERS 0x00000008
#define PSD_DISABLEMARGINS 0x00000010
#define PSD_DISABLEPRINTER 0x00000020
#define PSD_NOWARNING 0x00000080
#define PSD_DISABLEORIENTATION 0x00000100
#define PSD_DISABLEPAPER 0x00000200
#define PSD_RETURNDEFAULT 0x00000400
#define PSD_SHOWHELP 0x00000800
#define PSD_ENABLEPAGESETUPHOOK 0x00002000
#define PSD_ENABLEPAGESETUPTEMPLATE 0x00008000
#define PSD_ENABLEPAGESETUPTEMPLATEHANDLE 0x00020000
#define PSD_ENABLEPAGEPAINTHOOK 0x00040000
#define PSD_DISABLEPAGEPAINTING 0x00080000
#define PSD_NONETWORKBUTTON 0x00200000

// The page-paint hook's messages while the sample page is drawn: wParam of
// the first is MAKELONG(paper code, kind), of the others the sample's DC,
// lParam a RECT* in the sample's client coordinates.
#define WM_PSD_PAGESETUPDLG (WM_USER)
#define WM_PSD_FULLPAGERECT (WM_USER + 1)
#define WM_PSD_MINMARGINRECT (WM_USER + 2)
#define WM_PSD_MARGINRECT (WM_USER + 3)
#define WM_PSD_GREEKTEXTRECT (WM_USER + 4)
#define WM_PSD_ENVSTAMPRECT (WM_USER + 5)
#define WM_PSD_YAFULLPAGERECT (WM_USER + 6)

// Help buttons send this registered message to the owner: wParam the
// dialog, lParam the caller's PRINTDLGA or PAGESETUPDLGA.
#define HELPMSGSTRINGA "commdlg_help"
#define HELPMSGSTRING HELPMSGSTRINGA

// Templates (answer keys "#1538", "#1539", "#1546") and their controls.
#define PRINTDLGORD 1538
#define PRNSETUPDLGORD 1539
#define PAGESETUPDLGORD 1546
#define rad3 0x0422
#define rad4 0x0423
#define grp2 0x0431
#define grp3 0x0432
#define grp4 0x0433
#define rct1 0x0438
#define rct2 0x0439
#define rct3 0x043a
#define ico1 0x043c
#define stc1 0x0440
#define cmb4 0x0473
#define edt3 0x0482
#define edt4 0x0483
#define edt5 0x0484
#define edt6 0x0485
#define edt7 0x0486
#define psh3 0x0402

extern "C" {
// TRUE when confirmed (or with PD_RETURNDEFAULT, at once): hDevMode and
// hDevNames name the chosen printer and its settings; in print mode also
// the range flags, nFromPage/nToPage, nCopies and PD_PRINTTOFILE (the
// device names then give "FILE:" as the output: the caller asks for the
// file and passes it to StartDoc).
PLATFORM_API BOOL PrintDlgA(LPPRINTDLGA pd);
// TRUE when confirmed: paper and orientation in hDevMode, ptPaperSize and
// rtMargin in the unit of the flags (thousandths of an inch or hundredths
// of a millimetre; the locale's when neither is given, which sets its flag).
PLATFORM_API BOOL PageSetupDlgA(LPPAGESETUPDLGA psd);
}

#define PrintDlg PrintDlgA
#define PageSetupDlg PageSetupDlgA
