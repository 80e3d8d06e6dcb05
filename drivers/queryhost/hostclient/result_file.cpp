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
std::atomic<unsigned> g_sequence{0};

std::string NextName() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char name[48];
    std::snprintf(name, sizeof name, "T%X%02d%02d%02d", g_sequence.fetch_add(1) + 1, parts.tm_hour, parts.tm_min,
                  parts.tm_sec);
    return name;
}

}  // namespace

std::string AKccResultFile::PrivateFolder() {
    std::lock_guard lock(g_folderMutex);
    if (g_folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lqkld-XXXXXX";
        if (!mkdtemp(pattern.data())) throw AKccException("Cannot make the folder for result files.");
        g_folder = pattern;
        // The folder goes with the process, with any file handed out and never deleted.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_folder, ignored);
        });
    }
    return g_folder;
}

AKccResultFile::~AKccResultFile() { Remove(); }

void AKccResultFile::Remove() {
    input_.reset();
    elementsRead_ = 0;
    record_.clear();
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    count_ = 0;
    complete_ = false;
}

std::string AKccResultFile::Detach() {
    input_.reset();
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::string path;
    path.swap(path_);
    count_ = 0;
    complete_ = false;
    return path;
}

void AKccResultFile::OpenForWriting() {
    Remove();
    const std::string folder = PrivateFolder();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + "/" + NextName();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        file_ = ::fdopen(fd, "w");
        if (!file_) {
            ::close(fd);
            ::unlink(path.c_str());
            break;
        }
        path_ = path;
        return;
    }
    throw AKccException("Cannot create a result file.");
}

void AKccResultFile::Append(const std::string& record) {
    if (!file_) throw AKccException("The result file is not open for writing.");
    // A line end inside a reply would split it into two records.
    std::string line = record;
    for (auto& c : line)
        if (c == '\n') c = ' ';
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF)
        throw AKccException("Cannot write the result file.");
    ++count_;
}

void AKccResultFile::MarkComplete() {
    if (file_ && std::fflush(file_) != 0) throw AKccException("Cannot write the result file.");
    complete_ = true;
}

std::vector<std::string> AKccResultFile::Elements() const {
    if (file_) std::fflush(file_);
    std::vector<std::string> lines;
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

const std::string& AKccResultFile::ReadElement(size_t n) {
    if (!Valid() || (count_ == 0 && !complete_)) throw AKccException("Attempting to read invalid result file.");
    if (n == 0 || n > count_) throw AKccException("Invalid element position.");
    if (file_) std::fflush(file_);
    if (!input_ || elementsRead_ >= n) {
        input_ = std::make_unique<std::ifstream>(path_, std::ios::binary);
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
    return record_;
}

}  // namespace lqkld
