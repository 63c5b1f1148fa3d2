* The keypad and LCD libraries of an Axiom-style board, around a main program of our own: the
* keys typed up to '*' (the libraries' return key) come out on the LCD's first row.
*
* The board: expanded mode, RAM at $0000-$7FFF, the LCD's instruction register at $B5F0 and
* its data register at $B5F1, the keypad's rows on PD2-PD5 (driven high in turn) and its
* columns on PE0-PE3 (read high where a key joins them). The libraries are included as
* published; the four register-saving macros they call are the ones their assembler gives.

pshd    MACRO
        PSHB
        PSHA
        ENDM
puld    MACRO
        PULA
        PULB
        ENDM
push    MACRO
        PSHX
        PSHY
        PSHB
        PSHA
        ENDM
pull    MACRO
        PULA
        PULB
        PULY
        PULX
        ENDM

        ORG     $2000
start   LDS     #$7FFF
        JSR     KEYSET
        JSR     LCDSET
        JSR     GET_STR         ; the keys up to '*', ended by END_STR
        LDX     #KEYBUF
mark    LDAA    0,X             ; END_STR becomes the '$' that ends LCDMSG's text
        CMPA    #END_STR
        BEQ     show
        INX
        BRA     mark
show    LDAA    #'$'
        STAA    0,X
        LDX     #KEYBUF
        JSR     LCDMSG
done    BRA     done

        INCLUDE keylib.asm
        INCLUDE lcdlib.asm
        END     start
