// The engine's worksheet and workbook sources, loaded from a sandbox folder;
// the Field Names dialog is answered as a user would, and files are built
// record by record.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "text_fixture.h"

// Record-framed bytes: u16 type, u16 length, payload.
class RecordBytes {
public:
    RecordBytes& Add(uint16_t type, const std::string& payload);
    std::string bytes;
};

// Little-endian pieces of a payload.
std::string U16(uint32_t v);
std::string U32(uint32_t v);
std::string F64(double v);

// A creation field of a type and length.
FieldDescriptor WithType(const char* name, uint32_t type, uint32_t length);

class SheetSources : public TextSources {
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    // Opens a file of the workbook (5) or worksheet (6) type; the Field Names
    // dialog is answered with `namesRow`.
    TableHandle* OpenSheet(uint32_t typeCode, const std::string& path, bool namesRow, int* status);
    TableHandle* CreateSheet(uint32_t typeCode, const std::string& path, const std::vector<FieldDescriptor>& fields,
                             bool namesRow, int* status);
    // The fields as "name:type:length" joined by spaces.
    static std::string FieldsOf(const TableHandle* t);
    static int TypeIndex(uint32_t typeCode);
    static void AnswerFieldNames(bool namesRow);
};
