; blink: an LED on PB0 blinks once a second, lit for half a second and dark for the other half
; (E = 2 MHz). Output compare 2 ticks every 10 ms (20,000 E-cycles) and every 50th tick flips
; PB0; the loop polls OC2F, so it runs alike in both modes. As fast as the host can, it blinks
; hundreds of times a second; paced (korvu-run --speed 1, korvu --speed 1, or Ctrl-P in a
; session) it blinks as on the board. examples/blink.def shows the LED on the I/O screen.
; Assembled with m68hc11-as, linked with .text at $E000 and the vectors at $FFD6.

REGS    = 0x1000
PORTB   = 0x04
TCNT    = 0x0E
TOC2    = 0x18
TFLG1   = 0x23
OC2F    = 0x40
TICK    = 20000                 ; 10 ms of E-cycles
TICKS   = 50                    ; half a second of ticks

        .sect .text
        .globl _start
_start: lds   #0x00ff
        ldx   #REGS
        clr   PORTB,x
        ldy   #TICKS
        ldd   TCNT,x
next:   addd  #TICK
        std   TOC2,x
        ldaa  #OC2F
        staa  TFLG1,x           ; cleared: the next match sets it
wait:   brclr TFLG1,x #OC2F wait
        dey
        bne   same
        ldaa  PORTB,x
        eora  #0x01
        staa  PORTB,x
        ldy   #TICKS
same:   ldd   TOC2,x
        bra   next

        .sect .vectors
        .rept 20
        .word _start            ; $FFD6-$FFFC: none is used
        .endr
        .word _start            ; $FFFE reset
