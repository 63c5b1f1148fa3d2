; lcd: greets on a 16 x 2 character LCD on the bus (an HD44780: instructions at $C000, data at
; $C001), waiting on its busy flag before each byte, then stops at `done`.
; Run it with korvu-run --exact --device lcd16x2@C000 --until done examples/lcd.s19: the
; report's devices show the display's two lines.
; Assembled with m68hc11-as, linked with .text at $E000 and the vectors at $FFD6.

LCDI    = 0xC000                ; instruction register (RS low)
LCDD    = 0xC001                ; data register (RS high)

        .sect .text
        .globl _start
_start: lds   #0x00ff
        ldx   #setup
init:   ldaa  0,x               ; the set-up instructions, ended by 0
        beq   text
        bsr   command
        inx
        bra   init
text:   ldx   #line1
        bsr   puts
        ldaa  #0xC0             ; DDRAM address $40: the second line
        bsr   command
        ldx   #line2
        bsr   puts
done:   bra   done

; Writes the instruction in A once the display is ready.
command: ldab LCDI
        bmi   command           ; the busy flag
        staa  LCDI
        rts

; Writes the characters at X up to a 0.
puts:   ldaa  0,x
        beq   put_end
put:    ldab  LCDI
        bmi   put
        staa  LCDD
        inx
        bra   puts
put_end: rts

setup:  .byte 0x38, 0x0C, 0x06, 0x01, 0  ; 8 bits, 2 lines; display on; increment; clear
line1:  .ascii "Hello, KORVU!"
        .byte 0
line2:  .ascii "LCD on the bus"
        .byte 0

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
        .word spurious          ; $FFF0 RTI
        .word spurious          ; $FFF2 IRQ
        .word spurious          ; $FFF4 XIRQ
        .word spurious          ; $FFF6 SWI
        .word spurious          ; $FFF8 illegal opcode
        .word spurious          ; $FFFA COP failure
        .word spurious          ; $FFFC clock monitor
        .word _start            ; $FFFE reset
