// docopen_write_document TABLE: opens a table through the engine as a new
// document, as the program does for a data file, and saves that document
// beside the table (TABLE's base name with ".VLM"). Tests use it to have a
// document file the program then opens. Exit code 0, or the step that
// failed.
#include <cstdio>

#include "qengine.h"
#include "table_document_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: docopen_write_document TABLE\n");
        return docopen_writer::kUsage;
    }
    if (const int failed = docopen_writer::StartEngine()) return failed;
    const int result = docopen_writer::WriteTableDocument(argv[1]);
    XExit();
    return result;
}
