// The serial communications interface: the baud-rate generator, the transmitter and the
// receiver with their flags, clearing sequences and interrupt, timed in E-cycles.
//
// Nothing runs cycle by cycle. A frame in a shift register ends at a known cycle, and an enabled
// receiver looks at its line (asks the Host for a byte) once a frame time; sci_due reports the
// earliest of these so that cycle_compute keeps its fast path in between, and sci_advance
// handles what fell due, each at its own cycle. With TE and RE clear there is nothing to wait for.
//
// The line is clean: noise (NF) and framing errors (FE) never occur. A received 9-bit frame
// carries a 1 as its ninth bit (R8). A break (SBK) keeps the transmitter busy with frames the
// Host is not given.
#include <algorithm>
#include <climits>

#include "cpu/machine.h"

namespace korvu {

namespace {
constexpr int64_t scp_divide[4] = {1, 3, 4, 13};
}

int64_t Machine::sci_frame_cycles() {
    uint8_t baud = sci_reg(reg::BAUD);
    int64_t bit = 16 * scp_divide[(baud >> 4) & 0x03] << (baud & 0x07);
    return bit * ((sci_reg(reg::SCCR1) & sci::M) ? 11 : 10);
}

void Machine::sci_reset() {
    sci = SciState{};
    if (!mem_) return;
    sci_reg(reg::BAUD) = 0x00;
    sci_reg(reg::SCCR1) = 0x00;
    sci_reg(reg::SCCR2) = 0x00;
    sci_reg(reg::SCSR) = sci::TDRE | sci::TC;
    sci_reg(reg::SCDR) = 0x00;
}

void Machine::sci_request() {
    if (!mem_) return;
    uint8_t c2 = sci_reg(reg::SCCR2), s = sci_reg(reg::SCSR);
    bool want = ((c2 & sci::TIE) && (s & sci::TDRE)) || ((c2 & sci::TCIE) && (s & sci::TC)) ||
                ((c2 & sci::RIE) && (s & (sci::RDRF | sci::OR))) || ((c2 & sci::ILIE) && (s & sci::IDLE));
    sci.requested = want;
    if (want) {
        // Not again while its own service routine runs: RTI asks once more.
        if (interrupt_being_serviced != sci::vector) interrupt_scheduler(sci::vector);
        return;
    }
    // The condition went away before the request was taken: it is withdrawn.
    auto at = std::find(interrupt_queue.begin(), interrupt_queue.end(), sci::vector);
    if (at == interrupt_queue.end()) return;
    *at = 0;
    interrupt_scheduler(0);
}

// Program reads of SCSR and SCDR (never the simulator's own): the clearing sequences.
void Machine::sci_read(uint16_t offset) {
    if (offset == reg::SCSR) {
        sci.seen = sci_reg(reg::SCSR);
        return;
    }
    constexpr uint8_t receive_flags = sci::RDRF | sci::IDLE | sci::OR | sci::NF | sci::FE;
    uint8_t cleared = sci.seen & receive_flags;
    if (!cleared) return;
    sci_reg(reg::SCSR) &= uint8_t(~cleared);
    sci.seen &= uint8_t(~cleared);
    sci_request();
}

// A program write of SCDR loads the transmit data register; after a read of SCSR that saw TDRE
// or TC, it clears them.
void Machine::sci_write_data(uint8_t v) {
    sci.tdr = v;
    sci.tdr_full = true;
    uint8_t cleared = sci.seen & (sci::TDRE | sci::TC);
    sci_reg(reg::SCSR) &= uint8_t(~cleared);
    sci.seen &= uint8_t(~cleared);
    if (sci.tx == SciState::none) sci_start_tx(cycles);
    sci_request();
    timer_changed();
}

// SCCR2 was written (its new value already stored).
void Machine::sci_control(uint8_t old) {
    uint8_t now = sci_reg(reg::SCCR2);
    if ((now & sci::TE) && !(old & sci::TE)) sci.preamble_due = true;
    if ((now & (sci::TE | sci::SBK)) && sci.tx == SciState::none) sci_start_tx(cycles);
    if ((now & sci::RE) && !(old & sci::RE)) {
        sci.rx_busy = false;
        sci.rx_poll = cycles;
        sci.idle_since = cycles;
    }
    if (!(now & sci::RE)) sci.rx_busy = false;  // a frame on its way in is lost
    sci_request();
    timer_changed();
}

// The transmit shift register is empty at cycle `at`: it takes the next frame, if any.
void Machine::sci_start_tx(int64_t at) {
    uint8_t c2 = sci_reg(reg::SCCR2);
    sci.tx = SciState::none;
    if (!(c2 & sci::TE)) return;
    if (sci.preamble_due) {
        sci.preamble_due = false;
        sci.tx = SciState::preamble;
    } else if (sci.tdr_full) {
        sci.tdr_full = false;
        sci.tx = SciState::data;
        sci.tx_byte = sci.tdr;
        sci_reg(reg::SCSR) |= sci::TDRE;
        if (wiring) sci_wave(1, at, sci.tx_byte, sci_reg(reg::SCCR1) & sci::T8);
    } else if (c2 & sci::SBK) {
        sci.tx = SciState::brk;
    } else {
        sci_reg(reg::SCSR) |= sci::TC;
        return;
    }
    sci.tx_end = at + sci_frame_cycles();
}

// The receiver looks at its line at cycle `at`: a frame starts, or the line stays idle.
void Machine::sci_poll_line(int64_t at) {
    int64_t frame = sci_frame_cycles();
    uint8_t& c2 = sci_reg(reg::SCCR2);
    if (sci.idle_since >= 0 && at - sci.idle_since >= frame) {
        // A whole idle frame: it wakes a receiver waiting for an idle line, else sets IDLE once
        // after each received character.
        if (c2 & sci::RWU) {
            if (!(sci_reg(reg::SCCR1) & sci::WAKE)) c2 &= uint8_t(~sci::RWU);
        } else if (sci.idle_may_set) {
            sci.idle_may_set = false;
            sci_reg(reg::SCSR) |= sci::IDLE;
        }
        sci.idle_since = at;  // counted again from here
    }
    uint8_t byte = 0;
    const bool boot = boot_line_next < boot_line.size();  // a bootstrap host's download comes first
    if (boot) byte = boot_line[boot_line_next++];
    if (boot || host.sci_receive(byte)) {
        sci.rx_busy = true;
        sci.rx_byte = byte;
        sci.rx_end = at + frame;
        if (wiring) sci_wave(0, at, byte, true);
        sci.idle_since = -1;
    } else {
        if (sci.idle_since < 0) sci.idle_since = at;
        sci.rx_poll = at + frame;
    }
}

// A frame on TxD (PD1) or RxD (PD0), for the parts listening: the start bit, the data bits from
// the least significant, the ninth bit with SCCR1's M, the stop bit.
void Machine::sci_wave(uint8_t pin, int64_t at, uint8_t byte, bool ninth) {
    const bool nine = sci_reg(reg::SCCR1) & sci::M;
    const int count = nine ? 11 : 10;
    uint32_t levels = uint32_t(byte) << 1;
    if (nine && ninth) levels |= 1u << 9;
    levels |= 1u << (count - 1);
    wiring->wave(PinWave{PinId{PinId::bit, Port::D, pin}, at, sci_frame_cycles() / count, levels, uint8_t(count)});
}

int64_t Machine::sci_drain_output() {
    if (!mem_) return 0;
    int64_t at = cycles;
    // A break sends nothing: it ends the drain unless a byte waits behind it.
    while (sci.tx == SciState::data || sci.tx == SciState::preamble || (sci.tx == SciState::brk && sci.tdr_full)) {
        at = std::max(at, sci.tx_end);
        if (sci.tx == SciState::data) host.sci_transmit(sci.tx_byte);
        sci_start_tx(at);
    }
    return at - cycles;
}

int64_t Machine::sci_due() const {
    int64_t due = INT64_MAX;
    if (!mem_) return due;
    if (sci.tx != SciState::none) due = sci.tx_end - 1;
    if (mem_[uint16_t(reg_base + reg::SCCR2)] & sci::RE)
        due = std::min(due, (sci.rx_busy ? sci.rx_end : sci.rx_poll) - 1);
    return due;
}

// Everything that fell due up to the current cycle count, in the order of its cycles.
void Machine::sci_advance() {
    if (!mem_) return;
    bool changed = false;
    for (;;) {
        bool rx_on = sci_reg(reg::SCCR2) & sci::RE;
        int64_t rx_at = rx_on ? (sci.rx_busy ? sci.rx_end : sci.rx_poll) : INT64_MAX;
        int64_t tx_at = sci.tx != SciState::none ? sci.tx_end : INT64_MAX;
        int64_t at = std::min(rx_at, tx_at);
        if (at > cycles) break;
        changed = true;
        if (tx_at == at) {
            if (sci.tx == SciState::data) host.sci_transmit(sci.tx_byte);
            sci_start_tx(at);
            continue;
        }
        if (!sci.rx_busy) {
            sci_poll_line(at);
            continue;
        }
        // A frame is in.
        sci.rx_busy = false;
        sci.rx_poll = at;
        sci.idle_since = at;
        uint8_t& c2 = sci_reg(reg::SCCR2);
        uint8_t& c1 = sci_reg(reg::SCCR1);
        bool nine = c1 & sci::M;
        if (c2 & sci::RWU) {
            // Asleep: only an address mark (the most significant data bit set) wakes it.
            bool mark = nine || (sci.rx_byte & 0x80);
            if (!(c1 & sci::WAKE) || !mark) continue;
            c2 &= uint8_t(~sci::RWU);
        }
        uint8_t& s = sci_reg(reg::SCSR);
        if (s & sci::RDRF) {
            s |= sci::OR;  // the new character is lost
        } else {
            sci_reg(reg::SCDR) = sci.rx_byte;
            s |= sci::RDRF;
            if (nine) c1 |= sci::R8;
        }
        sci.idle_may_set = true;
    }
    if (changed) sci_request();
}

}  // namespace korvu
