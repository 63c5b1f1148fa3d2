// Others' device programs written for Tony Papadimitriou's ASM11, rewritten line by line into the
// Motorola syntax korvu-as takes, so that the tests assemble them as published from ../shared.
// Only the constructs those programs use are rewritten; anything else is left for korvu-as to
// refuse with its own message:
//
//   NAME proc            NAME (a new scope for the local labels)
//   Loop@@               Loop_TAGn, n the scope (labels local to their procedure)
//   ?Name                TAG_Name (a name ASM11 keeps to its file)
//   #ROM $B600           org $B600 (a segment with its origin; "#RAM ORG $7A" alike)
//   :AnRTS               the label of the last RTS before it (TAG_RTSn where it has none)
//   NAME def VALUE       NAME equ VALUE
//   #ifmain              #if 0 in an included file, #if 1 in the main one
//   #ListOff, #ListOn    dropped
#pragma once

#include <string>
#include <string_view>


namespace korvu::test {

// `tag` names the file in the names made for it (a word, distinct for each file of a program).
std::string asm11_to_motorola(std::string_view text, bool main_file, const std::string& tag);

}  // namespace korvu::test
