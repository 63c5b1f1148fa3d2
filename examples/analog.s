; analog: a lab program for the A/D converter and the port pins.
;  - converts PE0-PE3 over and over (continuous scan, four channels) and keeps the results
;    in `volts` ($0010-$0013)
;  - lights PA6 while PE0 is above 2.5 V, and copies PE0's code to TEST1 ($103E) for a gauge
;  - counts falling edges on PA7 with the pulse accumulator (PACNT, overflows in `wraps`)
;  - captures rising edges on PA1 (input capture 2, TIC2) and counts them in `count` ($03ED)
; Give it pins with korvu-run's --analog, --pin and --stimulus, or the "Analog and pins" dialog.
; Assembled with m68hc11-as, linked with .text at $E000 and the vectors at $FFD6.

REGS    = 0x1000
PORTA   = 0x00
TCTL2   = 0x21
TMSK1   = 0x22
TFLG1   = 0x23
TMSK2   = 0x24
TFLG2   = 0x25
PACTL   = 0x26
PACNT   = 0x27
ADCTL   = 0x30
ADR1    = 0x31
OPTION  = 0x39
TEST1   = 0x3E

volts   = 0x0010                ; the last codes of PE0-PE3
wraps   = 0x0014                ; pulse accumulator overflows
count   = 0x03ED                ; input capture 2 edges

        .sect .text
        .globl _start
_start: lds   #0x00ff
        ldx   #REGS
        ldaa  #0x20             ; PAOVI: TMSK2 may only be written in the first 64 cycles
        staa  TMSK2,x
        ldaa  #0x40             ; PAEN: count events on PA7, falling edges
        staa  PACTL,x
        ldaa  #0x04             ; EDG2A: input capture 2 on rising edges of PA1
        staa  TCTL2,x
        ldaa  #0x02             ; IC2I
        staa  TMSK1,x
        clr   PACNT,x
        clr   wraps
        clr   count
        ldaa  #0x80             ; ADPU: power the A/D converter up
        staa  OPTION,x
        ldaa  #0x30             ; SCAN, MULT: PE0-PE3 for ever
        staa  ADCTL,x
        cli
wait:   ldaa  ADCTL,x           ; CCF: the first four conversions are in
        bpl   wait
main:   ldab  #4                ; copy ADR1-ADR4 to volts
        ldy   #volts
        pshx
copy:   ldaa  ADR1,x
        staa  0,y
        inx
        iny
        decb
        bne   copy
        pulx
        ldaa  volts
        staa  TEST1,x           ; PE0 for a gauge
        cmpa  #0x80
        bhs   high
        bclr  PORTA,x 0x40      ; PA6 off at or below 2.5 V
        bra   main
high:   bset  PORTA,x 0x40      ; PA6 on above it
        bra   main

ic2_isr: ldaa #0x02             ; clear IC2F
        staa  REGS+TFLG1
        inc   count
        rti

pa_overflow: ldaa #0x20         ; clear PAOVF
        staa  REGS+TFLG2
        inc   wraps
        rti

spurious: rti

        .sect .vectors
        .word spurious          ; $FFD6 SCI
        .word spurious          ; $FFD8 SPI
        .word spurious          ; $FFDA PA input edge
        .word pa_overflow       ; $FFDC PA overflow
        .word spurious          ; $FFDE timer overflow
        .word spurious          ; $FFE0 OC5
        .word spurious          ; $FFE2 OC4
        .word spurious          ; $FFE4 OC3
        .word spurious          ; $FFE6 OC2
        .word spurious          ; $FFE8 OC1
        .word spurious          ; $FFEA IC3
        .word ic2_isr           ; $FFEC IC2
        .word spurious          ; $FFEE IC1
        .word spurious          ; $FFF0 real-time interrupt
        .word spurious          ; $FFF2 IRQ
        .word spurious          ; $FFF4 XIRQ
        .word spurious          ; $FFF6 SWI
        .word spurious          ; $FFF8 illegal opcode
        .word spurious          ; $FFFA COP failure
        .word spurious          ; $FFFC clock monitor
        .word _start            ; $FFFE reset
