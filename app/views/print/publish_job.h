// Publishing a view's text through the outside publishing component: one
// job per target file, started and then polled every 125 milliseconds from
// a timer (the program's windows keep painting between polls) until the
// job's status passes 2; the outcome becomes the program's error reports.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace views {

inline constexpr int kPublishComponent = 28;
inline constexpr unsigned kPublishPollMs = 125;
// Run results.
inline constexpr int kPublishDone = 0;
inline constexpr int kPublishCancelled = 2;
inline constexpr int kPublishFailed = 3;
// Reported statuses.
inline constexpr int kStatusPublishFailed = -5019;
inline constexpr int kStatusPublishRefused = -5020;

// What the job tells its owner: the job's handle, that it started, and
// each status while it runs (false stops it: the user cancelled).
struct PublishJobOps {
    void (*begin)(void* handle, void* user) = nullptr;
    void (*started)(void* user) = nullptr;
    bool (*progress)(int status, void* user) = nullptr;
    void* user = nullptr;
};

struct PublishJob {
    PublishJobOps ops;
    HMODULE module = nullptr;
    void* handle = nullptr;
    bool cancelled = false;   // the user stopped it
    std::string folder, file, text;
    int lastError = 0;        // the component's error code of a failed creation
};

// Runs one job: 0 done, 2 cancelled, 3 an entry missing or the job failed,
// or the component's error code from creating the job.
int PublishJobRun(PublishJob* job);
// The status reported for a run's result: none (0) for done or a cancel by
// the user, -5020 for result 1, else -5019.
int PublishReportStatus(int result, bool cancelledByUser);
// Publishes `text` to `path` (split at its last backslash or slash; a path
// without one does nothing) through `module`, or the shared component
// loaded on first use; failures are reported with the component's own text
// of the error. The run's result (0 also when nothing was done).
int PublishThroughComponent(const char* path, const std::string& text, HMODULE module = nullptr,
                            const PublishJobOps* ops = nullptr);

}  // namespace views
