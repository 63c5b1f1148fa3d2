; echo: sends back every byte the serial port (SCI) receives, a line feed after each carriage
; return; Ctrl-D (4) ends it at `done` once the last echo is out. 9600 baud (E = 2 MHz), 8 data bits, polled.
; Start through the reset vector.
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
        ldaa  #0x0C             ; TE and RE
        staa  SCCR2,x
wait:   brclr SCSR,x #0x20 wait ; RDRF
        ldaa  SCDR,x            ; (after the SCSR read) clears RDRF
        cmpa  #4
        beq   flush
        bsr   putc
        cmpa  #13
        bne   wait
        ldaa  #10
        bsr   putc
        bra   wait
flush:  brclr SCSR,x #0x40 flush ; TC
done:   bra   done

putc:   brclr SCSR,x #0x80 putc ; TDRE
        staa  SCDR,x
        rts

        .sect .vectors
        .rept 20
        .word done              ; $FFD6-$FFFC: none is used
        .endr
        .word _start            ; $FFFE reset
