// The bytes of --sci-in for the serial receiver: read as they become available and never
// waited for, so that a FIFO or a terminal that stays quiet is a quiet line and the run's limits
// still hold. A regular file is read ahead; anything else is looked at with poll.
#pragma once

#include <cstdint>
#include <string>

namespace korvu::run {

class SerialInput {
public:
    SerialInput() = default;
    SerialInput(const SerialInput&) = delete;
    SerialInput& operator=(const SerialInput&) = delete;
    ~SerialInput();

    // `path`, or standard input for "-". A folder, or a path that is not a readable file, pipe,
    // FIFO, socket or character device, is refused with `error` ("cannot read PATH: reason").
    bool open(const std::string& path, std::string& error);
    bool is_open() const { return fd_ >= 0; }
    bool interactive() const { return stdin_; }

    // The next byte when one is there; false while the line is quiet or after the end.
    bool next(uint8_t& byte);

private:
    bool fill();

    int fd_ = -1;
    bool stdin_ = false;
    bool regular_ = false;
    bool named_fifo_ = false;  // a writer may still come after the end of the previous one
    bool ended_ = false;
    unsigned char buffer_[4096];
    std::size_t have_ = 0, used_ = 0;
};

}  // namespace korvu::run
