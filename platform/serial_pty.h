// The simulated serial port as a pseudo-terminal of the host: the master end kept here, the
// slave (/dev/pts/N) for a terminal program or a host script to open. Its line is raw; reads and
// writes never wait, so a run goes on whether or not anything listens; what cannot be written at
// once waits in a bounded buffer (a port that nobody reads loses what overflows it).
#pragma once

#include <cstdint>
#include <string>

namespace korvu::platform {

class SerialPty {
public:
    SerialPty() = default;
    SerialPty(const SerialPty&) = delete;
    SerialPty& operator=(const SerialPty&) = delete;
    ~SerialPty();  // closes it and removes its link

    // Opens a new pseudo-terminal, raw; false with `error` when the system has none to give.
    bool open(std::string& error);
    bool is_open() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }  // "/dev/pts/N"

    // A symbolic link at `path` to the slave. An existing link to a pseudo-terminal (one left by
    // an earlier run) is replaced; anything else there (a file, a folder, another link) is
    // refused with `error`. Removed again when the port closes.
    bool link(const std::string& path, std::string& error);

    // The next byte the host wrote, when one is there.
    bool read(uint8_t& byte);
    // Sends `byte` to the host (buffered when the host is slow to read).
    void write(uint8_t byte);
    // Hands what is buffered on, as far as the host takes it.
    void flush();

    // The host has the slave open now. A host that opened it and closed it again has hung up.
    bool peer_open();
    bool hung_up() { return was_open_ && !peer_open(); }

private:
    int fd_ = -1;
    std::string name_, link_;
    std::string pending_;
    bool was_open_ = false;
    unsigned char in_[256];
    std::size_t have_ = 0, used_ = 0;
};

}  // namespace korvu::platform
