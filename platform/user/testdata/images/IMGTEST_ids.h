// Resource ids of the image tests' bundle.
#define IDB_STRIP 100
#define IDB_GREYS 101
#define IDB_MONO 102
#define IDB_RLE8 103
#define IDB_DAMAGED 104
#define IDB_HUGE 105
#define IDI_SAMPLE 200
#define IDI_PNGONLY 201
#define IDC_POINTER 300
#define IDD_PICTURES 400
#define IDC_PICTURE 401
