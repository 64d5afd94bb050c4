// A workspace hub for tests on 127.0.0.1 at a port the system chooses. It speaks the hub protocol's JSON records
// (each ended by 0x1E) over WebSockets at "/hubs/workspace", answers the account service's probe at
// "/hubs/workspace/negotiate", and can be told to misbehave. Run alone, it reads one JSON command per line on stdin
// and writes one JSON event per line on stdout, the first being {"event":"listening","port":N}; imported, the same
// hub is driven through `control` (the official client's check does that).
//
// Commands: {"answer":{"method":M,"result":R}} / {"answer":{"method":M,"error":E}} / {"answer":{"method":M,
// "delay":ms,…}} / {"answer":{"method":M,"none":true}}; {"push":{"target":T,"arguments":[…],"invocationId":I}};
// {"raw":TEXT}; {"binary":true}; {"oversized":true}; {"close":{"error":E,"allowReconnect":B}}; {"drop":true};
// {"refuseHandshake":E}; {"probeStatus":N}; {"quit":true}.
// Events: listening, probe, connection, handshake, record, socketClosed. The access token is never reported:
// only whether the upgrade carried it as a bearer header, and whether any address carried it at all.
import http from 'node:http';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';

const separator = '\x1e';
const hubPath = '/hubs/workspace';

export async function startHub({ expectedToken = '', report = () => {} } = {}) {
    const answers = new Map();
    const sockets = new Set();
    let current = null;
    let refusal = null;
    let probeStatus = 200;

    const bearerOf = (request) => {
        const header = request.headers.authorization ?? '';
        return { bearer: expectedToken !== '' && header === `Bearer ${expectedToken}`,
                 tokenInAddress: expectedToken !== '' && request.url.includes(expectedToken) };
    };

    const server = http.createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        if (url.pathname === `${hubPath}/negotiate`) {
            report({ event: 'probe', method: request.method, status: probeStatus, ...bearerOf(request) });
            response.writeHead(probeStatus, { 'content-type': 'application/json' });
            response.end(probeStatus === 200 ? '{"negotiateVersion":1,"availableTransports":[]}' : '');
            return;
        }
        response.writeHead(404);
        response.end();
    });
    const webSockets = new WebSocketServer({ noServer: true, maxPayload: 4 * 1024 * 1024 });
    server.on('upgrade', (request, socket, head) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        if (url.pathname !== hubPath) {
            socket.destroy();
            return;
        }
        webSockets.handleUpgrade(request, socket, head, (ws) => accept(ws, request));
    });

    const send = (ws, record) => ws.send(JSON.stringify(record) + separator);

    function accept(ws, request) {
        sockets.add(ws);
        current = ws;
        report({ event: 'connection', path: new URL(request.url, 'http://127.0.0.1').pathname, ...bearerOf(request) });
        let handshaken = false;
        let pending = '';
        ws.on('message', (data, isBinary) => {
            if (isBinary) {
                report({ event: 'record', binary: true });
                return;
            }
            pending += data.toString('utf8');
            let end;
            while ((end = pending.indexOf(separator)) !== -1) {
                const text = pending.slice(0, end);
                pending = pending.slice(end + 1);
                let record;
                try {
                    record = JSON.parse(text);
                } catch {
                    report({ event: 'record', malformed: true });
                    continue;
                }
                if (!handshaken) {
                    handshaken = true;
                    report({ event: 'handshake', protocol: record.protocol, version: record.version });
                    if (refusal !== null) {
                        ws.send(JSON.stringify({ error: refusal }) + separator);
                        refusal = null;
                        ws.close();
                    } else {
                        ws.send('{}' + separator);
                    }
                    continue;
                }
                report({ event: 'record', record });
                if (record.type === 1 && record.invocationId !== undefined) answer(ws, record);
            }
        });
        ws.on('close', () => {
            sockets.delete(ws);
            if (current === ws) current = null;
            report({ event: 'socketClosed' });
        });
    }

    function answer(ws, record) {
        const scripted = answers.get(record.target) ?? {};
        if (scripted.none) return;
        const completion = { type: 3, invocationId: record.invocationId };
        if (scripted.error !== undefined) completion.error = scripted.error;
        else if (scripted.result !== undefined) completion.result = scripted.result;
        const reply = () => {
            if (ws.readyState === ws.OPEN) send(ws, completion);
        };
        if (scripted.delay) setTimeout(reply, scripted.delay);
        else reply();
    }

    function control(command) {
        if (command.answer) answers.set(command.answer.method, command.answer);
        if (command.refuseHandshake !== undefined) refusal = command.refuseHandshake;
        if (command.probeStatus !== undefined) probeStatus = command.probeStatus;
        if (!current) return;
        if (command.push) {
            const record = { type: 1, target: command.push.target, arguments: command.push.arguments ?? [] };
            if (command.push.invocationId !== undefined) record.invocationId = command.push.invocationId;
            send(current, record);
        }
        if (command.raw !== undefined) current.send(command.raw);
        if (command.binary) current.send(Buffer.from([1, 2, 3]), { binary: true });
        if (command.oversized) current.send(JSON.stringify({ type: 6, pad: 'x'.repeat(1024 * 1024) }) + separator);
        if (command.close) {
            const record = { type: 7 };
            if (command.close.error !== undefined) record.error = command.close.error;
            if (command.close.allowReconnect) record.allowReconnect = true;
            send(current, record);
        }
        if (command.drop) current.terminate();
    }

    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const port = server.address().port;
    return {
        port,
        control,
        async close() {
            for (const ws of sockets) ws.terminate();
            webSockets.close();
            await new Promise((resolve) => server.close(resolve));
        },
    };
}

// Alone: commands on stdin, events on stdout; the token it expects comes in ZORLAN_HUB_TOKEN.
if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const print = (event) => process.stdout.write(JSON.stringify(event) + '\n');
    const hub = await startHub({ expectedToken: process.env.ZORLAN_HUB_TOKEN ?? '', report: print });
    print({ event: 'listening', port: hub.port });
    const lines = readline.createInterface({ input: process.stdin });
    lines.on('line', (line) => {
        let command;
        try {
            command = JSON.parse(line);
        } catch {
            return;
        }
        if (command.quit) {
            hub.close().then(() => process.exit(0));
            return;
        }
        hub.control(command);
        // Said once the command holds, so a test that goes on to call the hub cannot overtake it.
        print({ event: 'controlled' });
    });
    lines.on('close', () => hub.close().then(() => process.exit(0)));
}
