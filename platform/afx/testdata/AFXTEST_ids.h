// Ids of the class-library test bundle.
#define IDR_MAINFRAME 128
#define IDD_NAME 200
#define IDC_NAME 201
#define ID_FILE_NEW 0xE100
#define ID_APP_EXIT 0xE141
