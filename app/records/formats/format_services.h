// The display formats and calculated fields as the records interface of the
// application core offers them (formatting, compaction, the shared locale
// formats, evaluation into a buffer, formula blocks). The records subsystem's
// one services object derives from this class.
#pragma once

#include "neighbour_records.h"

namespace records {

class FormatServices : public app::RecordsServices {
public:
    int FmtFormatValue(char* text, int length, const void* value, const FieldRecord* field, int format) override;
    void FmtCompactFormats(DocumentRecord* doc) override;
    void FmtBuildDefaults() override;
    int CalcEvalIntoBuffer(const void* formula, void* row, void* buffer, int size) override;
    intptr_t ExprBlockText(const void* formula, DocumentRecord* doc, int flags, uint16_t table) override;
    void* ExprBlockCopy(const void* formula) override;
    int FldParseInputText(void* buffer, const char* text, const FieldRecord* field, void* changed) override;
};

// Installs a FormatServices object as the records interface.
void InstallFormatServices();

}  // namespace records
