// Ids of the class-library test bundle.
#define IDR_MAINFRAME 128
#define IDD_NAME 200
#define IDC_NAME 201
#define ID_FILE_NEW 0xE100
#define ID_APP_EXIT 0xE141
#define IDR_MDIFRAME 130
#define IDR_SHEET 131
#define ID_EDIT_COPY 0xE122
#define ID_WINDOW_CASCADE 0xE132
#define ID_WINDOW_TILE_HORZ 0xE133
#define ID_SHEET_SUM 700
#define ID_SHEET_ONLY_APP 701
#define ID_SHEET_NAME 702
// No message map in the sample answers this id, so the update pass greys its menu item.
#define ID_SHEET_NOTHING 703
