; irq_count: counts the IRQ and XIRQ interrupts that end its waits. In the first 64 E-cycles it
; writes the byte at `optval` to OPTION: the $10 there keeps IRQ level-sensitive, $30 (a poke)
; sets IRQE, so that IRQ is taken once per falling edge. I and X are cleared; the CPU waits.
; Start through the reset vector (chip-exact mode).
; Assembled with m68hc11-as, linked with .text at $E000 and the vectors at $FFD6.

REGS    = 0x1000
OPTION  = 0x39

irqs    = 0x0000                ; IRQ entries
xirqs   = 0x0001                ; XIRQ entries
wakes   = 0x0002                ; passes of the wait loop

        .sect .text
        .globl _start
_start: lds   #0x00ff
        ldaa  optval
        staa  REGS+OPTION       ; time-protected: only in the first 64 cycles
        clr   irqs
        clr   xirqs
        clr   wakes
        clra
        tap                     ; I and X clear
sleep:  wai
        inc   wakes
        bra   sleep

irq:    inc   irqs
        rti

xirq:   inc   xirqs
        rti

other:  rti

optval: .byte 0x10

        .sect .vectors
        .rept 14
        .word other             ; $FFD6-$FFF0
        .endr
        .word irq               ; $FFF2
        .word xirq              ; $FFF4
        .rept 4
        .word other             ; $FFF6-$FFFC
        .endr
        .word _start            ; $FFFE reset
