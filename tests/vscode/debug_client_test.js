// korvu-dap driven by the DebugClient that VS Code's own debug adapters are tested with
// (@vscode/debugadapter-testsupport): the example program is launched, stops at a breakpoint on
// a source line, shows its stack frame and registers, steps, reads memory, continues to a
// second breakpoint and disconnects.
//
//   node tests/vscode/debug_client_test.js BUILD/korvu-dap   (NODE_PATH: where the package is)
'use strict';
const assert = require('assert');
const path = require('path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const adapter = process.argv[2];
const examples = path.resolve(__dirname, '..', '..', 'examples');
const program = path.join(examples, 'demo.s19');
const source = path.join(examples, 'demo.s');

async function main() {
    const dc = new DebugClient(adapter, '--stdio', 'korvu');
    dc.defaultTimeout = 10000;
    await dc.start();
    try {
        // demo.s line 38: "main:   ldaa  toggles", after the EEPROM has been programmed.
        await dc.hitBreakpoint({ program }, { path: source, line: 38 });
        const stack = await dc.stackTraceRequest({ threadId: 1 });
        const top = stack.body.stackFrames[0];
        assert.strictEqual(top.name, 'main');
        assert.strictEqual(top.line, 38);
        assert.strictEqual(path.basename(top.source.path), 'demo.s');

        const scopes = await dc.scopesRequest({ frameId: top.id });
        const registers = scopes.body.scopes.find(s => s.name === 'Registers');
        const vars = await dc.variablesRequest({ variablesReference: registers.variablesReference });
        const reg = name => vars.body.variables.find(v => v.name === name).value;
        assert.strictEqual(reg('PC'), '$E020');
        assert.strictEqual(reg('SP'), '$00FF');
        assert.strictEqual(reg('X'), '$B604');  // past the four bytes program_table wrote

        // One line: ldaa toggles; then into delay.
        await Promise.all([dc.nextRequest({ threadId: 1 }), dc.assertStoppedLocation('step', { line: 39 })]);
        await Promise.all([dc.stepInRequest({ threadId: 1 }), dc.assertStoppedLocation('step', { line: 42 })]);

        // The table the program copied into the EEPROM.
        const mem = await dc.customRequest('readMemory', { memoryReference: '0xB600', count: 4 });
        assert.strictEqual(mem.body.address, '0xB600');
        const table = await dc.customRequest('readMemory', { memoryReference: 'table', count: 4 });
        assert.strictEqual(mem.body.data, table.body.data);

        // A second breakpoint, on the loop of delay.
        const bps = await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: [{ line: 38 }, { line: 44 }] });
        assert.ok(bps.body.breakpoints.every(b => b.verified));
        await Promise.all([dc.continueRequest({ threadId: 1 }), dc.assertStoppedLocation('breakpoint', { line: 44 })]);
        const second = await dc.stackTraceRequest({ threadId: 1 });
        assert.strictEqual(second.body.stackFrames[0].name, 'd1+1');
        assert.strictEqual(second.body.stackFrames[1].line, 39);  // the jsr delay in main

        const bye = await dc.disconnectRequest({});
        assert.ok(bye.success);
        dc.stopAdapter();  // it has gone on its own; stop() would ask it to disconnect again
    } catch (err) {
        await dc.stop();
        throw err;
    }
}

main().then(() => {
    console.log('debug_client_test: passed');
}, err => {
    console.error('debug_client_test: FAILED:', err && err.stack ? err.stack : err);
    process.exit(1);
});
