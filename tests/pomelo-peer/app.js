// A stock Pomelo app with the game's routes, started by the tests and the benchmark so our client
// meets a server we did not write. Everything listens on 127.0.0.1 on ports picked at start.
'use strict';
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

// pomelo 2.2.7's TCP socket passes {binary: true} as the encoding of net.Socket.write, which
// Node 20 refuses; an object there never meant an encoding, so drop it.
const originalWrite = net.Socket.prototype.write;
net.Socket.prototype.write = function (data, encoding, cb) {
  if (encoding && typeof encoding === 'object') encoding = undefined;
  return originalWrite.call(this, data, encoding, cb);
};

const pomelo = require('pomelo');

// Pomelo binds its ports itself, a moment after we pick them. A port the system handed out for
// port 0 is in the range it hands out to every other socket too (our own tests' servers, client
// sockets), so one of those can take it first; a port drawn below that range, free when we look,
// is far less likely to be taken in between.
const picked = new Set();
function tryPort(port) {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.on('error', () => resolve(false));
    s.listen(port, '127.0.0.1', () => s.close(() => resolve(true)));
  });
}
async function freePort() {
  for (let i = 0; i < 200; i++) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    if (picked.has(port)) continue;
    if (await tryPort(port)) {
      picked.add(port);
      return port;
    }
  }
  throw new Error('no free port below the ephemeral range');
}

function startApp(base) {
  const app = pomelo.createApp({ base: base });
  app.set('name', 'quillast-peer');
  app.configure('development', 'connector', function () {
    app.set('connectorConfig', {
      connector: pomelo.connectors.hybridconnector,
      heartbeat: Number(process.env.QUILLAST_PEER_HEARTBEAT || 3),
      useDict: true,
      useProtobuf: false,
    });
  });
  app.start();
  process.on('uncaughtException', function (err) {
    console.error('peer error: ' + (err && err.stack ? err.stack : err));
  });
}

async function main() {
  const isChild = process.argv.some((a) => a.startsWith('id='));
  if (isChild) {
    startApp(process.env.QUILLAST_PEER_BASE);
    return;
  }
  // The master: lay out a run directory with fresh ports, then start.
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'quillast-peer-'));
  fs.mkdirSync(path.join(base, 'config'));
  fs.symlinkSync(path.join(__dirname, 'app'), path.join(base, 'app'));
  const [masterPort, connectorPort, clientPort, userPort] = [await freePort(), await freePort(), await freePort(), await freePort()];
  fs.writeFileSync(path.join(base, 'config', 'master.json'), JSON.stringify({
    development: { id: 'master-server-1', host: '127.0.0.1', port: masterPort },
  }));
  fs.writeFileSync(path.join(base, 'config', 'servers.json'), JSON.stringify({
    development: {
      connector: [{ id: 'connector-server-1', host: '127.0.0.1', port: connectorPort, clientHost: '127.0.0.1', clientPort: clientPort, frontend: true }],
      user: [{ id: 'user-server-1', host: '127.0.0.1', port: userPort }],
    },
  }));
  fs.writeFileSync(path.join(base, 'config', 'log4js.json'), JSON.stringify({
    appenders: [{ type: 'console' }], levels: { '[all]': 'ERROR' }, replaceConsole: false,
  }));
  process.env.QUILLAST_PEER_BASE = base;
  process.on('exit', () => fs.rmSync(base, { recursive: true, force: true }));
  for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => process.exit(0));
  // Started by a test: when the test's end of the pipe closes (it ended, or died), so do we.
  if (process.env.QUILLAST_PEER_PARENT_PIPE === '1') {
    process.stdin.on('end', () => process.exit(0));
    process.stdin.resume();
  }
  console.log('PEER PORT ' + clientPort);
  startApp(base);
}

main();
