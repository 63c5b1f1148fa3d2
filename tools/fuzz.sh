#!/bin/sh
# Runs a fuzz target of tests/fuzz for a while: tools/fuzz.sh TARGET SECONDS, or every target at
# once with tools/fuzz.sh all SECONDS. Targets are named without "_fuzz" (srecord, listing, ...).
#
# Builds the sanitizer build (clang, ASan and UBSan, libFuzzer) in build-sanitize first. Each
# target keeps its corpus in build-sanitize/fuzz/TARGET/corpus, seeded from the repository's own
# files; a finding is written there as crash-*, leak-*, timeout-* or oom-*, with the log beside
# it, and the script fails.
set -e
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: tools/fuzz.sh TARGET|all SECONDS" >&2
  exit 2
fi
target="$1"
seconds="$2"
build=build-sanitize
sh tools/sanitize-build.sh >/dev/null

targets=""
for f in tests/fuzz/*_fuzz.cpp; do
  targets="$targets $(basename "$f" _fuzz.cpp)"
done

# The seed inputs of a target, from files the repository holds, written to folder $2.
seed() {
  name="$1"
  dir="$2"
  rm -rf "$dir"
  mkdir -p "$dir"
  case "$name" in
    elf)
      # The examples' ELF programs, with their line tables.
      cp examples/*.elf "$dir/" ;;
    srecord | cpu)
      cp examples/demo.s19 "$dir/demo.s19"
      cp tests/loader/data/sections.s19 "$dir/sections.s19" ;;
    listing)
      # A choices byte (2: with the load map), the program's S-records, 0xFF, its listing.
      for p in examples/demo tests/loader/data/sections; do
        { printf '\002'; cat "$p.s19"; printf '\377'; cat "$p.lst"; } >"$dir/$(basename "$p")"
        { printf '\000\377'; cat "$p.lst"; } >"$dir/$(basename "$p")-alone"
      done ;;
    listing_line)
      n=0
      for p in examples/demo.lst tests/loader/data/sections.lst; do
        while IFS= read -r line; do
          n=$((n + 1))
          printf '%s' "$line" >"$dir/line$n"
        done <"$p"
      done ;;
    session_file | session_restore)
      # full.sav holds every section and element the file has (a test keeps it so).
      cp tests/fuzz/seeds/demo.sav tests/fuzz/seeds/full.sav "$dir/" ;;
    config)
      cp "$build/KORVU.CFG" "$dir/KORVU.CFG" ;;
    keys)
      cp tests/fuzz/seeds/keys.bin "$dir/keys.bin" ;;
    help_file)
      # The topic to show first, then the help file the build makes, or its source.
      { printf '\033'; cat "$build/korvu.hlp"; } >"$dir/korvu.hlp"
      { printf '\001'; cat ui/korvu_help.txt; } >"$dir/source" ;;
    file_viewer)
      # Keys (pages, a search for "loop", ESC), a NUL, the file.
      { printf ' /loop\r \033\000'; cat examples/demo.s; } >"$dir/demo"
      { printf '   \000'; cat README.md; } >"$dir/readme" ;;
    korvu_as)
      cp tests/fuzz/seeds/korvu_as.asm "$dir/"
      for f in ../shared/asm-corpus/*/*.asm ../shared/asm-corpus/*/*.ASM; do
        if [ -f "$f" ]; then cp "$f" "$dir/$(basename "$(dirname "$f")").asm"; fi
      done ;;
    line_assembler)
      { echo 'ORG $E000'; cat examples/demo.s; } >"$dir/demo.s"
      grep -h '^ ' tests/loader/data/sections.s >"$dir/sections.s" ;;
    terminal_reply)
      printf '\033[?62;4;22c' >"$dir/sixel"
      printf '\033[?1;2c' >"$dir/vt100" ;;
    io_definition)
      cp examples/iodemo.def examples/analog.def "$dir/" ;;
    board_profile)
      cp boards/*.board "$dir/" ;;
    spi_script)
      printf 'A1 $A2 0x03\n# answers\n' >"$dir/answers"
      # Of odd length: the chip listens as a slave, the script's master clocks it.
      printf '11 @100:5A @300:A5\n' >"$dir/master"
      printf '@@hc595@spi:latch=PA4' >"$dir/device" ;;
    stimulus)
      printf '0 PA0 0\n100 PA0 1\n# comment\n200 PORTC $3C\n300 PE1 2.5\n400 VRH 4.5\n' >"$dir/edges"
      # Of odd length, so the target reads it in the chip-exact mode: the interrupt pins too.
      printf '0 IRQ 0\n10 XIRQ 0\n20 irq 1\n30 VRL 0.5\n40 PD0 1\n' >"$dir/pins"
      for f in examples/*.stim; do
        if [ -f "$f" ]; then cp "$f" "$dir/"; fi
      done ;;
    cmdline)
      printf -- '-s\000demo\000-b\000E000' >"$dir/program"
      printf -- '-r\000korvu.sav\000-q\000-i\000-m' >"$dir/restore"
      printf -- '-?' >"$dir/usage"
      printf -- '-p\000-l\000-g\000-a\000-c\000-sdemo' >"$dir/flags" ;;
    dap_protocol)
      # A piece size, then a session: initialize, launch, breakpoints, steps, reads, disconnect.
      frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
      {
        printf '\007'
        n=0
        for m in '"initialize","arguments":{}' \
                 '"launch","arguments":{"program":"tests/debug/data/calls.s19","stopOnEntry":true}' \
                 '"setBreakpoints","arguments":{"source":{"path":"tests/debug/data/calls.s"},"breakpoints":[{"line":22}]}' \
                 '"setFunctionBreakpoints","arguments":{"breakpoints":[{"name":"count"}]}' \
                 '"configurationDone"' '"continue","arguments":{"threadId":1}' \
                 '"stackTrace","arguments":{"threadId":1}' '"variables","arguments":{"variablesReference":1}' \
                 '"next","arguments":{"threadId":1}' '"stepOut","arguments":{"threadId":1}' \
                 '"readMemory","arguments":{"memoryReference":"inner","count":16}' \
                 '"disassemble","arguments":{"memoryReference":"0xE00D","instructionOffset":-3,"instructionCount":8}' \
                 '"evaluate","arguments":{"expression":"[$1000]"}' \
                 '"setExceptionBreakpoints","arguments":{"filters":[]}' \
                 '"setInstructionBreakpoints","arguments":{"breakpoints":[{"instructionReference":"0xE010","offset":1}]}' \
                 '"dataBreakpointInfo","arguments":{"name":"PORTA","variablesReference":3}' \
                 '"setDataBreakpoints","arguments":{"breakpoints":[{"dataId":"0x00FF","condition":"changed"}]}' \
                 '"stepBack","arguments":{"threadId":1}' '"scopes","arguments":{"frameId":0}' \
                 '"setVariable","arguments":{"variablesReference":1,"name":"A","value":"12"}' \
                 '"writeMemory","arguments":{"memoryReference":"0x0040","data":"AAE="}' \
                 '"loadedSources"' '"disconnect"'; do
          n=$((n + 1))
          frame "{\"seq\":$n,\"type\":\"request\",\"command\":$m}"
        done
      } >"$dir/session" ;;
    *)
      cp README.md "$dir/README.md" ;;
  esac
}

# Runs one target; its status is libFuzzer's (0: nothing found).
run() {
  name="$1"
  work="$PWD/$build/fuzz/$name"  # whole: some targets work in a directory of their own
  mkdir -p "$work/corpus"
  seed "$name" "$work/seeds"
  len=""
  [ "$name" = cpu ] && len=-max_len=66000  # a whole memory image
  "$PWD/$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 $len \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$work/seeds" \
    >"$work/log" 2>&1
}

if [ "$target" != all ]; then
  case " $targets " in
    *" $target "*) ;;
    *) echo "fuzz.sh: no target $target (targets:$targets)" >&2; exit 2 ;;
  esac
  if run "$target"; then
    grep -E '^stat::number_of_executed_units' "$build/fuzz/$target/log" | sed "s/^/$target: /"
    exit 0
  fi
  tail -n 60 "$build/fuzz/$target/log" >&2
  exit 1
fi

pids=""
for t in $targets; do
  run "$t" &
  pids="$pids $!:$t"
done
failed=""
for p in $pids; do
  if wait "${p%%:*}"; then
    t="${p#*:}"
    echo "fuzz $t: $(grep -E '^stat::number_of_executed_units' "$build/fuzz/$t/log" | sed 's/.*: *//') runs, nothing found"
  else
    failed="$failed ${p#*:}"
  fi
done
for t in $failed; do
  echo "fuzz $t: FOUND A FAULT ($build/fuzz/$t/log):" >&2
  tail -n 60 "$build/fuzz/$t/log" >&2
done
[ -z "$failed" ]
