// SIGTERM and SIGINT for a program with a display: instead of their default
// action each arrives as a call on a thread of its own, so that the program
// can close its windows the normal way.
#pragma once

#include <functional>
#include <thread>

namespace platform::display {

class SignalWatch {
public:
    // Takes over the signals still at their default action (one ignored or
    // handled by the program stays so); `onSignal` runs on the watch thread.
    bool Start(std::function<void(int)> onSignal);
    // Gives the signals their default action back, e.g. so that a second
    // one ends a program whose windows did not close on the first.
    void Release();
    // Releases the signals and ends the watch thread.
    void Stop();
    ~SignalWatch() { Stop(); }

private:
    void Watch();
    std::function<void(int)> onSignal_;
    std::thread thread_;
    int readFd_ = -1, writeFd_ = -1;
    bool taken_[2] = {false, false};
};

}  // namespace platform::display
