; Three sections: code at $E000, data at $2000 and the reset vector at $FFFE.
        .sect .text
        .globl _start
_start: lds  #0x00ff
        ldx  #table
        ldab #3
loop:   ldaa 0,x
        jsr  show
        inx
        decb
        bne  loop
        bra  _start
show:   staa count
        abx               ; moves past nothing, shown as an instruction without operand
        rts
        .sect .data
table:  .byte 0x11,0x22,0x33
count:  .word table
        .sect .vectors
        .word _start
