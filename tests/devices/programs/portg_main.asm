* The keypad program on port G as published, included here only to place its data: the
* program puts its message and tables before its ORG $D000, at the assembler's origin, which
* under BUFFALO must be user RAM ($0000 on is BUFFALO's own). The board: an EVB with RAM at
* $C000-$DFFF and the port at $2200 (its direction register at $2202).

        ORG     $C000
        INCLUDE keypad.asm
