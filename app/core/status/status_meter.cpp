// The progress meter: a pane over the whole bar with a bar pane inside it,
// shown while a long operation reports its progress in the status bar.
#include <algorithm>
#include <cstdio>

#include "preferences.h"
#include "status_bar.h"
#include "status_state.h"

namespace status {

namespace {

constexpr int kPrefProgressX = 371;
// Also the default for the preference; the meter is drawn in the status bar only while the
// preference holds this value.
constexpr int kInStatusBar = -9999;
constexpr uint32_t kMeterFlags = 0x80020;
constexpr uint32_t kMeterBarFlags = 1;
constexpr int kMeterBarWidth = 150;

// Safe to repeat: panes that exist are kept and redrawn. A 0 makes StatusProgress call Stop, which
// removes a half-built meter.
int Start(StatusSystem& s) {
    if (static_cast<int>(app::GetPreference(kPrefProgressX, static_cast<DWORD>(kInStatusBar))) != kInStatusBar) return 0;
    if (!s.meter) {
        // The outer pane takes the bar's right edge as its width, so it spans the bar.
        int l = 0, t = 0, r = 0, b = 0;
        s.binding->barRect(s.mainBar, &l, &t, &r, &b);
        s.meter = s.binding->addPane(s.mainBar, nullptr, s.panes[0], static_cast<uint32_t>(std::max(r, 0)) & 0xFFFF,
                                     kMeterFlags);
    }
    if (s.meter && !s.meterBar)
        s.meterBar = s.binding->addPane(s.mainBar, s.meter, nullptr, kMeterBarWidth, kMeterBarFlags);
    if (!s.meter || !s.meterBar) return 0;
    s.binding->redrawPane(s.meter, 0);
    s.binding->redrawPane(s.meterBar, 0);
    return 1;
}

void Stop(StatusSystem& s) {
    // The inner pane goes before the pane that contains it.
    if (s.meterBar) s.binding->removePane(s.meterBar);
    if (s.meter) s.binding->removePane(s.meter);
    s.meter = s.meterBar = nullptr;
    s.meterText[0] = 0;
    s.range = 0;
}

}  // namespace

int StatusProgress(int operation, int32_t value, const char* text, char* outText) {
    StatusSystem& s = System();
    if (!s.binding || !s.mainBar) return 0;
    switch (operation) {
    case 1:
        if (Start(s)) return 1;
        Stop(s);
        return 0;
    case 2: Stop(s); return 1;
    case 3: {
        // Worked in 64 bits, as value * 100 can exceed 32. With range 250, a value of 50 gives 20
        // and 300 gives 120, cut to 100; an unset range gives 0.
        const long long percent = s.range ? static_cast<long long>(value) * 100 / s.range : 0;
        const int clamped = static_cast<int>(std::clamp<long long>(percent, 0, 100));
        if (s.meter) s.binding->setMeter(s.meter, clamped, 0);
        if (text) {
            std::snprintf(s.meterText, sizeof s.meterText, "%s", text);
            if (s.meter) s.binding->redrawPane(s.meter, 0);
        }
        return clamped;
    }
    case 4:
        // The caller's buffer must be at least as large as s.meterText, whose size is the limit
        // used here.
        if (outText) std::snprintf(outText, sizeof s.meterText, "%s", s.meterText);
        return 1;
    // A range of 0 is stored as 1, because 0 means that none is set.
    case 5: s.range = value ? value : 1; return 1;
    default: return 0;
    }
}

}  // namespace status
