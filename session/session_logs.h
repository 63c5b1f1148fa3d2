// The logs of a session: the printer, the disk file "korvu.log" and the waveforms
// "korvu.vcd", whether each is on, and the printer's pages.
#pragma once

#include <memory>

#include "session/log_format.h"
#include "session/printer.h"
#include "session/waveform_log.h"

namespace korvu {

struct SessionLogs {
    int printer = 0;   // printer log on
    int disk_log = 0;  // disk log on ("korvu.log" is open)
    int waveforms = 0; // waveforms on ("korvu.vcd" is being written)
    WaveformLog waveform_log;
    PrinterPages pages;
    std::unique_ptr<DiskLog> disk_log_file;
    std::unique_ptr<PrinterStream> printer_stream;  // opened at the first printed line
};

}  // namespace korvu
