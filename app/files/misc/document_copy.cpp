/*
 * Copies a document's table files into another folder and moves the document's stored paths over
 * to the copies, asking first when such names are taken there. FileCopyDocumentFiles drives this:
 * ExistingCopies looks for clashes, the question picks numbering, replacing or cancelling, the
 * files are copied, and FileRerootDocument then rewrites the paths. The copying passes one
 * StagedCopies record along: FileStageCopies makes temporary files, FileCommitCopies renames them
 * into place while the old files wait under other names, and FileFinishCopies or FileUndoCopies
 * ends it. Replaced files can come back only until the finish.
 */
#include "document_copy.h"

#include <algorithm>
#include <cstring>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "locale_settings.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace files {
namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Splits at both kinds of separator and upper-cases the parts. Empty parts are dropped, so a
// doubled or closing separator makes no difference: "/a//Work/" gives A and WORK.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (IsSeparator(c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Folder part of a path, with its closing separator ("" when none).
std::string FolderPart(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// The extension's start in the file-name part (its length when none).
size_t ExtensionStart(const std::string& name) {
    // A name whose only dot comes first, such as ".profile", counts as having no extension, so a
    // suffix goes to its end.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name.size() : dot;
}

// "PEOPLE.DBF" with the suffix "2" becomes "PEOPLE2.DBF"; a null or empty suffix leaves the name
// as it is.
std::string WithSuffix(const std::string& name, const char* suffix) {
    if (!suffix || !*suffix) return name;
    const size_t at = ExtensionStart(name);
    return name.substr(0, at) + suffix + name.substr(at);
}

// An empty folder gives the bare name, since adding a separator would make it a path from the
// root.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return IsSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

// The extension is passed with its dot; a name that has none gets it appended.
std::string ReplaceExtension(const std::string& path, const char* extension) {
    const std::string name = FileNamePart(path);
    return FolderPart(path) + name.substr(0, ExtensionStart(name)) + extension;
}

}  // namespace

// Takes null, so loops can hand over table slots unchecked. Re-rooting, listing and copying all
// use this one test and so agree on which tables they handle.
bool TableHasOwnFile(const TableRecord* t) {
    return t && t->fileName[0] && t->dataSourceType != kNoDataSource && !t->connection && !t->connectionNumber;
}

namespace {

// N comes from the field's type, so this works on real arrays and not on pointers. A longer path
// is cut to N - 1 characters and still terminated, and going through "%s" keeps a percent sign in
// the path plain text.
template <size_t N>
void SetPath(char (&field)[N], const std::string& path) {
    std::snprintf(field, N, "%s", path.c_str());
}

// A null folder keeps the path's own folder, while an empty one leaves just the file name.
std::string Rerooted(const std::string& path, const char* folder, const char* suffix) {
    const std::string name = WithSuffix(FileNamePart(path), suffix);
    return folder ? InFolder(folder, name) : FolderPart(path) + name;
}

// With the suffix "2", "/w/PEOPLE2.DBF" has the stem "PEOPLE2"; the match at 6 is cut out and
// "/w/PEOPLE.DBF" remains. Without a match, or with a null or empty suffix, the path comes back
// unchanged.
std::string WithoutSuffix(const std::string& path, const char* suffix) {
    const std::string name = FileNamePart(path);
    const size_t extension = ExtensionStart(name);
    const std::string stem = name.substr(0, extension);
    const size_t at = suffix && *suffix ? stem.rfind(suffix) : std::string::npos;
    if (at == std::string::npos) return path;
    return FolderPart(path) + stem.substr(0, at) + stem.substr(at + std::strlen(suffix)) + name.substr(extension);
}

// The error_code form does not throw for a path that cannot be examined; that counts as not
// existing, as does a folder.
bool Exists(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Failures are ignored on purpose: this serves cleanup, which has to go on to the next file.
void RemoveQuietly(const std::string& path) {
    std::error_code error;
    fs::remove(path, error);
}

}  // namespace

bool FilePathInFolder(const std::string& path, const std::string& folder) {
    const std::vector<std::string> inner = Components(path);
    const std::vector<std::string> outer = Components(folder);
    // A folder does not lie in itself, and a folder without components, such as "/", holds
    // nothing. The size test also keeps std::equal from reading past the end of the shorter path.
    if (outer.empty() || inner.size() <= outer.size()) return false;
    return std::equal(outer.begin(), outer.end(), inner.begin());
}

std::string FileNamePart(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string FileJoinNames(const std::vector<std::string>& names, unsigned flags) {
    // These pointers refer into `names`, which must stay unchanged until the join has returned.
    std::vector<const char*> texts;
    for (const std::string& n : names) texts.push_back(n.c_str());
    char* joined = app::StrJoinValueList(static_cast<int>(texts.size()), texts.data(), flags & 7);
    if (!joined) return {};
    std::string out = joined;
    app::MemFree(joined);
    return out;
}

// Only the stored paths change, no file on disk is touched. Code that still needs the old paths as
// copy sources has to run before this.
std::string FileRerootDocument(const char* folder, DocumentRecord* doc, const char* suffix) {
    SetPath(doc->name, Rerooted(doc->name, folder, suffix));
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        TableRecord* t = doc->tables[i];
        if (TableHasOwnFile(t)) SetPath(t->fileName, Rerooted(t->fileName, folder, suffix));
    }
    return FileNamePart(doc->name);
}

void FileRemoveSuffix(DocumentRecord* doc, const char* suffix) {
    SetPath(doc->name, WithoutSuffix(doc->name, suffix));
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        TableRecord* t = doc->tables[i];
        if (TableHasOwnFile(t)) SetPath(t->fileName, WithoutSuffix(t->fileName, suffix));
    }
}

// Tests the paths as they are stored now, whereas ExistingCopies tests those the copies would get.
// `existing` may be null when only the answer matters.
bool FileListExistingFiles(const DocumentRecord* doc, std::vector<std::string>* existing) {
    bool any = false;
    auto note = [&](const std::string& path) {
        if (!Exists(path)) return;
        any = true;
        if (existing) existing->push_back(path);
    };
    note(doc->name);
    for (uint16_t i = 0; i < doc->tableCount; ++i)
        if (TableHasOwnFile(doc->tables[i])) note(doc->tables[i]->fileName);
    return any;
}

std::vector<FileCopyPair> TableFileCopies(const DocumentRecord* doc, const std::string& targetFolder,
                                          const char* suffix) {
    std::vector<FileCopyPair> pairs;
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        const TableRecord* t = doc->tables[i];
        if (!TableHasOwnFile(t)) continue;
        const std::string source = t->fileName;
        // Only the file's name is taken from the stored path.
        AppendTableFileCopies(source, InFolder(targetFolder, WithSuffix(FileNamePart(source), suffix)), &pairs);
    }
    return pairs;
}

bool FileStageCopies(const std::vector<FileCopyPair>& pairs, StagedCopies* copies, std::string* failed) {
    copies->pairs = pairs;
    copies->staged.clear();
    copies->kept.clear();
    for (const FileCopyPair& p : pairs) {
        // Lying in the target's folder, the temporary file can later be renamed into place without
        // its data being copied again.
        const std::string temporary = p.target + ".vlcopy";
        std::error_code error;
        const bool copied = fs::copy_file(p.source, temporary, fs::copy_options::overwrite_existing, error);
        if (copied) {
            // Recorded before the permissions are changed, so that a failure there removes this
            // copy too. On success staged[i] belongs to pairs[i], which the commit relies on.
            copies->staged.push_back(temporary);
            // A read-only source gives a copy that can be written.
            fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
        }
        if (!copied || error) {
            if (failed) *failed = p.source;
            for (const std::string& m : copies->staged) RemoveQuietly(m);
            copies->staged.clear();
            return false;
        }
    }
    return true;
}

bool FileCommitCopies(StagedCopies* copies, std::string* failed) {
    // One empty entry per pair, so that an index means the same pair in all three lists.
    copies->kept.assign(copies->pairs.size(), std::string());
    for (size_t i = 0; i < copies->pairs.size(); ++i) {
        const std::string& target = copies->pairs[i].target;
        std::error_code error;
        // The old file is moved aside, not deleted, so that it can return if this or a later pair
        // fails.
        if (Exists(target)) {
            copies->kept[i] = target + ".vlkeep";
            fs::rename(target, copies->kept[i], error);
        }
        // If the old file could not be moved aside, it still stands at the target and must not be
        // overwritten, so the second rename is left out.
        if (!error) fs::rename(copies->staged[i], target, error);
        if (error) {
            if (failed) *failed = copies->pairs[i].source;
            // What was put in place goes back; what was not yet goes.
            for (size_t j = i; j < copies->staged.size(); ++j) RemoveQuietly(copies->staged[j]);
            // Needed when the old file was moved aside but the new one did not arrive. If the
            // first rename failed, the target still exists and nothing has to go back.
            if (!copies->kept[i].empty() && !Exists(target)) fs::rename(copies->kept[i], target, error);
            copies->kept[i].clear();
            // Leaves the undo only the pairs already in place. With three pairs and a failure at i
            // = 1, only pair 0 is undone; if pair 1 stayed in the list, its empty kept entry would
            // make the undo delete the old file just put back.
            copies->pairs.resize(i);
            FileUndoCopies(copies);
            return false;
        }
    }
    return true;
}

// From here on the replaced files are gone, and the emptied record leaves a later undo nothing to
// do.
void FileFinishCopies(StagedCopies* copies) {
    for (const std::string& kept : copies->kept)
        if (!kept.empty()) RemoveQuietly(kept);
    *copies = StagedCopies{};
}

// Meant for committed copies only: a pair without a kept file has its target removed as a newly
// made one. Where a file was kept, renaming it back replaces the copy.
void FileUndoCopies(StagedCopies* copies) {
    for (size_t i = 0; i < copies->pairs.size(); ++i) {
        const std::string& target = copies->pairs[i].target;
        if (i < copies->kept.size() && !copies->kept[i].empty()) {
            std::error_code error;
            fs::rename(copies->kept[i], target, error);
        } else {
            RemoveQuietly(target);
        }
    }
    *copies = StagedCopies{};
}

// No cleanup is needed on failure, because both steps clear up after themselves before they return
// false. An empty list succeeds.
bool FileCopyAllOrNothing(const std::vector<FileCopyPair>& pairs, std::string* failed) {
    StagedCopies copies;
    if (!FileStageCopies(pairs, &copies, failed) || !FileCommitCopies(&copies, failed)) return false;
    FileFinishCopies(&copies);
    return true;
}

// The table file is added without a check, so a missing one makes the staging fail, while a
// missing companion is just left out. Companions follow the target's stem: "/a/P.DBF" to
// "/b/P2.DBF" takes "/a/P.dbt" to "/b/P2.dbt".
void AppendTableFileCopies(const std::string& source, const std::string& target, std::vector<FileCopyPair>* pairs) {
    pairs->push_back({source, target});
    for (const char* companion : {".dbt", ".vdx"}) {
        const std::string from = ReplaceExtension(source, companion);
        if (Exists(from)) pairs->push_back({from, ReplaceExtension(target, companion)});
    }
}

bool ExistingCopies(const DocumentRecord* doc, const std::string& folder, const char* suffix,
                    std::vector<std::string>* existing) {
    bool any = false;
    auto note = [&](const std::string& path) {
        const std::string copy = InFolder(folder, WithSuffix(FileNamePart(path), suffix));
        if (!Exists(copy)) return;
        any = true;
        if (existing) existing->push_back(copy);
    };
    note(doc->name);
    for (uint16_t i = 0; i < doc->tableCount; ++i)
        if (TableHasOwnFile(doc->tables[i])) note(doc->tables[i]->fileName);
    return any;
}

bool FileCopyTableFiles(const DocumentRecord* doc, const std::string& targetFolder, const char* suffix,
                        std::string* failed) {
    return FileCopyAllOrNothing(TableFileCopies(doc, targetFolder, suffix), failed);
}

// One number has to be free for the document and its tables alike: if "P1.DBF" is taken for a
// single table, all of them move on to 2.
int FileFreeSuffix(const DocumentRecord* doc, const std::string& folder) {
    int n = 1;
    while (ExistingCopies(doc, folder, std::to_string(n).c_str(), nullptr)) ++n;
    return n;
}

int FileCopyDocumentFiles(DocumentRecord* doc, const std::string& targetFolder, HWND owner,
                          ExistingFilesQuestion question, std::string* failed) {
    std::vector<std::string> existing;
    std::string suffix;
    if (ExistingCopies(doc, targetFolder, nullptr, &existing)) {
        const int free = FileFreeSuffix(doc, targetFolder);
        // Without a question function, existing copies count as a cancel, so nothing is replaced
        // unasked.
        const int answer = question ? question(owner, existing, free) : kCopyCancel;
        if (answer == kCopyCancel) return 0;
        if (answer == kCopyNumbered) suffix = std::to_string(free);
    }
    const char* withSuffix = suffix.empty() ? nullptr : suffix.c_str();
    // Must come before the re-rooting, since the copy sources are read from the paths that it
    // overwrites. A failure returns with those paths untouched.
    if (!FileCopyTableFiles(doc, targetFolder, withSuffix, failed)) return -1;
    FileRerootDocument(targetFolder.c_str(), doc, withSuffix);
    return 1;
}

namespace {

// Lives on the stack of FileExistsQuestion; the dialog procedure reads it only while handling
// WM_INITDIALOG.
struct QuestionTexts {
    std::string names;
    std::string suffix;
    bool several = false;
};

// The loaded text serves as the format and gets a single string, so it may hold one "%s" and no
// other placeholder. The result is cut to 1023 characters.
std::string Formatted(int id, const std::string& argument) {
    char text[1024];
    std::snprintf(text, sizeof text, app::UtilLoadText(id).c_str(), argument.c_str());
    return text;
}

INT_PTR CALLBACK ExistsQuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* texts = reinterpret_cast<const QuestionTexts*>(lParam);
            SetDlgItemTextA(dialog, IDC_COPY_EXISTS_NAMES,
                            Formatted(texts->several ? IDS_COPY_EXISTS_NAMES_MANY : IDS_COPY_EXISTS_NAMES_ONE,
                                      texts->names).c_str());
            SetDlgItemTextA(dialog, IDC_COPY_EXISTS_SUFFIX,
                            Formatted(texts->several ? IDS_COPY_EXISTS_SUFFIX_MANY : IDS_COPY_EXISTS_SUFFIX_ONE,
                                      texts->suffix).c_str());
            SetDlgItemTextA(dialog, IDC_COPY_EXISTS_NOTE,
                            texts->several ? app::UtilLoadText(IDS_COPY_EXISTS_NOTE).c_str() : "");
            // Returning FALSE after setting the focus keeps Windows from moving it to the dialog's
            // default control.
            SetFocus(GetDlgItem(dialog, IDC_COPY_EXISTS_NUMBERED));
            return FALSE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_COPY_EXISTS_NUMBERED: EndDialog(dialog, kCopyNumbered); return TRUE;
                case IDC_COPY_EXISTS_REPLACE: EndDialog(dialog, kCopyReplace); return TRUE;
                case IDC_COPY_EXISTS_CANCEL:
                // IDCANCEL is also what Esc sends, so leaving the dialog that way counts as a
                // cancel.
                case IDCANCEL: EndDialog(dialog, kCopyCancel); return TRUE;
                default: return FALSE;
            }
        default: return FALSE;
    }
}

}  // namespace

int FileExistsQuestion(HWND owner, const std::vector<std::string>& existing, int suffix) {
    QuestionTexts texts;
    std::vector<std::string> names;
    for (const std::string& path : existing) names.push_back(FileNamePart(path));
    texts.names = FileJoinNames(names, 1);
    texts.suffix = std::to_string(suffix);
    texts.several = existing.size() > 1;
    const INT_PTR answer = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_COPY_EXISTS_QUESTION,
                                                                 owner ? owner : app::App().mainWindow,
                                                                 ExistsQuestionProc, reinterpret_cast<LPARAM>(&texts));
    // Any result other than the two copying answers, such as the -1 of a dialog that could not be
    // made, becomes a cancel.
    return answer == kCopyNumbered || answer == kCopyReplace ? static_cast<int>(answer) : kCopyCancel;
}

}  // namespace files
