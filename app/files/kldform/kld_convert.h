// The conversion of a read host form into the current document's report
// inputs, as the import runs it: the program's language names the driver's
// strings and the variables dialog is owned by the program's window.
#pragma once

#include "document_records.h"
#include "expr_types.h"
#include "form_conversion.h"
#include "form_model.h"

namespace kldimport {

kldform::FormConversion KldConvertForm(kldform::AKcfForm& form, DocumentRecord* doc,
                                       const ExpressionSettingsRecord* settings);

}  // namespace kldimport
