// Connects the official hub client to the test hub, so that the hub's framing is the protocol's and not only what
// our own client expects: handshake, a call and its completion, an error completion, a pushed command, a
// revocation the client must answer, and a Close record. Exits 0 when every check holds, 1 with the first failure,
// and 77 (skipped) when the packages are not installed.
import assert from 'node:assert/strict';

let signalr;
try {
    signalr = await import('@microsoft/signalr');
} catch {
    console.log('the test hub\'s Node packages are missing; scripts/bootstrap.sh installs them (npm ci)');
    process.exit(77);
}
const { startHub } = await import('./hub.mjs');

const token = 'official-client-token';
const events = [];
const hub = await startHub({ expectedToken: token, report: (event) => events.push(event) });
const waitFor = async (predicate, what) => {
    for (let round = 0; round < 200; ++round) {
        const found = events.find(predicate);
        if (found) return found;
        await new Promise((resolve) => setTimeout(resolve, 10));
    }
    throw new Error(`no ${what} arrived`);
};

const connection = new signalr.HubConnectionBuilder()
    .withUrl(`http://127.0.0.1:${hub.port}/hubs/workspace`, {
        skipNegotiation: true,
        transport: signalr.HttpTransportType.WebSockets,
        accessTokenFactory: () => token,
    })
    .configureLogging(signalr.LogLevel.None)
    .build();
const commands = [];
connection.on('WorkspaceCommand', (text) => commands.push(text));
connection.on('SessionRevoked', () => '');
let closedWith;
connection.onclose((error) => { closedWith = error ?? null; });

try {
    const started = Date.now();
    await connection.start();
    const connected = await waitFor((event) => event.event === 'connection', 'connection');
    assert.equal(connected.path, '/hubs/workspace');
    assert.equal(connected.bearer, true, 'the token travels as a bearer header');
    assert.equal(connected.tokenInAddress, false, 'the token never appears in the address');
    const handshake = await waitFor((event) => event.event === 'handshake', 'handshake');
    assert.deepEqual([handshake.protocol, handshake.version], ['json', 1]);
    assert.ok(Date.now() - started < 5000);
    const first = await waitFor((event) => event.event === 'record', 'first record');
    assert.equal(first.record.type, 6, 'the client begins with a Ping');

    hub.control({ answer: { method: 'UploadIcon', result: 'icon-7' } });
    assert.equal(await connection.invoke('UploadIcon', '{"png":"AA=="}'), 'icon-7');
    hub.control({ answer: { method: 'PublishWorkspace', error: 'workspace_unavailable' } });
    await assert.rejects(connection.invoke('PublishWorkspace', '{}'), /workspace_unavailable/);
    const invocations = events.filter((event) => event.event === 'record' && event.record.type === 1);
    assert.deepEqual(invocations.map((event) => event.record.invocationId), ['0', '1']);
    assert.deepEqual(invocations[0].record.arguments, ['{"png":"AA=="}']);

    hub.control({ push: { target: 'WorkspaceCommand', arguments: ['{"id":"c1"}'] } });
    await waitFor(() => commands.length === 1, 'pushed command');
    assert.deepEqual(commands, ['{"id":"c1"}']);

    // A hub invocation with an id asks the client for a result: the official client answers with a completion.
    hub.control({ push: { target: 'SessionRevoked', arguments: [], invocationId: 'r1' } });
    const answered = await waitFor((event) => event.event === 'record' && event.record.type === 3, 'completion');
    assert.equal(answered.record.invocationId, 'r1');
    assert.equal(answered.record.result, '');

    hub.control({ close: { error: 'server shutting down' } });
    for (let round = 0; round < 200 && closedWith === undefined; ++round)
        await new Promise((resolve) => setTimeout(resolve, 10));
    assert.match(String(closedWith), /server shutting down/);
    console.log('the official client speaks with the test hub');
} catch (error) {
    console.error(error);
    process.exitCode = 1;
} finally {
    await connection.stop().catch(() => {});
    await hub.close();
}
