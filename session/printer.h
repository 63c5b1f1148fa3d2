// Where the logs go: the disk log file "korvu.log" and the printer stream, which is the `lp`
// spooler when it is on the PATH and otherwise the file "korvu.prn", appended to.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace korvu {

inline constexpr std::string_view disk_log_name = "korvu.log";
inline constexpr std::string_view printer_file_name = "korvu.prn";

// The full path of `program` found on the PATH, if it is there and executable.
std::optional<std::string> find_on_path(std::string_view program);

// An open log file. Writing never throws; the first failure is remembered with its reason.
class DiskLog {
public:
    // Creates (replaces) the file; empty when it cannot be created.
    static std::unique_ptr<DiskLog> create(const std::string& path);
    ~DiskLog();
    DiskLog(const DiskLog&) = delete;
    DiskLog& operator=(const DiskLog&) = delete;

    bool write(std::string_view text);
    void flush();  // what was written reaches the file, for a reader that follows it
    bool close();  // flushes and closes; false when anything written was lost
    bool ok() const { return error_ == 0; }
    std::string error() const;  // why the log failed ("No space left on device")

private:
    explicit DiskLog(std::FILE* f) : f_(f) {}
    void failed();
    std::FILE* f_;
    int error_ = 0;  // errno of the first failure
};

// The printer: opened at the first line written, closed (so the spooler prints the job) by
// close() or when destroyed.
class PrinterStream {
public:
    // `lp` is the spooler to pipe into (nothing: append to `prn_path`).
    explicit PrinterStream(std::optional<std::string> lp = find_on_path("lp"),
                           std::string prn_path = std::string(printer_file_name));
    ~PrinterStream();
    PrinterStream(const PrinterStream&) = delete;
    PrinterStream& operator=(const PrinterStream&) = delete;

    bool write(std::string_view text);
    void close();
    bool to_spooler() const { return lp_.has_value(); }
    // After a write that failed: where the lines went (the spooler or the file) and why not.
    std::string target() const { return lp_ ? *lp_ : prn_path_; }
    std::string error() const;

private:
    bool open();
    std::optional<std::string> lp_;
    std::string prn_path_;
    std::FILE* f_ = nullptr;
    pid_t child_ = -1;
    int error_ = 0;  // errno of the failed call
};

}  // namespace korvu
