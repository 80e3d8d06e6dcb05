// What the find dialogs share: the message icons, the language bundle's
// texts and the macro step that runs a stored find.
#pragma once

#include <cstdint>
#include <string>

#include "app_state.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "platform/win_resources.h"
#include "platform/win_types.h"

namespace asst {

inline constexpr UINT kIconStop = 0x10;
inline constexpr UINT kIconQuestion = 0x20;
inline constexpr UINT kIconExclamation = 0x30;
inline constexpr UINT kIconInformation = 0x40;

// A macro step running a stored find.
inline constexpr int kRecorderFind = 9;
inline constexpr int32_t kFindStepNamed = 500;

inline std::string LoadText(int id) {
    char text[260] = {};
    LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
    return text;
}

// While the recorder records: a step that runs find `index`.
inline void RecordFindStep(uint16_t index) {
    app::MacroServices* macros = app::Neighbour().macros;
    if (!macros->MacRecorderIsRecording()) return;
    const int32_t value[2] = {kFindStepNamed, index};
    macros->MacRecorderAddStep(kRecorderFind, value, nullptr);
}

}  // namespace asst
