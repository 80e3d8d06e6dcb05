// A plain library (libvlmrmodtest.so) without a version stamp.
#define EXPORT __attribute__((visibility("default")))

extern "C" EXPORT int VlmrModTestValue() { return 7; }
