; keylcd: a 4 x 4 keypad and a 16 x 2 character LCD. The LCD is on the bus (an HD44780:
; instructions at $C000, data at $C001), the keypad on port pins: the rows on PD2-PD5, which
; the program drives high one at a time, the columns on PE0-PE3 (pulled down), which it reads.
; The first line shows a user character (a smiling face, from CGRAM) and "Keys:"; each key
; pressed writes its label on the second line, under a blinking cursor.
; Run it with
;   korvu-run --exact --device lcd16x2@C000 --device keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3 ...
; and examples/keylcd.def as its I/O screen, where the keys are typed or clicked.
; Assembled with m68hc11-as, linked with .text at $E000 and the vectors at $FFD6.

LCDI    = 0xC000                ; instruction register (RS low)
LCDD    = 0xC001                ; data register (RS high)
PORTD   = 0x1008
DDRD    = 0x1009
PORTE   = 0x100A

        .sect .text
        .globl _start
_start: lds   #0x00ff
        ldaa  #0x3C             ; PD2-PD5 drive the rows
        staa  DDRD
        clr   PORTD
        ldx   #setup
init:   ldaa  0,x               ; the set-up instructions, ended by 0
        beq   face
        bsr   command
        inx
        bra   init
face:   ldaa  #0x40             ; CGRAM address 0: user character 0
        bsr   command
        ldx   #smiley
        ldab  #8
dots:   ldaa  0,x
        bsr   data
        inx
        decb
        bne   dots
        ldaa  #0x80             ; DDRAM address 0: the first line
        bsr   command
        clra                    ; user character 0
        bsr   data
        ldx   #title
        bsr   puts
        ldaa  #0xC0             ; DDRAM address $40: the second line
        bsr   command

; Drives each row high in turn and reads the columns: the first column high is a key down.
scan:   ldab  #0x04             ; PD2: row 0
        ldy   #labels
row:    stab  PORTD
        ldaa  PORTE
        anda  #0x0F
        bne   found
        iny                     ; the next row's labels
        iny
        iny
        iny
        aslb
        cmpb  #0x40
        bne   row
        bra   scan
found:  lsra                    ; the column: the first bit set
        bcs   got
        iny
        bra   found
got:    ldaa  0,y
        bsr   data              ; the key's label
release: ldaa PORTE             ; until the row's keys are all up
        anda  #0x0F
        bne   release
        bra   scan

; Writes the instruction in A once the display is ready.
command: psha
busy1:  ldaa  LCDI
        bmi   busy1             ; the busy flag
        pula
        staa  LCDI
        rts

; Writes the character in A once the display is ready.
data:   psha
busy2:  ldaa  LCDI
        bmi   busy2
        pula
        staa  LCDD
        rts

; Writes the characters at X up to a 0.
puts:   ldaa  0,x
        beq   put_end
        bsr   data
        inx
        bra   puts
put_end: rts

setup:  .byte 0x38, 0x0F, 0x06, 0x01, 0  ; 8 bits, 2 lines; display, cursor, blink; increment; clear
smiley: .byte 0x00, 0x0A, 0x0A, 0x00, 0x11, 0x0E, 0x00, 0x00
title:  .ascii " Keys:"
        .byte 0
labels: .ascii "123A456B789C*0#D"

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
        .word spurious          ; $FFFA COP
        .word spurious          ; $FFFC clock monitor
        .word _start            ; $FFFE reset
