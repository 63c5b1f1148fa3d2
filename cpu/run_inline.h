// The run loop (Machine::run), with the handlers of the instructions that loops are made of
// inlined in it: such an instruction costs no call, no return and no reload of the machine's
// address, and each ends in a dispatch of its own to the next instruction, which the host's
// branch predictor learns apart. The decoder marks an instruction whose handler is one of them
// with its place in the table (Decoded::inline_op); 1 is every other decoded instruction, run
// through its exec, and 0 one not decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "cpu/handlers.h"

// Name (for the loop's label) and handler of each inlined instruction.
#define KORVU_INLINE_HANDLERS(ENTRY)                                                             \
    ENTRY(bra, (branch<Cond::ra>)) ENTRY(bhi, (branch<Cond::hi>)) ENTRY(bls, (branch<Cond::ls>)) \
    ENTRY(bcc, (branch<Cond::cc>)) ENTRY(bcs, (branch<Cond::cs>)) ENTRY(bne, (branch<Cond::ne>)) \
    ENTRY(beq, (branch<Cond::eq>)) ENTRY(bpl, (branch<Cond::pl>)) ENTRY(bmi, (branch<Cond::mi>)) \
    ENTRY(bge, (branch<Cond::ge>)) ENTRY(blt, (branch<Cond::lt>)) ENTRY(bgt, (branch<Cond::gt>)) \
    ENTRY(ble, (branch<Cond::le>)) ENTRY(inx, (inc16<R::X, 1>)) ENTRY(dex, (inc16<R::X, -1>))    \
    ENTRY(iny, (inc16<R::Y, 1>)) ENTRY(dey, (inc16<R::Y, -1>))                                   \
    ENTRY(inca, (rmw_acc<Rmw::inc, R::A>)) ENTRY(deca, (rmw_acc<Rmw::dec, R::A>))                \
    ENTRY(incb, (rmw_acc<Rmw::inc, R::B>)) ENTRY(decb, (rmw_acc<Rmw::dec, R::B>))                \
    ENTRY(clra, (rmw_acc<Rmw::clr, R::A>)) ENTRY(clrb, (rmw_acc<Rmw::clr, R::B>))                \
    ENTRY(tsta, (rmw_acc<Rmw::tst, R::A>)) ENTRY(tstb, (rmw_acc<Rmw::tst, R::B>))                \
    ENTRY(ldaa_imm, (lda<R::A, Mode::imm8>)) ENTRY(ldaa_dir, (lda<R::A, Mode::dir>))             \
    ENTRY(ldaa_idx, (lda<R::A, Mode::idx>)) ENTRY(ldaa_ext, (lda<R::A, Mode::ext>))              \
    ENTRY(ldab_imm, (lda<R::B, Mode::imm8>)) ENTRY(ldab_dir, (lda<R::B, Mode::dir>))             \
    ENTRY(ldab_idx, (lda<R::B, Mode::idx>)) ENTRY(ldab_ext, (lda<R::B, Mode::ext>))              \
    ENTRY(staa_dir, (sta<R::A, Mode::dir>)) ENTRY(staa_idx, (sta<R::A, Mode::idx>))              \
    ENTRY(staa_ext, (sta<R::A, Mode::ext>)) ENTRY(stab_dir, (sta<R::B, Mode::dir>))              \
    ENTRY(stab_idx, (sta<R::B, Mode::idx>)) ENTRY(stab_ext, (sta<R::B, Mode::ext>))              \
    ENTRY(ldd_imm, (ld16<R::D, Mode::imm16>)) ENTRY(ldd_dir, (ld16<R::D, Mode::dir>))            \
    ENTRY(ldd_ext, (ld16<R::D, Mode::ext>)) ENTRY(ldx_imm, (ld16<R::X, Mode::imm16>))            \
    ENTRY(ldx_dir, (ld16<R::X, Mode::dir>)) ENTRY(ldx_ext, (ld16<R::X, Mode::ext>))              \
    ENTRY(ldy_imm, (ld16<R::Y, Mode::imm16>)) ENTRY(std_dir, (st16<R::D, Mode::dir>))            \
    ENTRY(std_ext, (st16<R::D, Mode::ext>)) ENTRY(cmpa_imm, (alu<Alu::cmp, R::A, Mode::imm8>))   \
    ENTRY(cmpb_imm, (alu<Alu::cmp, R::B, Mode::imm8>))                                           \
    ENTRY(adda_imm, (alu<Alu::add, R::A, Mode::imm8>))                                           \
    ENTRY(addb_imm, (alu<Alu::add, R::B, Mode::imm8>))                                           \
    ENTRY(suba_imm, (alu<Alu::sub, R::A, Mode::imm8>))                                           \
    ENTRY(anda_imm, (alu<Alu::and_, R::A, Mode::imm8>))                                          \
    ENTRY(cpx_imm, (alu16<Alu16::cmp, R::X, Mode::imm16>))                                       \
    ENTRY(addd_imm, (alu16<Alu16::add, R::D, Mode::imm16>))                                      \
    ENTRY(brset_dir, (brset_brclr<true, Mode::brbit_dir>))                                       \
    ENTRY(brclr_dir, (brset_brclr<false, Mode::brbit_dir>))                                      \
    ENTRY(bset_dir, (bset_bclr<true, Mode::bit_dir>))                                            \
    ENTRY(bclr_dir, (bset_bclr<false, Mode::bit_dir>)) ENTRY(jmp_ext, (jmp<Mode::ext>))          \
    ENTRY(jsr_ext, (jsr<Mode::ext>)) ENTRY(bsr, (bsr))

namespace korvu::cpu {

#define KORVU_INLINE_POINTER(name, handler) handler,
inline constexpr Handler inline_handlers[] = {KORVU_INLINE_HANDLERS(KORVU_INLINE_POINTER)};
#undef KORVU_INLINE_POINTER
static_assert(std::size(inline_handlers) + 2 <= 256, "inline_op is a byte");

// The inline_op of a decoded instruction executed by `h`.
inline uint8_t inline_op_of(Handler h) {
    for (std::size_t k = 0; k < std::size(inline_handlers); ++k)
        if (inline_handlers[k] == h) return uint8_t(k + 2);
    return 1;
}

}  // namespace korvu::cpu

namespace korvu {

template <class Stop, class Look>
uint64_t Machine::run(uint64_t steps, Stop&& stop_ref, Look&& look_ref) {
    using namespace cpu;
    const auto stop = stop_ref;  // copies the handlers cannot reach: kept in registers
    const auto look = look_ref;
    if (steps == 0) return 0;
    // By inline_op: 0 not decoded, 1 through exec, then the table's handlers in order.
#define KORVU_INLINE_LABEL(name, handler) &&run_##name,
    static void* const dispatch[] = {&&run_slow, &&run_exec, KORVU_INLINE_HANDLERS(KORVU_INLINE_LABEL)};
#undef KORVU_INLINE_LABEL
    const Decoded* d = route();
    // The cached instruction run last: qq, the text and branch_code are set from it only when
    // the run leaves the cache or stops, since nothing looks at them in between.
    const Decoded* last = nullptr;
    uint64_t left = steps;
    goto* dispatch[d->inline_op];

    // Each instruction: its handler, then its cycles (cycle_compute), the count of steps and the
    // stop, and the next instruction's dispatch. d is the slot of pc.
#define KORVU_INLINE_CASE(name, handler)                                              \
    run_##name : {                                                                    \
        last = d;                                                                     \
        d = handler(*this, *last);                                                    \
        const int64_t n = last->cycles; /* once: a byte store may alias it */         \
        if (cycles + n > event_due_) [[unlikely]]                                     \
            goto run_events;                                                          \
        cycles += n;                                                                  \
        unsynced_ += n;                                                               \
        if (stops_after(stop, last)) [[unlikely]]                                     \
            goto run_stop;                                                            \
        if (--left == 0) [[unlikely]]                                                 \
            goto run_end;                                                             \
        goto* dispatch[d->inline_op];                                                 \
    }
    KORVU_INLINE_CASE(exec, last->exec)
    KORVU_INLINE_HANDLERS(KORVU_INLINE_CASE)
#undef KORVU_INLINE_CASE

run_events:
    cycle_compute_slow(last->cycles);
    // WAI and SWI ask for this path (timer_changed) when they set INT, and interrupt_scheduler
    // when it queues an interrupt.
    if (INT) [[unlikely]] {
        last = settle(last);
        finish_int();
    }
    goto run_after_slow;
run_slow:
    last = settle(last);
    step();
run_after_slow:
    d = route();
    --left;
    if (stops_after(stop, last) || look() || left == 0) [[unlikely]]
        goto run_end;
    goto* dispatch[d->inline_op];

run_stop:
    --left;
run_end:
    settle(last);
    return steps - left;
}

}  // namespace korvu
