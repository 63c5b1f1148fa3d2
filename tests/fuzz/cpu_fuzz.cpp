// The CPU and the chip around it: a random 64 K image (its CONFIG value, INIT, registers and the
// register block included) stepped for a bounded number of steps, with interrupts forced
// between steps, as the interrupt menu forces them and as the chip's sources request them.
#include <cstddef>
#include <cstdint>

#include <fuzzer/FuzzedDataProvider.h>

#include "cpu/machine.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    FuzzedDataProvider in(data, size);
    fuzz::QuietHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    static constexpr uint8_t configs[] = {0x0C, 0x0D, 0x0F, 0xFF};
    m.place_eeprom(configs[in.ConsumeIntegral<uint8_t>() & 3]);
    m.pwr_reset();
    m.config_check(0x103D, in.ConsumeIntegral<uint8_t>());  // INIT, within the first 64 cycles
    m.clock_freq = in.ConsumeFloatingPointInRange<float>(0.001f, 8.0f);
    m.RTI_constant = m.determine_RTI_rates();
    m.pc = in.ConsumeIntegral<uint16_t>(), m.sp = in.ConsumeIntegral<uint16_t>();
    m.x = in.ConsumeIntegral<uint16_t>(), m.y = in.ConsumeIntegral<uint16_t>();
    m.a = in.ConsumeIntegral<uint8_t>(), m.b = in.ConsumeIntegral<uint8_t>();
    m.cc = in.ConsumeIntegral<uint8_t>();
    m.qq = m.pc;
    const int steps = in.ConsumeIntegralInRange(1, 2000);
    // Interrupts to force: (step, vector) pairs; the high bit of the choice queues the request
    // instead of entering it at once.
    uint16_t forced_at[24], vector[24];
    bool queued[24];
    for (int k = 0; k < 24; ++k) {
        forced_at[k] = in.ConsumeIntegralInRange<uint16_t>(0, uint16_t(steps));
        const uint8_t choice = in.ConsumeIntegral<uint8_t>();
        vector[k] = uint16_t(0xFFC0 | (choice & 0x3E));
        queued[k] = choice & 0x80;
    }
    // The image: memory is written as a program load writes it, without the write rules.
    m.restore = true;
    for (uint32_t a = 0; a < 0x10000 && in.remaining_bytes() > 0; ++a) m.poke(uint16_t(a), in.ConsumeIntegral<uint8_t>());
    m.restore = false;
    m.timer_changed();

    for (int s = 0; s < steps && !host.fatal; ++s) {
        for (int k = 0; k < 24; ++k) {
            if (forced_at[k] != s) continue;
            if (queued[k])
                m.interrupt_scheduler(vector[k]);
            else
                m.force_interrupt(vector[k]);
        }
        m.step();
    }
    return 0;
}
