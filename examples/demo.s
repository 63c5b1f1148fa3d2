; demo: a small 68HC11 program that shows what KORVU simulates.
;  - output compare 2 interrupts every 1000 timer ticks; the handler toggles PORTA bit 6
;  - the real-time interrupt counts its periods in `ticks`
;  - a subroutine writes a table into the EEPROM with the PPROG sequence
;    (row erase, then EELAT, latch, EPGM, wait 10 ms, for each byte)
; Start through the reset vector (press Enter at the start-address prompt).
; Assembled with m68hc11-as, linked with .text at $E000 and the vectors at $FFD6.

REGS    = 0x1000
PORTA   = 0x00
TCNT    = 0x0E
TOC2    = 0x18
TMSK1   = 0x22
TFLG1   = 0x23
TMSK2   = 0x24
TFLG2   = 0x25
PPROG   = 0x3B
EEPROM  = 0xB600

ticks   = 0x0000                ; real-time interrupts seen (16 bits)
toggles = 0x0002                ; output compare interrupts seen

        .sect .text
        .globl _start
_start: lds   #0x00ff
        ldx   #REGS
        ldaa  #0x40             ; RTII: TMSK2 may only be written in the first 64 cycles
        staa  TMSK2,x
        clr   ticks
        clr   ticks+1
        clr   toggles
        ldd   TCNT,x            ; first compare 1000 ticks from now
        addd  #1000
        std   TOC2,x
        ldaa  #0x40             ; OC2I
        staa  TMSK1,x
        bsr   program_table
main:   ldaa  toggles
        jsr   delay
        bra   main

delay:  ldab  #20
d1:     decb
        bne   d1
        rts

; Copies `table` into the first bytes of the EEPROM.
program_table:
        ldy   #table
        ldx   #EEPROM
        ldaa  #0x0E             ; ERASE, ROW, EELAT
        staa  REGS+PPROG
        staa  0,x               ; any byte of the row selects it
        ldaa  #0x0F             ; ... and EPGM starts the erase
        staa  REGS+PPROG
        jsr   wait10ms
        clr   REGS+PPROG
pt_lp:  ldaa  #0x02             ; EELAT
        staa  REGS+PPROG
        ldaa  0,y
        staa  0,x               ; latched, not yet written
        ldaa  #0x03             ; EELAT, EPGM: program it
        staa  REGS+PPROG
        jsr   wait10ms
        clr   REGS+PPROG
        inx
        iny
        cpy   #table_end
        bne   pt_lp
        rts

; 10 ms at 2 MHz: 3334 passes of DEX/BNE (6 cycles) and the call around them.
wait10ms:
        pshx
        ldx   #3334
w1:     dex
        bne   w1
        pulx
        rts

oc2_isr:
        ldx   #REGS
        ldd   TOC2,x            ; next compare 1000 ticks later
        addd  #1000
        std   TOC2,x
        ldaa  PORTA,x
        eora  #0x40             ; toggle PA6
        staa  PORTA,x
        inc   toggles
        ldaa  #0x40             ; clear OC2F by writing 1
        staa  TFLG1,x
        rti

rti_isr:
        ldx   ticks
        inx
        stx   ticks
        ldaa  #0x40             ; clear RTIF
        staa  REGS+TFLG2
        rti

spurious:
        rti

table:  .byte 0x12, 0x34, 0x56, 0x78
table_end:

        .sect .vectors
        .word spurious          ; $FFD6 SCI
        .word spurious          ; $FFD8 SPI
        .word spurious          ; $FFDA PA input edge
        .word spurious          ; $FFDC PA overflow
        .word spurious          ; $FFDE timer overflow
        .word spurious          ; $FFE0 OC5
        .word spurious          ; $FFE2 OC4
        .word spurious          ; $FFE4 OC3
        .word oc2_isr           ; $FFE6 OC2
        .word spurious          ; $FFE8 OC1
        .word spurious          ; $FFEA IC3
        .word spurious          ; $FFEC IC2
        .word spurious          ; $FFEE IC1
        .word rti_isr           ; $FFF0 real-time interrupt
        .word spurious          ; $FFF2 IRQ
        .word spurious          ; $FFF4 XIRQ
        .word spurious          ; $FFF6 SWI
        .word spurious          ; $FFF8 illegal opcode
        .word spurious          ; $FFFA COP failure
        .word spurious          ; $FFFC clock monitor
        .word _start            ; $FFFE reset
