// A script extension module for the tests: a library with one export that
// reports it was loaded, so that tests see which library the engine found.
#include "qvs_services.h"

extern "C" QVS_EXPORT int QsxProbeLoaded() { return 1; }
