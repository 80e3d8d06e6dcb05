// Saving and reading a large document (50 tables of 100 fields, 3,000
// calculated fields) beside python3-olefile on the same file: a save beside
// olefile writing every stream (the same bytes, in place), a read beside
// olefile reading every stream; min and median of several runs and their
// ratios.
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bench_runs.h"
#include "byte_order.h"
#include "doc_file.h"
#include "document_io.h"
#include "format_records.h"
#include "platform/vlmrans1.h"
#include "qengine.h"
#include "schema.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

// Builds one synthetic document in memory, saves it to a compound file in a temporary folder, then
// reads that file back as a new document. Save and load go through docio in this process, while
// the olefile side runs as a separate python3 process that reports its own time. All four timings
// work on the same path, so the first save must succeed before anything else can run. A negative
// number of seconds marks a failed run throughout.
BENCH_COUNT_ALLOCATIONS

namespace {

// Answers each preference query with the default the caller supplies, so no stored user setting
// affects the timings.
uint32_t DefaultPreference(int, uint32_t value) { return value; }
void Quiet(int, DocumentRecord*, const char*, int) {}

// The first table comes with the new document and the others are appended. Every calculated field
// gets its own copy of one formula, compiled once up front. Counts are narrowed to 16 bits, so
// fields and calculated must stay within 65535.
DocumentRecord* Build(const std::string& path, int tables, int fields, int calculated) {
    DocumentRecord* doc = schema::DocCreate(path.c_str(), 0);
    uint8_t code[64];
    uint32_t length = sizeof code, errorAt = 0;
    // length goes in as the capacity of code and comes out as the size of the compiled formula,
    // which later sizes each block.
    if (!doc || exprParse("1+2*3", &length, code, nullptr, nullptr, &errorAt, nullptr) != 0) return nullptr;
    for (int t = 0; t < tables; ++t) {
        TableRecord* table = t == 0 ? doc->tables[0] : schema::DocAppendTable(doc);
        std::snprintf(table->fileName, sizeof table->fileName, "/data/table%d.dbf", t + 1);
        std::snprintf(table->displayName, sizeof table->displayName, "Table %d", t + 1);
        table->dataSourceType = 1;
        // The field array the table already holds is freed before a larger one takes its place.
        dfreeGFixed(table->fields);
        table->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * fields));
        table->fieldCount = static_cast<uint16_t>(fields);
        for (int f = 0; f < fields; ++f) {
            FieldRecord& field = table->fields[f];
            std::snprintf(field.name, sizeof field.name, "Field %d", f + 1);
            // Every third field is a number, starting with the first: of 100 fields, 34 are
            // numbers and 66 are text.
            field.dataType = f % 3 == 0 ? kValueNumber : kValueText;
            field.width = 20;
            field.storageSize = 20;
        }
    }
    TableRecord* calc = doc->calcTable;
    dfreeGFixed(calc->fields);
    calc->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * calculated));
    calc->fieldCount = static_cast<uint16_t>(calculated);
    for (int i = 0; i < calculated; ++i) {
        FieldRecord& field = calc->fields[i];
        std::snprintf(field.name, sizeof field.name, "Calc %d", i + 1);
        // A formula block is a head, which stores the code length, followed by the code itself. It
        // is allocated from the document's own segment.
        auto* block = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kFormulaHeadSize + length, doc->segment));
        bytes::Put16(block + kFormulaCodeLengthAt, static_cast<uint16_t>(length));
        std::memcpy(block + kFormulaHeadSize, code, length);
        field.formula = block;
    }
    return doc;
}

// A python3-olefile script over the file (sys, time and olefile imported);
// it prints the seconds it measured and the bytes, which come back.
double OlefileRun(const std::string& path, const std::string& body) {
    // The body sits inside single quotes for the shell, so it must contain none itself; the path
    // arrives as sys.argv[1].
    const std::string command = "/usr/bin/python3 -c 'import sys, time, olefile\n" + body + "' " + path;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    double seconds = -1;
    long bytes = 0;
    if (std::fscanf(p, "%lf %ld", &seconds, &bytes) != 2) seconds = -1;
    // pclose runs even when the output could not be parsed, and a nonzero exit of python3
    // overrides any time it printed.
    return pclose(p) == 0 ? seconds : -1;
}

// python3-olefile opening the file and reading every stream; the seconds
// it reports for that (interpreter start left out), negative on failure.
double OlefileSeconds(const std::string& path) {
    return OlefileRun(path,
                      "t = time.perf_counter()\n"
                      "ole = olefile.OleFileIO(sys.argv[1])\n"
                      "n = sum(len(ole.openstream(e).read()) for e in ole.listdir(streams=True, storages=False))\n"
                      "print(time.perf_counter() - t, n)\n");
}

// python3-olefile writing every stream of the file back in place (olefile
// writes non-empty streams of an unchanged size only, of a file it opened
// for writing and read first); the seconds cover the writes and the close.
double OlefileWriteSeconds(const std::string& path) {
    // The streams are read before the clock starts, and the same bytes go back, so the file's
    // streams keep their content for later runs.
    return OlefileRun(path,
                      "ole = olefile.OleFileIO(sys.argv[1], write_mode=True)\n"
                      "s = [(e, ole.openstream(e).read()) for e in ole.listdir(streams=True, storages=False)]\n"
                      "t = time.perf_counter()\n"
                      "for e, d in [x for x in s if x[1]]: ole.write_stream(e, d)\n"
                      "ole.close()\n"
                      "print(time.perf_counter() - t, sum(len(d) for e, d in s))\n");
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    const int tables = options.small ? 5 : 50, fields = options.small ? 20 : 100;
    const int calculated = options.small ? 300 : 3000;
    schema::SetPreferenceReader(&DefaultPreference);
    docio::DocIoHooks hooks;
    hooks.showMessage = Quiet;
    docio::DocSetIoHooks(&hooks);
    docio::DocInstallFieldCodecs();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("document_file_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "BIG.VLM").string();
    DocumentRecord* doc = Build(path, tables, fields, calculated);
    if (!doc) return 1;

    auto save = [&] {
        const auto start = std::chrono::steady_clock::now();
        return docio::SaveDocument(doc, nullptr, nullptr) == 0 ? bench::Seconds(start) : -1.0;
    };
    // Opening the storage is timed, as the peer's opening is; discarding the document that was
    // read falls outside the clock.
    auto load = [&] {
        docio::DocOpenRequest request;
        std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
        const auto start = std::chrono::steady_clock::now();
        if (FAILED(AnsStgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &request.root)))
            return -1.0;
        DocumentRecord* back = nullptr;
        if (!docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &back, nullptr)) return -1.0;
        const double s = bench::Seconds(start);
        docio::DocDiscard(back);
        return s;
    };
    // The order matters: save creates the file that load and both olefile scripts need.
    if (save() < 0 || load() < 0) {
        std::fprintf(stderr, "the document could not be saved and read\n");
        return 1;
    }
    // Counted on a second load, so allocations made only once by the first are left out. The
    // figure includes those made while discarding the document.
    const uint64_t before = bench::g_allocations.load();
    load();
    const uint64_t loadAllocations = bench::g_allocations.load() - before;
    std::printf("document: %d tables x %d fields, %d calculated fields, %ju bytes\n", tables, fields, calculated,
                static_cast<uintmax_t>(std::filesystem::file_size(path)));
    const auto [saved, peerForSave] = bench::RepeatInTurn(options.runs, save, [&] { return OlefileWriteSeconds(path); });
    const auto [loaded, peerForLoad] = bench::RepeatInTurn(options.runs, load, [&] { return OlefileSeconds(path); });
    bench::PrintLine("SaveDocument", saved, "olefile writes every stream", peerForSave);
    bench::PrintLine("ReadDocument", loaded, "olefile reads every stream", peerForLoad);
    // At full size the divisor is 50 x 100 + 3,000 = 8,000 field records; with --small it is 5 x
    // 20 + 300 = 400.
    std::printf("allocations per field record read: %.2f\n",
                static_cast<double>(loadAllocations) / (tables * fields + calculated));
    // The save lambda uses doc by reference, so it is discarded only after the last timed save.
    docio::DocDiscard(doc);
    std::filesystem::remove_all(dir);
    return saved.ok() && loaded.ok() && peerForSave.ok() && peerForLoad.ok() ? 0 : 1;
}
