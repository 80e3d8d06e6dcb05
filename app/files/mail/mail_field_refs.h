// Field references in the texts of a mail record, rewritten through the
// macros' converter: recipients', sender's and further recipients' display
// names, the string list and the attachment paths.
#pragma once

#include "mail_message.h"

struct DocumentRecord;

namespace files {

// Mode 1 through the remap links of `doc` (a schema change), 2 ids to names, 3 ids to the values of the record
// `key` (the view's current record when null). A converted text replaces
// the old one; the first negative result stops the walk and is returned.
int MailConvertFieldRefs(DocumentRecord* doc, MailMessage* message, const void* key, int mode);

// A schema change carried through the record's references (mode 1): each
// follows its remap link in `source`.
int MailParamsRemap(DocumentRecord* source, MailMessage* message);

}  // namespace files
