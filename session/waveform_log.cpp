/*
 * Feeds a VCD writer's text into a disk file from open() until close(), which a second open() runs
 * first.
 */
#include "session/waveform_log.h"

#include <cerrno>
#include <cstring>

#include "cpu/machine.h"

namespace korvu {

bool WaveformLog::open(Wiring& wiring, const std::string& path) {
    close();
    error_.clear();
    errno = 0;
    file_ = DiskLog::create(path);
    if (!file_) {
        // errno was zeroed beforehand, so a failure that sets none reads as EIO.
        error_ = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    wiring_ = &wiring;
    DiskLog* file = file_.get();
    writer_ = std::make_unique<instruments::VcdWriter>(
        wiring, [file](std::string_view text) { file->write(text); }, std::vector<instruments::VcdByte>{});
    return true;
}

bool WaveformLog::close() {
    if (!writer_) return true;
    writer_->finish(wiring_->machine().cycles);
    wiring_->disconnect(*writer_);
    // The writer's callback holds a bare pointer to the file, so the writer goes before file_.
    writer_.reset();
    const bool ok = file_->close();
    if (!ok) error_ = file_->error();
    file_.reset();
    wiring_ = nullptr;
    return ok;
}

}  // namespace korvu
