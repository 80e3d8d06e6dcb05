// The platform layer's Win32-style interface in one include.
#pragma once

#include "platform/win_types.h"
#include "platform/win_error.h"
#if __has_include("platform/win_memory.h")
#include "platform/win_memory.h"
#endif
#if __has_include("platform/win_files.h")
#include "platform/win_files.h"
#endif
#if __has_include("platform/win_system.h")
#include "platform/win_system.h"
#endif
#if __has_include("platform/win_module.h")
#include "platform/win_module.h"
#endif
#if __has_include("platform/win_text.h")
#include "platform/win_text.h"
#endif
#if __has_include("platform/win_resources.h")
#include "platform/win_resources.h"
#endif
