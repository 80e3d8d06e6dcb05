// Opening a document window: a document file read by the document loader,
// or a data file opened as a new document over its table; and the list of
// open documents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "table_source.h"
#include "platform/win_types.h"

namespace docopen {

// Open flags.
inline constexpr uint32_t kOpenNumberedName = 0x00020000;  // callers' old request; new documents are always numbered
inline constexpr uint32_t kOpenHidden = 0x00000001;         // no window on screen
// Open flags that change how a document file is read (reader flags below).
inline constexpr uint32_t kOpenNoIndexes = 0x00004000;       // records only; tables opened without index builds
inline constexpr uint32_t kOpenIntoDocument = 0x01000000;    // records only, read into the given document
inline constexpr uint32_t kOpenQuietNoCounts = 0x02000000;   // no record counts, no index builds
inline constexpr uint32_t kOpenDriverTables = 0x08000000;    // tables as the driver gives them, no SQL tables

// The reader flags (the document loader's open flags and what the table
// opening reads) of an open request's flags.
uint32_t ReaderFlagsFor(uint32_t openFlags);

// Messages.
inline constexpr int kMsgPathTooLong = 32932;
inline constexpr int kMsgOutOfMemory = 32800;

// The document loader: reads a document file into *document (a new one)
// with its tables opened as the reader flags say; true on success (false:
// message shown, nothing left). Installed by the program once the loader
// is linked.
using DocumentReader = bool (*)(const char* path, uint32_t readerFlags, DocumentRecord** document,
                                const char* login);
DocumentReader SetDocumentReader(DocumentReader reader);

struct OpenRequest {
    std::string path;
    uint32_t flags = 0;
    const char* login = nullptr;
    // A table behind a connection (a query host's, say): the connection it
    // opens on and its data-source type; the path is then the category and
    // the table's name ("OWNER\\NAME"). Without one the path names a file.
    EngineConnectionRecord* connection = nullptr;
    int typeIndex = -1;
};

// Opens the request in a new document window; the window, or null after
// a failure (the message shown, no window left behind). A data file whose
// document lies beside it (same name, document extension) and uses it opens
// that document instead (or brings its window forward when open); a new
// document over a data file is named so that it takes neither an open
// document's name nor an existing file's.
HWND OpenDocumentFile(const OpenRequest& request);

// A table the open dialog opened (the location is taken over): the next
// data document built over the same file and type uses it rather than
// opening the file again. Dropping closes one that nothing took.
void DocOfferOpenedTable(const schema::ATableSpec& location);
void DocDropOfferedTable();
// When a document file of that path is open, its window is activated (and
// restored when iconic) and returned; null otherwise.
HWND ActivateOpenDocument(const char* path);
// The command path's form: a path and the frame's open flags; a document
// file that is open already is only activated.
HWND OpenDocumentFromFrame(const char* path, UINT flags);

struct OpenDocument {
    DocumentRecord* document;
    HWND window;
    bool isFile;  // read from a document file
};
const std::vector<OpenDocument>& OpenDocuments();
// The open document (of those read from files) whose path is the same
// file as the given document's, or null.
const OpenDocument* DocFindOpenByPath(const DocumentRecord* doc);
// Another open document (than `doc`) whose path is the file at `path`, or
// null.
const OpenDocument* OtherOpenDocumentAt(const DocumentRecord* doc, const char* path);

// The file a document may write over: the one it was read from or saved to
// last. Claiming takes the document's present path; forgetting drops it.
void DocClaimFile(const DocumentRecord* doc);
void DocForgetFile(const DocumentRecord* doc);
// True when a save under the document's path replaces nothing but its own
// file: no file is there, or the document claimed that path.
bool DocMayWriteItsFile(const DocumentRecord* doc);

}  // namespace docopen
