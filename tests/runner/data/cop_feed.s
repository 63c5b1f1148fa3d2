; cop_feed: feeds the COP watchdog `feeds` times ($55 then $AA to COPRST), each feed followed by
; about 20,000 E-cycles of delay, then spins without feeding, so that the watchdog resets it.
; The COP vector leads to `copres`, which counts the resets at $0000 (RAM keeps it over a
; reset) and starts the program again; the reset vector clears the count first.
; Start through the reset vector (chip-exact mode, CONFIG $0B: NOCOP clear).
; Assembled with m68hc11-as, linked with .text at $E000 and the vectors at $FFD6.

REGS    = 0x1000
COPRST  = 0x3A

resets  = 0x0000                ; COP resets seen
left    = 0x0001                ; feeds still to make

        .sect .text
        .globl _start
_start: clr   resets
begin:  lds   #0x01ff
        ldaa  feeds
        staa  left
again:  ldaa  #0x55             ; 2 cycles
        staa  REGS+COPRST       ; 4: arms
        ldaa  #0xAA             ; 2
        staa  REGS+COPRST       ; 4: clears
        ldx   #3300             ; 3
wait:   dex                     ; 3
        bne   wait              ; 3
        dec   left              ; 6
        bne   again             ; 3
spin:   bra   spin
copres: inc   resets
        bra   begin
feeds:  .byte 5

        .sect .vectors
        .word _start, _start, _start, _start, _start, _start, _start, _start, _start
        .word _start, _start, _start, _start, _start, _start, _start, _start, _start ; to $FFF8
        .word copres                     ; $FFFA COP failure
        .word _start                     ; $FFFC clock monitor
        .word _start                     ; $FFFE reset
