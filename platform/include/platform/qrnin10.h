// The publishing component (component 28, qrnin10): publishes a view's
// rendered text as a file through a job that runs beside the program; the
// program starts the job and polls it until its status passes 2.
//
// The program binds the entries by ordinal; this platform resolves entries
// by name only, so each ordinal has one exported name (QrNinEntryName).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// The parameter block of a job (our own format): the folder and file name
// of the target, the text to publish, and the job handle the component
// fills in.
struct QrNinJobBlock {
    uint32_t size = sizeof(QrNinJobBlock);
    const char* folder = nullptr;
    const char* file = nullptr;
    const char* text = nullptr;
    uint32_t textLength = 0;
    void* job = nullptr;
};

// Job statuses: 1 queued, 2 writing, 3 done, anything above 3 failed (the
// error code the component's text names).
inline constexpr int kQrNinQueued = 1;
inline constexpr int kQrNinWriting = 2;
inline constexpr int kQrNinDone = 3;
inline constexpr int kQrNinFailed = 4;

// 1: creates a job from the block: 0 or an error code; the handle in `job`.
using QrNinCreateJobFn = int (*)(QrNinJobBlock* block);
// 37: the job's status (each poll moves a running job on by one step).
using QrNinPollJobFn = int (*)(void* job);
// 38: starts the job (given 1).
using QrNinStartJobFn = int (*)(void* job, int start);
// 2: releases the job.
using QrNinReleaseJobFn = void (*)(void* job);
// 47: the text of an error code (at most `size` - 1 characters); its length.
using QrNinErrorTextFn = int (*)(int code, char* text, int size);
// 4, 8, 12, 48, 14: the component's version, its name, the job formats it
// knows, whether it is ready, and its last error code.
using QrNinVersionFn = int (*)();
using QrNinNameFn = const char* (*)();
using QrNinFormatsFn = int (*)();
using QrNinReadyFn = int (*)();
using QrNinLastErrorFn = int (*)();

inline const char* QrNinEntryName(int ordinal) {
    switch (ordinal) {
    case 1: return "QrNinCreateJob";
    case 2: return "QrNinReleaseJob";
    case 4: return "QrNinVersion";
    case 8: return "QrNinName";
    case 12: return "QrNinFormats";
    case 14: return "QrNinLastError";
    case 37: return "QrNinPollJob";
    case 38: return "QrNinStartJob";
    case 47: return "QrNinErrorText";
    case 48: return "QrNinReady";
    default: return nullptr;
    }
}
