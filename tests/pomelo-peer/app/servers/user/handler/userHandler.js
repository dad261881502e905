'use strict';
// Player records in memory, with the same rules as the game server: a secret token per record,
// kept only as a hash, and ranking by level, then who reached it first, then id.
const crypto = require('crypto');

module.exports = function (app) {
  return new Handler(app);
};

const records = new Map();
let nextId = 1;
let nextSeq = 1;

function ok(result) {
  return { code: 200, msg: 'ok', result: result };
}
function fail(msg) {
  return { code: 500, msg: msg };
}
function hash(token) {
  return crypto.createHash('sha256').update(token).digest('hex');
}
function isNumberText(v) {
  return typeof v === 'string' && v.length > 0 && v.length <= 32 && /^[0-9.eE+-]+$/.test(v) && isFinite(Number(v)) && Number(v) >= 0;
}
function isInt(v, hi) {
  return Number.isInteger(v) && v >= 0 && v <= hi;
}
function isName(v) {
  return typeof v === 'string' && v.length > 0 && [...v].length <= 32 && !/[\u0000-\u001f\u007f]/.test(v);
}
const FIELDS = {
  braveId: ['brave_id', isName],
  resourceANum: ['resource_a_num', isNumberText],
  resourceBNum: ['resource_b_num', isNumberText],
  damage: ['damage', isNumberText],
  grade: ['grade', (v) => isInt(v, 1e9)],
  histroyLevel: ['histroy_level', (v) => isInt(v, 1e9)],
  histroyLevelTime: ['histroy_level_time', isNumberText],
  imgIndex: ['img_index', (v) => isInt(v, 999)],
};
function view(r) {
  const out = { id: String(r.id) };
  for (const k of Object.keys(FIELDS)) out[FIELDS[k][0]] = r[FIELDS[k][0]];
  return out;
}
function ranked() {
  return [...records.values()].sort((a, b) => b.histroy_level - a.histroy_level || a.seq - b.seq || a.id - b.id);
}
function find(msg) {
  const id = msg && (typeof msg.id === 'string' ? Number(msg.id) : msg.id);
  return Number.isInteger(id) ? records.get(id) : undefined;
}
function update(msg, keys) {
  if (!msg || typeof msg !== 'object') return fail('body must be an object');
  const r = find(msg);
  if (!r || typeof msg.token !== 'string' || hash(msg.token) !== r.token_hash) return fail('bad token');
  let any = false;
  for (const k of keys) {
    if (!(k in msg)) continue;
    if (!FIELDS[k][1](msg[k])) return fail(k + ' is invalid');
  }
  for (const k of keys) {
    if (!(k in msg)) continue;
    const col = FIELDS[k][0];
    if (col === 'histroy_level' && r[col] !== msg[k]) r.seq = nextSeq++;
    r[col] = msg[k];
    any = true;
  }
  return any ? ok({}) : fail('nothing to update');
}

function Handler(app) {
  this.app = app;
}

Handler.prototype.getServerTime = function (msg, session, next) {
  next(null, ok(Date.now()));
};
Handler.prototype.insert = function (msg, session, next) {
  if (!msg || !isName(msg.braveId)) return next(null, fail('braveId is invalid'));
  for (const k of Object.keys(FIELDS)) if (k in msg && !FIELDS[k][1](msg[k])) return next(null, fail(k + ' is invalid'));
  const token = crypto.randomBytes(32).toString('hex');
  const r = { id: nextId++, seq: nextSeq++, token_hash: hash(token), brave_id: msg.braveId,
    resource_a_num: '0', resource_b_num: '0', damage: '0', grade: 0, histroy_level: 0, histroy_level_time: '0', img_index: 0 };
  for (const k of Object.keys(FIELDS)) if (k in msg) r[FIELDS[k][0]] = msg[k];
  records.set(r.id, r);
  next(null, ok({ id: String(r.id), token: token }));
};
Handler.prototype.getOne = function (msg, session, next) {
  const r = find(msg);
  next(null, r ? ok(view(r)) : fail('no such record'));
};
Handler.prototype.getOneCustom = function (msg, session, next) {
  const r = find(msg);
  if (!r) return next(null, fail('no such record'));
  const out = view(r);
  out.rownum = ranked().indexOf(r) + 1;
  next(null, ok(out));
};
Handler.prototype.getTop = function (msg, session, next) {
  const limit = msg && 'limit' in msg ? msg.limit : 10;
  if (!isInt(limit, 100) || limit < 1) return next(null, fail('limit is invalid'));
  next(null, ok(ranked().slice(0, limit).map((r, i) => Object.assign(view(r), { rownum: i + 1 }))));
};
const single = {
  updateResourceANum: 'resourceANum', updateResourceBNum: 'resourceBNum', updateDamage: 'damage',
  updateGrade: 'grade', updateHistroyLevel: 'histroyLevel', updateHistroyLevelTime: 'histroyLevelTime',
  updateImgIndex: 'imgIndex', updateNewBraveId: 'braveId',
};
for (const name of Object.keys(single)) {
  Handler.prototype[name] = function (msg, session, next) {
    next(null, update(msg, [single[name]]));
  };
}
Handler.prototype.updateAll = function (msg, session, next) {
  next(null, update(msg, ['resourceANum', 'resourceBNum', 'damage', 'grade', 'histroyLevel', 'histroyLevelTime']));
};
