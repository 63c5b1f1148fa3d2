; calls: nested subroutine calls for the debugger tests. `outer` calls `inner` twice through
; JSR and BSR; `count` loops; then the program waits (WAI), runs an opcode that is no
; instruction, and ends in a loop at `done`.
; Assembled with m68hc11-as, linked with .text at $E000 and the vectors at $FFD6.

        .sect .text
        .globl _start
_start: lds   #0x00ff
        clra
        jsr   outer
        bsr   count
        wai
        .byte 0x41              ; no instruction
done:   bra   done

outer:  inca
        jsr   inner
        bsr   inner
        rts

inner:
        inca
        rts

count:  ldab  #3
loop:   decb
        bne   loop
        rts

        .sect .vectors
        .rept 20
        .word done              ; $FFD6-$FFFC: none is used
        .endr
        .word _start            ; $FFFE reset
