// The session's waveforms: while the log setting is on, a Value Change Dump of the pins and the
// serial lines goes to "korvu.vcd", written by a waveform writer on the session's wiring into
// a log file. Off, nothing listens and the run pays nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "instruments/vcd_writer.h"
#include "memory/wiring.h"
#include "session/printer.h"

namespace korvu {

inline constexpr std::string_view waveform_file_name = "korvu.vcd";

class WaveformLog {
public:
    WaveformLog() = default;
    WaveformLog(const WaveformLog&) = delete;
    WaveformLog& operator=(const WaveformLog&) = delete;
    ~WaveformLog() { close(); }

    // Creates (replaces) `path` and starts the dump from the pins as they are; false, with
    // error(), when the file cannot be created.
    bool open(Wiring& wiring, const std::string& path);
    // Ends the dump at the machine's cycle now and closes the file; false when anything
    // written was lost (error() says why).
    bool close();
    bool is_open() const { return writer_ != nullptr; }
    std::string error() const { return error_; }

private:
    Wiring* wiring_ = nullptr;
    std::unique_ptr<DiskLog> file_;
    std::unique_ptr<instruments::VcdWriter> writer_;
    std::string error_;
};

}  // namespace korvu
