// Printers and printing, Win32-style: device modes and device names, the
// printer list (the "PDF file" printer and the CUPS destinations that
// `lpstat` reports), printer device contexts that draw into PDF, print jobs
// and the escapes the program uses.
#pragma once

#include <string>
#include <vector>

#include "platform/win_gdi.h"

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// The device mode in its 156-byte form (dmSize 156, no driver bytes): it is
// stored in documents byte for byte, so the layout has no padding.
struct DEVMODEA {
    BYTE dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;  // tenths of a millimetre
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA is stored as 156 bytes");
using PDEVMODEA = DEVMODEA*;
using LPDEVMODEA = DEVMODEA*;
using DEVMODE = DEVMODEA;
using LPDEVMODE = LPDEVMODEA;

#define DM_SPECVERSION 0x0401

// dmFields bits.
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DMDUP_SIMPLEX 1
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1

// Paper codes.
#define DMPAPER_LETTER 1
#define DMPAPER_TABLOID 3
#define DMPAPER_LEGAL 5
#define DMPAPER_EXECUTIVE 7
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_B5 13
#define DMPAPER_ENV_10 20
#define DMPAPER_ENV_DL 27
#define DMPAPER_USER 256

// DocumentProperties modes.
#define DM_UPDATE 1
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
#define DM_IN_BUFFER DM_MODIFY
#define DM_IN_PROMPT DM_PROMPT
#define DM_OUT_BUFFER DM_COPY
#define DM_OUT_DEFAULT DM_UPDATE

// The device names block: offsets (in characters from the block's start) of
// the driver, device and port names that follow it.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};
using LPDEVNAMES = DEVNAMES*;
#define DN_DEFAULTPRN 0x0001

// DeviceCapabilities queries.
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_COPIES 18
#define DC_ORIENTATION 17
#define DC_PAPERNAMES 16
#define DC_ENUMRESOLUTIONS 13
#define DC_COLLATE 22

// EnumPrinters.
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ENUM_ICON8 0x00800000

struct PRINTER_INFO_1A {
    DWORD Flags;
    LPSTR pDescription;
    LPSTR pName;
    LPSTR pComment;
};
struct PRINTER_INFO_2A {
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    LPDEVMODEA pDevMode;
    LPSTR pSepFile;
    LPSTR pPrintProcessor;
    LPSTR pDatatype;
    LPSTR pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
struct PRINTER_INFO_4A {
    LPSTR pPrinterName;
    LPSTR pServerName;
    DWORD Attributes;
};
struct DRIVER_INFO_2A {
    DWORD cVersion;
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDriverPath;
    LPSTR pDataFile;
    LPSTR pConfigFile;
};
struct PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    LPDEVMODEA pDevMode;
    DWORD DesiredAccess;
};
using LPPRINTER_DEFAULTSA = PRINTER_DEFAULTSA*;

// Print jobs.
struct DOCINFOA {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;  // a file to write the PDF to; null: the printer
    LPCSTR lpszDatatype;
    DWORD fwType;
};
using LPDOCINFOA = DOCINFOA*;
using DOCINFO = DOCINFOA;
using ABORTPROC = BOOL(CALLBACK*)(HDC, int);

#define SP_NOTREPORTED 0x4000
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)


// Escapes.
#define NEWFRAME 1
#define ABORTDOC 2
#define NEXTBAND 3
#define SETABORTPROC 9
#define STARTDOC 10
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define SETCOPYCOUNT 17
#define ENDDOC 11
#define QUERYESCSUPPORT 8
#define GETSETPAPERMETRICS 4104


extern "C" {
// A printer DC ("WINSPOOL" or null driver and a printer name); the display
// driver is not a printer and gives NULL.
PLATFORM_API HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* devmode);
// The job id (> 0), or SP_ERROR.
PLATFORM_API int StartDocA(HDC dc, const DOCINFOA* info);
PLATFORM_API int StartPage(HDC dc);
PLATFORM_API int EndPage(HDC dc);
PLATFORM_API int EndDoc(HDC dc);
PLATFORM_API int AbortDoc(HDC dc);
PLATFORM_API int SetAbortProc(HDC dc, ABORTPROC proc);
PLATFORM_API int Escape(HDC dc, int escape, int inSize, LPCSTR in, LPVOID out);

PLATFORM_API BOOL EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                                LPDWORD returned);
PLATFORM_API BOOL OpenPrinterA(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults);
PLATFORM_API BOOL ClosePrinter(HANDLE printer);
PLATFORM_API BOOL GetPrinterDriverA(HANDLE printer, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                    LPDWORD needed);
// Mode 0: the device mode's size. DM_OUT_BUFFER fills `out` with the
// printer's defaults merged with `in` (DM_IN_BUFFER); IDOK or a negative
// number on an error.
PLATFORM_API LONG DocumentPropertiesA(HWND owner, HANDLE printer, LPSTR device, LPDEVMODEA out, LPDEVMODEA in,
                                      DWORD mode);
PLATFORM_API int DeviceCapabilitiesA(LPCSTR device, LPCSTR port, WORD capability, LPSTR output,
                                     const DEVMODEA* devmode);
PLATFORM_API BOOL GetDefaultPrinterA(LPSTR buffer, LPDWORD size);
}

#define CreateDC CreateDCA
#define StartDoc StartDocA
#define EnumPrinters EnumPrintersA
#define OpenPrinter OpenPrinterA
#define GetPrinterDriver GetPrinterDriverA
#define DocumentProperties DocumentPropertiesA
#define DeviceCapabilities DeviceCapabilitiesA
#define GetDefaultPrinter GetDefaultPrinterA
#define PRINTER_INFO_1 PRINTER_INFO_1A
#define PRINTER_INFO_2 PRINTER_INFO_2A
#define PRINTER_INFO_4 PRINTER_INFO_4A
#define DRIVER_INFO_2 DRIVER_INFO_2A

namespace platform {
// The printer that is always there: it writes the PDF to the job's file.
inline constexpr const char* kPdfPrinterName = "PDF file";
// Printer names: "PDF file" first, then the CUPS destinations (`lpstat -e`,
// else `lpstat -a`) whose names are plain (letters, digits, "_.@+-").
PLATFORM_API std::vector<std::string> PrinterNames();
// The default printer: WIN.INI [windows] device= (its first part), else the
// CUPS default (`lpstat -d`), else "PDF file".
PLATFORM_API std::string DefaultPrinterName();
}  // namespace platform
