* keylcd: a program for the CME-11-style board (korvu-run --board cme11 examples/keylcd.asm).
* It greets on the 20 x 4 LCD on the bus (instructions at $B5F0, data at $B5F1), waiting on the
* busy flag before each byte, then scans the 4 x 4 keypad for ever: rows PD2-PD5 driven high
* in turn, columns read on PE0-PE3. A key pressed is shown on the second line. SCANNED is
* passed after each scan of the four rows.
LCDI    EQU     $B5F0
LCDD    EQU     $B5F1
PORTD   EQU     $1008
DDRD    EQU     $1009
PORTE   EQU     $100A

        ORG     $2000
START   LDS     #$7FFF
        LDX     #SETUP
INIT    LDAA    0,X             the set-up instructions, ended by 0
        BEQ     GREET
        BSR     COMMAND
        INX
        BRA     INIT
GREET   LDX     #LINE1
        BSR     PUTS
        LDAA    #$C0            DDRAM $40: the second line
        BSR     COMMAND
        LDAA    #$3C
        STAA    DDRD            the rows are outputs
SCAN    LDX     #KEYS
        LDAB    #$04            PD2: the first row
ROW     STAB    PORTD
        LDAA    PORTE
        ANDA    #$0F            a column high: its key is down
        BNE     FOUND
        INX
        INX
        INX
        INX
        ASLB
        CMPB    #$40
        BNE     ROW
SCANNED BRA     SCAN
FOUND   LSRA                    the column: the first bit set
        BCS     SHOW
        INX
        BRA     FOUND
SHOW    LDAA    0,X
        BSR     PUT
RELEASE LDAA    PORTE           wait until the key is let go
        ANDA    #$0F
        BNE     RELEASE
        BRA     SCAN

* Writes the instruction in A once the display is ready.
COMMAND LDAB    LCDI
        BMI     COMMAND         the busy flag
        STAA    LCDI
        RTS

* Writes the character in A once the display is ready.
PUT     LDAB    LCDI
        BMI     PUT
        STAA    LCDD
        RTS

* Writes the characters at X up to a 0.
PUTS    LDAA    0,X
        BEQ     PUTSEND
        BSR     PUT
        INX
        BRA     PUTS
PUTSEND RTS

SETUP   FCB     $38,$0C,$06,$01,0       8 bits, 2 lines; display on; increment; clear
LINE1   FCC     'CME-11 keypad:'
        FCB     0
KEYS    FCC     '123A456B789C*0#D'

        ORG     $FFFE
        FDB     START
        END     START
