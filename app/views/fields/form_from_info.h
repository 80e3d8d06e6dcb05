// Forms a data source keeps of its own, built into form layouts from the
// form information its driver delivers: lines of texts and fields at tab
// stops, with fonts and colours. The layout keeps the form's name, so the
// same form is found again rather than built twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "form_info.h"
#include "model/view_records.h"
#include "platform/win_types.h"

struct DocumentRecord;
struct TableHandle;

namespace views {

// Where form information comes from: the engine's XGetFormInfo for a table
// (tests give their own). A nonzero status ends the reading.
using FormInfoSource = int (*)(TableHandle* table, const char* name, FormInfoBlock* block);
int EngineFormInfo(TableHandle* table, const char* name, FormInfoBlock* block);

// Reads a form's records one by one, asking the source for more while it
// says more follow. Records are checked against the buffer: a record whose
// length is under 4 or runs past what the driver wrote ends the reading.
class FormInfoReader {
public:
    FormInfoReader(TableHandle* table, std::string name, FormInfoSource source);
    ~FormInfoReader();
    FormInfoReader(const FormInfoReader&) = delete;
    FormInfoReader& operator=(const FormInfoReader&) = delete;

    // The next record (head included) copied into `record`; false at the end.
    bool Next(std::vector<uint8_t>* record);
    // Tells the driver the reading ends (once).
    void Close();

private:
    bool Refill();
    TableHandle* table_;
    std::string name_;
    FormInfoSource source_;
    std::vector<uint8_t> buffer_;
    FormInfoBlock block_{};
    uint32_t at_ = 0;
    uint32_t left_ = 0;  // records of the buffer not yet taken
    bool first_ = true;
    bool ended_ = false;
    bool open_ = true;
};

// The colour of a text record's colour code.
uint32_t FormInfoColour(uint8_t code);

// The next tab stop after x: the first of the line's stops beyond it, else
// the next half inch from the left edge within the content, else the
// content's right edge (layout units).
int32_t FormInfoNextStop(const std::vector<int32_t>& stops, int32_t x, int32_t left, int32_t right);

// The document's form layout named `name`, built from the form information
// of its main table when there is none (null when no layout could be made).
// The layout built is attached to the current view.
HGLOBAL FormFromFormInfo(DocumentRecord* document, const char* name, FormInfoSource source = &EngineFormInfo);

}  // namespace views
