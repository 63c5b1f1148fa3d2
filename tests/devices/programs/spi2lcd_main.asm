* The main program of the SPI-to-LCD module (74HC595 driving a 4-line LCD in its 4-bit
* interface): its TEST entry prints its four lines; then it waits here.
*
* The board: expanded mode, memory at $7000-$7FFF for the module's code, internal RAM for its
* variables and the stack; the 74HC595 on the SPI latched by PA4, its QA-QD on the LCD's
* DB4-DB7, QE on RS and QF on E.

        ORG     $7F00
main    LDS     #$00FF
        JSR     TEST
done    BRA     done

        INCLUDE spi2lcd.asm
