/*
 * Exports shared-library functions under unmangled C names.
 */
#pragma once
/* Stays visible under -fvisibility=hidden; C linkage rules out overloads. */
#define VLMR_EXPORT extern "C" __attribute__((visibility("default")))
