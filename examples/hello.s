; hello: prints a line through the serial port (SCI) and stops at `done`.
; 9600 baud (8 MHz crystal, E = 2 MHz), 8 data bits; each byte waits for TDRE, and the end waits
; for TC, when the last stop bit is out. Start through the reset vector.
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
        ldaa  #0x30             ; SCP = 3 (divide by 13), SCR = 0: 9600 baud
        staa  BAUD,x
        clr   SCCR1,x           ; 8 data bits
        ldaa  #0x08             ; TE
        staa  SCCR2,x
        ldy   #message
next:   ldaa  0,y
        beq   flush
        bsr   putc
        iny
        bra   next
flush:  brclr SCSR,x #0x40 flush ; TC: the last frame is out
done:   bra   done

; Sends A when the transmit data register is empty.
putc:   brclr SCSR,x #0x80 putc
        staa  SCDR,x
        rts

message: .asciz "Hello from the 68HC11\r\n"

        .sect .vectors
        .rept 20
        .word done              ; $FFD6-$FFFC: none is used
        .endr
        .word _start            ; $FFFE reset
