// PlaySound over SDL2 audio. Event names are looked up in the emulated
// registry; files are WAV files. One sound plays at a time: a new one (or
// SND_PURGE) stops the one before.
#include <SDL2/SDL.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win_error.h"
#include "platform/win_registry.h"
#include "platform/win_sound.h"

namespace {

// Plays one WAV sound at a time through SDL's audio queue. PlaySoundA turns an event name into a
// file path through the registry, or takes the path as given, and hands it to Play, which closes
// the previous device before it opens one in the new file's format. The open device and the
// application name are process-wide state behind one mutex.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
std::string& Application() {
    static std::string name;
    return name;
}
SDL_AudioDeviceID device = 0;

// The caller holds Lock(). Zero means no open device, so a second call does nothing.
void StopLocked() {
    if (device) SDL_CloseAudioDevice(device);
    device = 0;
}

std::string EventFile(const std::string& event, bool application) {
    // With the application name "App" the event "Start" is read from
    // AppEvents\Schemes\Apps\App\Start\.Current. If that key is missing the result is empty;
    // .Default is not tried as a second choice.
    const std::string scheme = application && !Application().empty() ? Application() : ".Default";
    const std::string key = "AppEvents\\Schemes\\Apps\\" + scheme + "\\" + event + "\\.Current";
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return {};
    char path[1024] = {};
    // One byte is held back so the zero-filled buffer stays terminated even if the stored value
    // has no terminator.
    DWORD size = sizeof path - 1, type = 0;
    const LONG r = RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(handle);
    return r == ERROR_SUCCESS ? std::string(path) : std::string();
}

bool Play(const std::string& file, bool sync) {
    std::unique_lock guard(Lock());
    StopLocked();
    if (file.empty()) return false;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec format{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(file.c_str(), &format, &samples, &length)) return false;
    device = SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
    const bool queued = device && SDL_QueueAudio(device, samples, length) == 0;
    // SDL_QueueAudio has made its own copy of the samples, so they can go whether or not queueing
    // worked.
    SDL_FreeWAV(samples);
    if (!queued) {
        StopLocked();
        return false;
    }
    // SDL opens a device paused; without this call the queue would not drain and a synchronous
    // call would wait on.
    SDL_PauseAudioDevice(device, 0);
    if (!sync) return true;
    // The wait runs unlocked so another thread can stop or replace the sound. The id is copied
    // because `device` may change meanwhile.
    const SDL_AudioDeviceID playing = device;
    guard.unlock();
    while (SDL_GetQueuedAudioSize(playing) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

}  // namespace

PLATFORM_API void SetSoundApplication(LPCSTR name) {
    std::lock_guard guard(Lock());
    Application() = name ? name : "";
}

PLATFORM_API DWORD SoundFileForEvent(LPCSTR event, BOOL application, LPSTR buffer, DWORD size) {
    const std::string file = event ? EventFile(event, application != FALSE) : std::string();
    if (!buffer || size == 0) return static_cast<DWORD>(file.size());
    // One byte is kept for the terminator: a 10-character path with size 4 gives 3 characters and
    // returns 3.
    const size_t n = file.size() < size - 1 ? file.size() : size - 1;
    file.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

PLATFORM_API BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
    if (!sound || (flags & SND_PURGE)) {
        std::lock_guard guard(Lock());
        StopLocked();
        return TRUE;
    }
    if (flags & SND_MEMORY) return FALSE;  // sounds come from files and events only
    const std::string file = (flags & SND_FILENAME) ? std::string(sound) : EventFile(sound, (flags & SND_APPLICATION) != 0);
    return Play(file, (flags & SND_ASYNC) == 0) ? TRUE : FALSE;
}
