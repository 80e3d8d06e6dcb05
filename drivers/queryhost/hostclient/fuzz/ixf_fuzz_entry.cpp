/*
 * Drives the IXF decoding code with arbitrary bytes through two independent entry points. One cuts
 * the input into lines and sends each to the column parser, the row and cell decoders or the host
 * answer parser; the columns kept so far decide how later rows are decoded. The other stores the
 * lines in a result file and reads them back through the result reader. AKccException is swallowed
 * in both.
 */
#include "ixf_fuzz_entry.h"

#include <string>
#include <vector>

#include "ixf.h"
#include "ixf_result_reader.h"
#include "kcc_errors.h"

int FuzzIxfRecords(const uint8_t* data, size_t size) {
    // Lines of the input: column records until a line starting "D", then rows.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<lqkld::AKccIxfColumn> columns;
    size_t start = 0;
    // With `<=`, an empty input still gives one empty line, and "a\n" gives "a" and then "".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        try {
            if (!line.empty() && line[0] == 'C' && columns.size() < 64) {
                columns.emplace_back(line);
                // An invalid column is dropped at once, so rows are decoded against valid ones
                // only.
                if (!columns.back().valid) columns.pop_back();
            } else if (lqkld::IsIxfData(line)) {
                lqkld::LqkldRow row;
                lqkld::DecodeIxfRow(columns, line, row);
                for (const auto& c : columns) (void)lqkld::DecodeIxfCell(c, line);
            } else {
                lqkld::AKccHostAnswer answer;
                answer.Assign(line);
                (void)answer.ErrorInfo().Sqlca().Tokens();
                answer.SetReturn(24, "Fetch Limit has been exceeded.");
            }
        } catch (const lqkld::AKccException&) {
        }
    }
    return 0;
}

int FuzzIxfResultFile(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        lqkld::AKccResultFile file;
        file.OpenForWriting();
        size_t start = 0;
        // Unlike the loop above, a final newline adds no empty record.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            file.Append(text.substr(start, end - start));
            start = end + 1;
        }
        file.MarkComplete();
        lqkld::AKccIxfResultReader reader(file);
        reader.ReadHeading();
        lqkld::LqkldRow row;
        for (size_t n = 0; n < 256 && reader.NextRow(row); ++n) {
        }
        // Going back rewinds and reads again.
        if (reader.Position(1)) reader.NextRow(row);
        if (reader.RowCount() > 0) (void)file.ReadElement(file.Count());
    } catch (const lqkld::AKccException&) {
    }
    return 0;
}
