// korvu-as on a 5,000-line program (the goal: under 20 ms): labels, forward and backward
// references, every addressing form, data directives, comments and a macro, as real programs
// mix them. The time covers both passes, the listing and the symbol table, and the S-records.
#include <benchmark/benchmark.h>

#include <string>

#include "assembler/source_assembler.h"
#include "assembler/source_listing.h"

namespace korvu {
namespace {

std::string program(int lines) {
    std::string s = "* generated\nREGS    EQU     $1000\nPORTB   EQU     $04\nTWICE   MACRO\n        ADDA    #\\1\n"
                    "        ADDA    #\\1\n        ENDM\n        ORG     $8000\n";
    static const char* const forms[] = {
        "        LDAA    #$41            load a letter",
        "        STAA    PORTB,X         ; out it goes",
        "        LDX     #REGS",
        "        BSET    $28,X $40",
        "        BRCLR   $2E,X,#$80,*",
        "        LDD     TABLE+2",
        "        STD     <$20",
        "        LDY     2,Y",
        "        JSR     SUB%",
        "        BNE     L%",
        "        TWICE   3",
        "        FCB     1,2,'A,-1",
        "        FDB     L%,*+4",
        "* a comment line",
        "        CPD     #$1234",
        "        INX",
    };
    // Blocks of the forms, each between its own labels: JSR forward, BNE back.
    int n = 8;
    for (int block = 0; n < lines; ++block) {
        const std::string id = std::to_string(block);
        s += "L" + id + "      NOP\n", ++n;
        for (const char* f : forms) {
            std::string line = f;
            const std::size_t pct = line.find('%');
            if (pct != std::string::npos) line.replace(pct, 1, id);
            s += line + "\n", ++n;
        }
        s += "SUB" + id + "    RTS\n", ++n;
    }
    s += "TABLE   FDB     0,1,2\n        END\n";
    return s;
}

void BM_AssembleFiveThousandLines(benchmark::State& state) {
    const std::string text = program(5000);
    for (auto _ : state) {
        assembler::SourceResult r = assembler::assemble_text("bench.asm", text);
        if (!r.ok()) {
            state.SkipWithError(r.diagnostics.front().format().c_str());
            break;
        }
        std::string out = assembler::srecords(r.image, 0) + r.listing + assembler::symbol_table(r.symbols);
        benchmark::DoNotOptimize(out);
    }
    state.counters["lines"] = 5000;
}
BENCHMARK(BM_AssembleFiveThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvu
