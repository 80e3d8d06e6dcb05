// The publishing component: a job writes its text to folder/file in steps
// (queued, writing, done) as it is polled; a target that cannot be written
// fails the job with an error code whose text the component gives.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/qrnin10.h"

namespace {

constexpr int kErrorNoTarget = 10;
constexpr int kErrorWrite = 11;
constexpr int kErrorNotStarted = 12;

struct Job {
    std::string path;
    std::string text;
    bool started = false;
    int status = kQrNinQueued;
    int error = 0;
};

// One value for all jobs. Success does not reset it, so it tells the latest recorded error, not
// the state of a given job.
int& LastError() {
    static int error = 0;
    return error;
}

// One step of a started job; the file is written in the writing step.
void Step(Job* job) {
    // Statuses from kQrNinDone up count as ended, so the order of the constants matters and
    // further polls change nothing.
    if (!job->started || job->status >= kQrNinDone) return;
    // The first poll only moves the job to writing; the second one writes the whole file.
    if (job->status == kQrNinQueued) {
        job->status = kQrNinWriting;
        return;
    }
    FILE* out = std::fopen(job->path.c_str(), "wb");
    // An empty text passes too: 0 bytes written equals size 0, leaving an empty file.
    const bool written = out && std::fwrite(job->text.data(), 1, job->text.size(), out) == job->text.size();
    // fclose flushes the buffer, so a full disk may show only here; clearing `out` turns that into
    // a failure.
    if (out && std::fclose(out) != 0) out = nullptr;
    if (written && out) {
        job->status = kQrNinDone;
    } else {
        job->status = kQrNinFailed;
        job->error = LastError() = kErrorWrite;
    }
}

#define QRNIN_EXPORT extern "C" __attribute__((visibility("default")))

}  // namespace

QRNIN_EXPORT int QrNinCreateJob(QrNinJobBlock* block) {
    // The size field must cover the whole block before its other fields are read.
    if (!block || block->size < sizeof(QrNinJobBlock) || !block->folder || !block->file || !*block->file)
        return LastError() = kErrorNoTarget;
    // Belongs to the caller until QrNinReleaseJob.
    auto* job = new Job;
    job->path = std::string(block->folder) + "/" + block->file;
    // Copied by length, so the caller's buffer need not last until the write.
    if (block->text) job->text.assign(block->text, block->textLength);
    block->job = job;
    return 0;
}

QRNIN_EXPORT int QrNinStartJob(void* job, int start) {
    if (!job) return kErrorNotStarted;
    // A start of 0 pauses the job: polls then report its status without advancing it.
    static_cast<Job*>(job)->started = start != 0;
    return 0;
}

QRNIN_EXPORT int QrNinPollJob(void* job) {
    if (!job) return kQrNinFailed;
    Step(static_cast<Job*>(job));
    return static_cast<Job*>(job)->status;
}

QRNIN_EXPORT void QrNinReleaseJob(void* job) { delete static_cast<Job*>(job); }

QRNIN_EXPORT int QrNinErrorText(int code, char* text, int size) {
    if (!text || size <= 0) return 0;
    const char* words = code == kErrorNoTarget ? "No target file was named."
                        : code == kErrorWrite  ? "The target file could not be written."
                        : code == kErrorNotStarted ? "The job was not started."
                                                   : "Unknown publishing error.";
    // Cuts to fit and always terminates; with size 5, "No t" is stored and 4 returned.
    std::snprintf(text, static_cast<size_t>(size), "%s", words);
    return static_cast<int>(std::strlen(text));
}

QRNIN_EXPORT int QrNinVersion() { return 0x0100; }
QRNIN_EXPORT const char* QrNinName() { return "Vellomar publisher"; }
QRNIN_EXPORT int QrNinFormats() { return 1; }
QRNIN_EXPORT int QrNinReady() { return 1; }
QRNIN_EXPORT int QrNinLastError() { return LastError(); }
