; boot_hello: a program for the bootstrap mode's loader, linked at $0000 with its SWI
; pseudo-vector at $00F4 (a JMP, as the loader's vectors lead there): it sends a greeting over
; the SCI the loader set up, then a SWI whose handler sends "!" and stops at `done`.
; Assembled with m68hc11-as, linked by a script placing .text at $0000 and .pvec at $00F4:
;   SECTIONS { .text 0x0000 : { *(.text) } .pvec 0x00F4 : { *(.pvec) } }

REGS    = 0x1000
SCSR    = 0x2E
SCDR    = 0x2F

        .sect .text
        .globl _start
_start: lds   #0x01ff
        ldx   #text
next:   ldaa  0,x
        beq   sent
        bsr   put
        inx
        bra   next
sent:   swi
done:   bra   done
put:    ldab  REGS+SCSR
        bpl   put               ; TDRE
        staa  REGS+SCDR
        rts
swih:   ldaa  #'!
        bsr   put
        rti
text:   .ascii "Hello from the bootstrap loader\r\n"
        .byte 0

        .section .pvec,"ax"
        jmp   swih              ; $00F4: SWI
