* A seed for korvu-as: every kind of line it takes.
REGS    EQU     $1000
COUNT   SET     3
        ORG     $C000
START:  LDS     #$00FF
        LDX     #REGS
        BSET    $28,X $40
        BRCLR   $2E,X,#$80,*
LOOP    LDAA    <COUNT
        STAA    >$0010
        LDY     TABLE,X
        JSR     SUB
        BRA     LOOP
SUB     PSHX
        PULX
        RTS
ADDTWO  MACRO
        ADDA    #\1
        ADDA    #\2
        ENDM
        ADDTWO  1,2
#IFDEF FUZZ
        FCB     1+2*3,'A,-1,~0
#ELSE
        FDB     *
#ENDIF
#IF COUNT-3
        NOP
#ENDIF
TABLE   FDB     START,LOOP
TEXT    FCC     /Hello;/
        RMB     4
        ZMB     2
        FILL    $FF,3
        INCLUDE "other.inc"
        END     START
