* boot: a program for a bootstrap-loaded board (korvu-run --board ct6811 examples/boot.asm).
* The chip's bootstrap loader receives these bytes over the serial line into RAM from $0000
* and jumps to them: the program says so on the serial port (which the loader has set up) and
* stops at DONE.
SCSR    EQU     $102E
SCDR    EQU     $102F

        ORG     $0000
START   LDX     #TEXT
NEXT    LDAA    0,X
        BEQ     DONE
WAIT    LDAB    SCSR
        BPL     WAIT            the transmitter is free (TDRE)
        STAA    SCDR
        INX
        BRA     NEXT
DONE    BRA     DONE
TEXT    FCC     'loaded by the bootstrap'
        FCB     13,10,0
        END     START
