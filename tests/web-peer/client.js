// A stock WebSocket client (ws) speaking Pomelo with the stock codec (pomelo-protocol), the way a
// browser page's Pomelo client does: one package per binary frame, routes compressed with the
// dictionary from the handshake, heartbeats answered. Usage: node client.js ws://HOST:PORT/ws NAME
// Prints one line per answer, "ROUTE JSON", and exits 0 once getTop has come back.
'use strict';
const WebSocket = require('ws');
const Protocol = require('pomelo-protocol');
const { Package, Message } = Protocol;

const [url, name] = process.argv.slice(2);
const ws = new WebSocket(url);
ws.binaryType = 'nodebuffer';
let dict = {};
let nextId = 1;
const pending = new Map();

function send(type, body) {
  ws.send(Package.encode(type, body));
}

function request(route, msg) {
  return new Promise((resolve) => {
    const id = nextId++;
    pending.set(id, resolve);
    const code = dict[route];
    const body = Message.encode(id, Message.TYPE_REQUEST, code !== undefined, code !== undefined ? code : route,
                                Protocol.strencode(JSON.stringify(msg)));
    send(Package.TYPE_DATA, body);
  });
}

async function play() {
  const enter = await request('connector.entryHandler.enter', { username: name });
  console.log('enter ' + JSON.stringify(enter));
  const insert = await request('user.userHandler.insert', {
    braveId: name, resourceANum: '100', resourceBNum: '0', damage: '1.5E+15', grade: 3,
    histroyLevel: 7, histroyLevelTime: '12.5', imgIndex: 18,
  });
  console.log('insert ' + JSON.stringify(insert));
  const top = await request('user.userHandler.getTop', { limit: 10 });
  console.log('getTop ' + JSON.stringify(top));
  ws.close(1000);
}

ws.on('open', () => {
  const hello = { sys: { type: 'js-websocket', version: '0.0.1', rsa: {} }, user: {} };
  send(Package.TYPE_HANDSHAKE, Protocol.strencode(JSON.stringify(hello)));
});

ws.on('message', (data) => {
  const packages = [].concat(Package.decode(data));
  for (const p of packages) {
    if (p.type === Package.TYPE_HANDSHAKE) {
      const reply = JSON.parse(Protocol.strdecode(p.body));
      console.log('handshake ' + JSON.stringify({ code: reply.code, heartbeat: reply.sys && reply.sys.heartbeat }));
      if (reply.code !== 200) process.exit(3);
      dict = (reply.sys && reply.sys.dict) || {};
      send(Package.TYPE_HANDSHAKE_ACK);
      play().catch((e) => {
        console.error(e);
        process.exit(4);
      });
    } else if (p.type === Package.TYPE_HEARTBEAT) {
      send(Package.TYPE_HEARTBEAT);
    } else if (p.type === Package.TYPE_DATA) {
      const m = Message.decode(p.body);
      const done = pending.get(m.id);
      if (done) {
        pending.delete(m.id);
        done(JSON.parse(Protocol.strdecode(m.body)));
      }
    } else if (p.type === Package.TYPE_KICK) {
      console.log('kick ' + Protocol.strdecode(p.body));
    }
  }
});

ws.on('close', (code) => {
  console.log('close ' + code);
  process.exit(0);
});
ws.on('error', (e) => {
  console.error('error ' + e.message);
  process.exit(5);
});
setTimeout(() => {
  console.error('timed out');
  process.exit(6);
}, 15000);
