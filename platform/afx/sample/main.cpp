// The sample application as a program: `afx_mdi_sample [resource folder]`.
#include "mdi_sample.h"

int main(int argc, char** argv) {
    sample::SampleApp app(argc > 1 ? argv[1] : AFX_TESTDATA_DIR);
    return AfxWinMain(nullptr, "", SW_SHOWNORMAL);
}
