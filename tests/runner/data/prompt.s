; prompt: a small command-line firmware. It prints "> ", reads a line (echoing each byte, a
; line feed after the carriage return) and answers "ok N\r\n" with N the line's length (0-9,
; then "+"); a line "q" ends it at `done`. 9600 baud (E = 2 MHz), 8 data bits, polled.
; Start through the reset vector.
; Assembled with m68hc11-as, linked with .text at $E000 and the vectors at $FFD6.

REGS    = 0x1000
BAUD    = 0x2B
SCCR1   = 0x2C
SCCR2   = 0x2D
SCSR    = 0x2E
SCDR    = 0x2F
first   = 0x0010                ; the first byte of the line

        .sect .text
        .globl _start
_start: lds   #0x00ff
        ldx   #REGS
        ldaa  #0x30             ; 9600 baud
        staa  BAUD,x
        clr   SCCR1,x
        ldaa  #0x0C             ; TE and RE
        staa  SCCR2,x
line:   ldaa  #'>
        bsr   putc
        ldaa  #0x20
        bsr   putc
        clrb                    ; the line's length
read:   bsr   getc
        bsr   putc
        cmpa  #13
        beq   answer
        tstb
        bne   count
        staa  first
count:  incb
        bra   read
answer: ldaa  #10
        bsr   putc
        cmpb  #1
        bne   reply
        ldaa  first
        cmpa  #'q
        beq   flush
reply:  ldaa  #'o
        bsr   putc
        ldaa  #'k
        bsr   putc
        ldaa  #0x20
        bsr   putc
        ldaa  #'+
        cmpb  #9
        bhi   digit
        tba
        adda  #'0
digit:  bsr   putc
        ldaa  #13
        bsr   putc
        ldaa  #10
        bsr   putc
        bra   line
flush:  brclr SCSR,x #0x40 flush ; TC
done:   bra   done

getc:   brclr SCSR,x #0x20 getc ; RDRF
        ldaa  SCDR,x
        rts

putc:   brclr SCSR,x #0x80 putc ; TDRE
        staa  SCDR,x
        rts

        .sect .vectors
        .rept 20
        .word done              ; $FFD6-$FFFC: none is used
        .endr
        .word _start            ; $FFFE reset
