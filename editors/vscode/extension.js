// Starts korvu-dap for each debug session of type "korvu": the program named by the setting
// korvu.adapterPath (default: korvu-dap on the PATH). Plain JavaScript: no build step.
'use strict';
const vscode = require('vscode');

function activate(context) {
    context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('korvu', {
        createDebugAdapterDescriptor() {
            const program = vscode.workspace.getConfiguration('korvu').get('adapterPath') || 'korvu-dap';
            return new vscode.DebugAdapterExecutable(program, ['--stdio']);
        },
    }));
}

function deactivate() {}

module.exports = { activate, deactivate };
