; spi595: a 74HC595 shift register on the SPI lights eight LEDs (chip-exact mode).
;  - MOSI (PD3) to the 595's SER, SCK (PD4) to SRCLK, PA4 to RCLK, its latch
;  - sends each byte of `pattern` as SPI master (CPOL 0, CPHA 0, E/2), waits for SPIF and
;    pulses PA4 so that the 595's outputs take the byte, then stops at `done` showing $A5
; Run it with korvu-run --exact --device hc595@spi:latch=PA4 --io-screen examples/spi595.def.
; Assembled with m68hc11-as, linked with .text at $E000 and the vectors at $FFD6.

REGS    = 0x1000
PORTA   = 0x00
DDRD    = 0x09
SPCR    = 0x28
SPSR    = 0x29
SPDR    = 0x2A

        .sect .text
        .globl _start
_start: lds   #0x00ff
        ldx   #REGS
        ldaa  #0x38             ; SS, SCK and MOSI outputs
        staa  DDRD,x
        ldaa  #0x50             ; SPE, MSTR; mode 0 at E/2
        staa  SPCR,x
        ldy   #pattern
next:   ldaa  0,y
        staa  SPDR,x            ; starts the transfer
wait:   brclr SPSR,x 0x80 wait  ; SPIF: the byte is out
        ldab  SPDR,x            ; SPSR then SPDR: clears SPIF
        bset  PORTA,x 0x10      ; the latch's rising edge
        bclr  PORTA,x 0x10
        iny
        cpy   #pattern_end
        bne   next
done:   bra   done

pattern:
        .byte 0x01, 0x18, 0xA5
pattern_end:

spurious: rti

        .sect .vectors
        .word spurious          ; $FFD6 SCI
        .word spurious          ; $FFD8 SPI
        .word spurious          ; $FFDA PA input edge
        .word spurious          ; $FFDC PA overflow
        .word spurious          ; $FFDE timer overflow
        .word spurious          ; $FFE0 OC5
        .word spurious          ; $FFE2 OC4
        .word spurious          ; $FFE4 OC3
        .word spurious          ; $FFE6 OC2
        .word spurious          ; $FFE8 OC1
        .word spurious          ; $FFEA IC3
        .word spurious          ; $FFEC IC2
        .word spurious          ; $FFEE IC1
        .word spurious          ; $FFF0 real-time interrupt
        .word spurious          ; $FFF2 IRQ
        .word spurious          ; $FFF4 XIRQ
        .word spurious          ; $FFF6 SWI
        .word spurious          ; $FFF8 illegal opcode
        .word spurious          ; $FFFA COP failure
        .word spurious          ; $FFFC clock monitor
        .word _start            ; $FFFE reset
