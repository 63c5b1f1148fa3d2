// An output of korvu-run (the serial output, the trace): buffered, every write checked, the
// first failure kept with its reason, so that a full disk is never a silent success.
#pragma once

#include <string>
#include <string_view>

namespace korvu::run {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates (or truncates) `path`; "-" is standard output. False, with error(), when it
    // cannot be opened.
    bool open(const std::string& path);
    bool is_open() const { return fd_ >= 0; }

    void put(char c) {
        if (used_ == sizeof buffer_) drain();
        buffer_[used_++] = c;
    }
    void write(std::string_view s);
    // Hands what is buffered to the system; false once anything failed.
    bool flush();
    // Flushes and closes (standard output is only flushed); false once anything failed.
    bool close();

    bool failed() const { return !error_.empty(); }
    // "cannot write NAME: reason".
    const std::string& error() const { return error_; }

private:
    void drain();
    void fail(int err);

    int fd_ = -1;
    bool own_ = false;  // opened here, so closed here
    std::string name_;
    std::string error_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

}  // namespace korvu::run
