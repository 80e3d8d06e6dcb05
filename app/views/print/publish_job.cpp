/*
 * Writes one text to one target file through functions looked up by name in a loaded module.
 * PublishThroughComponent splits the path, finds the module and fills a PublishJob; PublishJobRun
 * creates the job, starts it and polls until it ends or the progress callback returns false.
 * PublishReportStatus then decides whether the result is reported as an error. All of this happens
 * inside one call that dispatches messages between polls, so window code can run before it
 * returns.
 */
#include "publish_job.h"

#include <cstring>
#include <string>

#include "error_report.h"
#include "platform/qrnin10.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "shared_components.h"

namespace views {

namespace {

constexpr int kErrorTextSize = 256;

template <typename F>
F Entry(HMODULE module, int ordinal) {
    const char* name = QrNinEntryName(ordinal);
    return module && name ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
}

// The component's entries bound at load: all six or it is not used.
bool HasComponentEntries(HMODULE module) {
    // These are not the entries a run calls: PublishJobRun looks up 1, 37, 38 and 2 itself and
    // returns 3 when one is missing.
    for (int ordinal : {4, 8, 12, 48, 47, 14})
        if (!Entry<FARPROC>(module, ordinal)) return false;
    return true;
}

HMODULE& LoadedComponent() {
    static HMODULE module = nullptr;
    return module;
}

// Waits one poll interval on a timer, handing every other message on so
// that the windows keep painting.
void WaitOnePoll() {
    // Without a window SetTimer picks a new id and its WM_TIMER arrives with a null window, which
    // the loop matches on. The timer repeats, so it is killed after one tick.
    const UINT_PTR timer = SetTimer(nullptr, 0, kPublishPollMs, nullptr);
    if (!timer) return;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_TIMER && m.hwnd == nullptr && m.wParam == timer) break;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    KillTimer(nullptr, timer);
}

}  // namespace

int PublishJobRun(PublishJob* job) {
    if (!job || !job->module) return kPublishFailed;
    auto create = Entry<QrNinCreateJobFn>(job->module, 1);
    auto poll = Entry<QrNinPollJobFn>(job->module, 37);
    auto start = Entry<QrNinStartJobFn>(job->module, 38);
    auto release = Entry<QrNinReleaseJobFn>(job->module, 2);
    if (!create || !poll || !start || !release) return kPublishFailed;
    QrNinJobBlock block;
    // The block points into the job's strings, so they must stay unchanged while it is in use.
    block.folder = job->folder.c_str();
    block.file = job->file.c_str();
    block.text = job->text.data();
    block.textLength = static_cast<uint32_t>(job->text.size());
    if (const int made = create(&block); made != 0) {
        job->lastError = made;
        return made;
    }
    job->handle = block.job;
    if (job->ops.begin) job->ops.begin(job->handle, job->ops.user);
    start(job->handle, 1);
    if (job->ops.started) job->ops.started(job->ops.user);
    bool goOn = !job->ops.progress || job->ops.progress(kQrNinQueued, job->ops.user);
    while (goOn) {
        WaitOnePoll();
        const int status = poll(job->handle);
        if (status > kQrNinWriting) {
            // The final status is passed on too, but the answer is ignored: nothing is left to
            // stop.
            if (job->ops.progress) job->ops.progress(status, job->ops.user);
            release(job->handle);
            job->handle = nullptr;
            return status == kQrNinDone ? kPublishDone : kPublishFailed;
        }
        goOn = !job->ops.progress || job->ops.progress(status, job->ops.user);
    }
    release(job->handle);
    job->handle = nullptr;
    job->cancelled = true;
    return kPublishCancelled;
}

int PublishReportStatus(int result, bool cancelledByUser) {
    // Result 2 alone does not prove a cancel, since a failed creation returns the component's own
    // code: a code of 2 with `cancelled` false gives -5019.
    if (result == 0 || (result == kPublishCancelled && cancelledByUser)) return 0;
    return result == 1 ? kStatusPublishRefused : kStatusPublishFailed;
}

int PublishThroughComponent(const char* path, const std::string& text, HMODULE module, const PublishJobOps* ops) {
    if (!path) return 0;
    const std::string target = path;
    // C:\out\a.htm gives folder C:\out and file a.htm; the separator goes into neither.
    const size_t cut = target.find_last_of("\\/");
    if (cut == std::string::npos) return 0;
    if (!module) {
        // A null result is not remembered as a failure, so the next call tries to load again.
        if (!LoadedComponent()) LoadedComponent() = app::LoadSharedComponent(kPublishComponent);
        module = LoadedComponent();
    }
    if (!module || !HasComponentEntries(module)) return 0;
    PublishJob job;
    job.module = module;
    job.folder = target.substr(0, cut);
    job.file = target.substr(cut + 1);
    job.text = text;
    if (ops) job.ops = *ops;
    const int result = PublishJobRun(&job);
    if (const int status = PublishReportStatus(result, job.cancelled)) {
        char words[kErrorTextSize] = {};
        int code = job.lastError;
        // No creation code means the failure came at another step, so the component is asked for
        // its last error.
        if (!code)
            if (auto lastError = Entry<QrNinLastErrorFn>(module, 14)) code = lastError();
        if (auto errorText = Entry<QrNinErrorTextFn>(module, 47)) errorText(code, words, kErrorTextSize);
        app::ErrorReportRecord r{};
        r.status = status;
        r.msgArg1 = words;
        app::ReportError(&r);
    }
    return result;
}

}  // namespace views
