// A second process: opens a document file for reading and reads the VIEW
// section's directory, printing the first failing status (0 when all open).
#include <cstdio>

#include "doc_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    DocSetRecordReporter([](int, uint32_t) {});
    int status = DocOpenFile(argv[1], false);
    if (status == 0) status = DocReadSectionDirectory(docfile::kView, nullptr, nullptr);
    std::printf("%d\n", status);
    DocResetContext();
    return 0;
}
