/*
 * Keeps the host's answers as line files in one folder of the process and counts their users.
 * OpenForWriting creates a file and takes the write lock, Append adds records, and MarkComplete
 * flushes and gives the lock up. Objects joined by Share work on one common state, which holds the
 * path, the record count and the writer's stream, so a reader can flush what the writer still
 * buffers. The file is unlinked when the reference count reaches zero, unless Detach has handed it
 * out. The mutex guards only the folder, not the state of a file.
 */
#include "result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "kcc_errors.h"

namespace lqkld {
namespace {

std::mutex g_folderMutex;
std::string g_folder;
// Raised for each name and lowered again when a file is unlinked or cannot be created, so it
// follows the files in use rather than all files ever made.
std::atomic<unsigned> g_sequence{0};

// "T", the last hexadecimal digit of the raised file counter, hhmmss.
std::string NextName() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char name[16];
    // Only the low four bits show: a counter raised to 17 gives the digit 1. Names can therefore
    // repeat within a second, which OpenForWriting handles. The name has eight characters, for
    // example T1093005 at 09:30:05.
    std::snprintf(name, sizeof name, "T%X%02d%02d%02d", (g_sequence.fetch_add(1) + 1) & 0xF, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return name;
}

constexpr int kNameRepeats = 16;  // a taken name grows by its eight characters this often

}  // namespace

std::string AKccResultFile::PrivateFolder() {
    std::lock_guard lock(g_folderMutex);
    // A folder removed from outside (a cleaner of temporary files, or the
    // temporary tree it was made in deleted) is made again: without it no
    // later request of the process could write its result.
    std::error_code missing;
    if (!g_folder.empty() && !std::filesystem::is_directory(g_folder, missing)) g_folder.clear();
    if (g_folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lqkld-XXXXXX";
        // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
        // afterwards.
        if (!mkdtemp(pattern.data())) throw AKccException("Cannot make the folder for result files.");
        g_folder = pattern;
        // The folder goes with the process, with any file handed out and never deleted.
        static const bool removedAtExit = std::atexit([] {
                                              std::error_code ignored;
                                              // g_folder is read when the handler runs, so a
                                              // folder that was made again is the one removed,
                                              // although the handler is registered only once.
                                              std::filesystem::remove_all(g_folder, ignored);
                                          }) == 0;
        (void)removedAtExit;
    }
    return g_folder;
}

AKccResultFile::~AKccResultFile() { Remove(); }

const std::string& AKccResultFile::Path() const {
    static const std::string none;
    return state_ ? state_->path : none;
}

void AKccResultFile::CloseOutput() {
    if (file_) std::fclose(file_);
    // The shared pointer is cleared only if it is this object's own stream, as another object may
    // be the writer. Left in place, a later read would flush a closed stream.
    if (state_ && state_->writer == file_) state_->writer = nullptr;
    file_ = nullptr;
    if (access_ == 1 && state_) state_->writeLock = false;
    access_ = 0;
}

// Also the first step of OpenForWriting and Share, so it must work on an object without a file.
// The output is closed before the count drops, because this object may hold the write lock.
void AKccResultFile::Remove() {
    input_.reset();
    elementsRead_ = 0;
    record_.clear();
    CloseOutput();
    // The count is kept by hand, apart from that of the shared pointer, so that AddReference can
    // hold a file that no object refers to any more.
    if (state_ && --state_->references <= 0 && !state_->handedOut && ::unlink(state_->path.c_str()) == 0)
        g_sequence.fetch_sub(1);
    state_.reset();
}

std::string AKccResultFile::Detach() {
    input_.reset();
    CloseOutput();
    std::string path;
    if (state_) {
        path = state_->path;
        // The mark is in the shared state, so other objects still reading the file will not remove
        // it either.
        state_->handedOut = true;
        --state_->references;
    }
    state_.reset();
    return path;
}

void AKccResultFile::OpenForWriting() {
    Remove();
    const std::string folder = PrivateFolder();
    const std::string name = NextName();
    std::string path = folder + "/" + name;
    // A name that is taken gets its eight characters once more (T7142503T7142503 ...).
    for (int attempt = 0; attempt < kNameRepeats; ++attempt, path += name) {
        // O_EXCL makes the test for a free name and the creation one step. Only EEXIST leads to a
        // longer name; other errors end the loop, since another name would not help.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        file_ = ::fdopen(fd, "w");
        if (!file_) {
            ::close(fd);
            ::unlink(path.c_str());
            break;
        }
        state_ = std::make_shared<AKccResultFileState>();
        state_->path = path;
        state_->references = 1;
        state_->writeLock = true;
        state_->writer = file_;
        access_ = 1;
        return;
    }
    // Gives back the number taken by NextName, as no file exists whose removal would do it.
    g_sequence.fetch_sub(1);
    throw AKccException("Cannot create a result file.");
}

void AKccResultFile::Append(const std::string& record) {
    if (!state_ || access_ != 1 || !file_) throw AKccException("Cannot write to result file without write access.");
    if (state_->complete) throw AKccException("Cannot write to result file that is complete.");
    // A line end inside a reply would split it into two records.
    std::string line = record;
    // Each line end becomes a blank, so one call adds exactly one line and count stays equal to
    // the number of lines: "A\nB" is stored as "A B".
    for (auto& c : line)
        if (c == '\n') c = ' ';
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF)
        throw AKccException("Cannot write the result file.");
    ++state_->count;
}

void AKccResultFile::MarkComplete() {
    if (!state_) return;
    // Flushed before the file is marked, so a failed write raises while the file still counts as
    // incomplete.
    if (file_ && std::fflush(file_) != 0) throw AKccException("Cannot write the result file.");
    state_->complete = true;
    SetAccess(0);
}

void AKccResultFile::SetAccess(int access) {
    if (!state_) throw AKccException("Attempting to read invalid result file.");
    if (access == 1 && access_ != 1) {
        if (state_->writeLock) throw AKccException("Cannot obtain write lock for result file.");
        // Opened for appending, so records already in the file are kept and new ones follow them.
        file_ = std::fopen(state_->path.c_str(), "ae");
        if (!file_) throw AKccException("Cannot open result file for output.");
        state_->writeLock = true;
        state_->writer = file_;
        access_ = 1;
    } else if (access != 1 && access_ == 1) {
        CloseOutput();
    }
    access_ = access == 1 ? 1 : 0;
}

void AKccResultFile::Share(AKccResultFile& other) {
    // Sharing with itself or with an object on the same file must stop here, because Remove could
    // otherwise delete the file about to be shared.
    if (&other == this || other.state_ == state_) return;
    auto state = other.state_;
    Remove();
    state_ = state;
    if (state_) ++state_->references;
}

int AKccResultFile::AddReference() { return state_ ? ++state_->references : 0; }

std::vector<std::string> AKccResultFile::Elements() const {
    // Records may still be in the writer's buffer, even that of another object, and would be
    // missing from the new stream.
    if (state_ && state_->writer) std::fflush(state_->writer);
    std::vector<std::string> lines;
    if (!state_) return lines;
    std::ifstream in(state_->path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

const std::string& AKccResultFile::ReadElement(size_t n) {
    if (!state_ || (state_->count == 0 && !state_->complete))
        throw AKccException("Attempting to read invalid result file.");
    if (n == 0 || n > state_->count) throw AKccException("Invalid element position.");
    if (state_->writer) std::fflush(state_->writer);
    // The stream only moves forward. After element 3, asking for 4 reads one line, while asking
    // for 3 or 2 opens the file again and reads from the start.
    if (!input_ || elementsRead_ >= n) {
        input_ = std::make_unique<std::ifstream>(state_->path, std::ios::binary);
        if (!*input_) {
            input_.reset();
            throw AKccException("Cannot open result file for input.");
        }
        elementsRead_ = 0;
    }
    while (elementsRead_ < n) {
        if (!std::getline(*input_, record_) || record_.size() > kMaxRecord) {
            input_.reset();
            elementsRead_ = 0;
            throw AKccException("Error occured when reading result file.");
        }
        ++elementsRead_;
    }
    // The reference points into this object, so the next read or Remove changes the text; copy it
    // to keep it.
    return record_;
}

}  // namespace lqkld
