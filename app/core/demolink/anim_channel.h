// The demonstration player's way in: a datagram socket "anim" in the
// per-user folder of program start-up (mode 0700, so only the same user
// reaches it). A datagram carries the request as a decimal number; the
// status goes back, as a decimal number, to the sender's own socket.
#pragma once

#include <string>

namespace demolink {

std::string AnimSocketPath();

class AnimChannel {
public:
    AnimChannel() = default;
    ~AnimChannel();
    AnimChannel(const AnimChannel&) = delete;
    AnimChannel& operator=(const AnimChannel&) = delete;

    bool Open();
    // Answers every waiting request through the process-wide link; how many.
    int Poll();
    void Close();

private:
    int fd_ = -1;
    std::string path_;
};

// Opens the channel and polls it from the message loop; the link's hooks
// open and close documents through the main frame.
void InstallDemoLink();

}  // namespace demolink
