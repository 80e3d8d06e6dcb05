/*
 * Registers three sound events and plays one by name, with event names and labels read from string
 * resources. With application schemes, registration writes registry keys under the current user
 * and names the application for its sounds; without them it fills the "Sounds" profile section.
 * Playing takes the same flag, so a caller passes the value it registered with for the alias to be
 * looked up in the same place.
 */
#include "sounds.h"

#include <cstring>
#include <string>

#include "message_box.h"
#include "platform/win_error.h"
#include "platform/win_profile.h"
#include "platform/win_registry.h"
#include "platform/win_sound.h"
#include "VLMRES_ids.h"

namespace app {

namespace {

// Each row pairs the id of an event's name with the id of its label; both ways of registering walk
// these rows.
constexpr int kEvents[3][2] = {{IDS_SOUND_START, IDS_SOUND_START_LABEL},
                               {IDS_SOUND_EXIT, IDS_SOUND_EXIT_LABEL},
                               {IDS_SOUND_ALERT, IDS_SOUND_ALERT_LABEL}};

std::string Text(int id) {
    char buffer[128] = {};
    UtilLoadString(id, buffer, sizeof buffer);
    return buffer;
}

// Creates `path` under the current user with `value` as its default value
// (none when null).
void CreateKey(const std::string& path, const char* value) {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, path.c_str(), &key) != ERROR_SUCCESS) return;
    // REG_SZ data includes its terminating zero, hence the + 1.
    if (value)
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
}

}  // namespace

void AppSoundsRegister(bool applicationSchemes) {
    if (applicationSchemes) {
        const std::string scheme = "AppEvents\\Schemes\\Apps\\" + Text(IDS_SOUND_SCHEME_NAME);
        CreateKey("AppEvents\\EventLabels", nullptr);
        CreateKey(scheme, Text(IDS_PRODUCT_TITLE).c_str());
        SetSoundApplication(Text(IDS_SOUND_SCHEME_NAME).c_str());
        for (const auto& e : kEvents) {
            const std::string event = Text(e[0]);
            CreateKey("AppEvents\\EventLabels\\" + event, Text(e[1]).c_str());
            CreateKey(scheme + "\\" + event, nullptr);
        }
        return;
    }
    for (const auto& e : kEvents) {
        const std::string event = Text(e[0]);
        char current[260] = {};
        GetProfileStringA("Sounds", event.c_str(), "", current, sizeof current);
        // Only an empty result is filled, so a sound the user has chosen stays. The text before
        // the comma is the sound file, left blank here.
        if (current[0] == '\0') WriteProfileStringA("Sounds", event.c_str(), ("," + Text(e[1])).c_str());
    }
}

int AppPlaySound(int id, bool applicationSchemes) {
    const std::string event = Text(id);
    DWORD flags = SND_ASYNC | SND_NODEFAULT | SND_ALIAS;
    if (applicationSchemes) flags |= SND_APPLICATION;
    return PlaySoundA(event.c_str(), nullptr, flags);
}

}  // namespace app
