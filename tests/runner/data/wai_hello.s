; wai_hello: sends "HELLO\n" through the serial port (SCI) and waits (WAI) at once, while the
; transmitter still holds the last two bytes; the label of the WAI stands alone on its line.
; 9600 baud (E = 2 MHz), 8 data bits. Start through the reset vector.
; Assembled with m68hc11-as, linked with .text at $E000 and the vectors at $FFD6.

REGS    = 0x1000
BAUD    = 0x2B
SCCR1   = 0x2C
SCCR2   = 0x2D
SCSR    = 0x2E
SCDR    = 0x2F

        .sect .text
        .globl _start
_start: lds   #0x00ff
        ldx   #REGS
        ldaa  #0x30             ; 9600 baud
        staa  BAUD,x
        clr   SCCR1,x
        ldaa  #0x08             ; TE
        staa  SCCR2,x
        ldy   #message
next:   ldaa  0,y
        beq   sleep
putc:   brclr SCSR,x #0x80 putc ; TDRE
        staa  SCDR,x
        iny
        bra   next
sleep:
        wai
        bra   sleep

message: .asciz "HELLO\n"

        .sect .vectors
        .rept 20
        .word sleep             ; $FFD6-$FFFC: none is used
        .endr
        .word _start            ; $FFFE reset
