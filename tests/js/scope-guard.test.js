'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const {APP_HOST, START, FakeStorage, makeWindow} = require('./harness');

const HOST = `https://${APP_HOST}`;
const KEY = 'vebro.scope.bounce';
const T0 = 1_700_000_000_000;

function scopeTarget(...args) {
  const w = makeWindow({panelUrl: undefined});
  w.run();
  return w.win.__vbScopeTarget(...args);
}

test('scopeTarget', () => {
  const cross = `https://games.${APP_HOST}`;
  // [here, referrer, expected ('' = leave alone, S = start address)], start address = START
  const cases = [
    ['/', '', 'S'],
    ['/index.html', '', 'S'],
    ['/index.htm', '', 'S'],
    ['/home', '', 'S'],
    ['/#/anything', '', 'S'],
    ['/index.html?x=1#f', '', 'S'],
    ['/Home', '', ''],
    ['/home/', '', ''],
    ['/?auth=1&next=/app/x', '', ''],
    ['/?redirect=a', '', ''],
    ['/?share', '', ''],
    ['/?vebro_sso=1', '', ''],
    ['/home?signin=', '', ''],
    ['/?login=1', '', ''],
    ['/?x=1&ticket=t', '', ''],
    ['/?tick%65t=1', '', ''],
    ['/?a=ticket', '', 'S'],
    ['/?vbb=1', '', 'S'],
    ['/app/calvory', '', ''],
    ['/app/calvory/settings', '', ''],
    ['/app/calvory?x=1', '', ''],
    ['/app/calvoryx', '', ''],
    ['/app/calvoryx', `${HOST}/`, 'S'],
    ['/api/status', '', ''],
    ['/photos', '', ''],
    ['/photos', `${HOST}/home`, 'S'],
    ['/photos', `${HOST}/index.html?q=1`, 'S'],
    ['/photos', `${HOST}/photos`, ''],
    ['/photos', `${cross}/`, ''],
    ['/photos', 'not a url', ''],
    ['/photos?next=1', `${HOST}/`, ''],
    [`http://${APP_HOST}/`, '', ''],
    [`${HOST}:8443/`, '', ''],
    [`${cross}/`, '', ''],
    ['http://[bad', '', ''],
  ];
  for (const [here, ref, expected] of cases) {
    const full = here.startsWith('/') ? HOST + here : here;
    const want = expected === 'S' ? START : '';
    assert.equal(scopeTarget(START, full, ref), want, `${here} from ${ref || 'nowhere'}`);
  }
});

test('scopeTarget: start addresses that switch the guard off, and serialisation', () => {
  for (const start
           of [`${HOST}/`,
               `${HOST}/app/`,
               `${HOST}/app//x`,
               `${HOST}/app/browser`,
               `${HOST}/app/browser/tab`,
               `${HOST}/application/calvory`,
               'not a url',
               '',
  ]) {
    assert.equal(scopeTarget(start, `${HOST}/`, ''), '', start);
  }
  assert.equal(scopeTarget(`${HOST}/app/browser2`, `${HOST}/`, ''), `${HOST}/app/browser2`);
  assert.equal(
      scopeTarget(`HTTPS://${APP_HOST.toUpperCase()}:443/app/calvory?a=1`, `${HOST}/`, ''),
      `${HOST}/app/calvory?a=1`,
  );
  assert.equal(scopeTarget(undefined, undefined, undefined), '');
  assert.equal(scopeTarget({toString() { throw new Error('x'); }}, `${HOST}/`, ''), '');
});

// One top-level document load of `href`; returns the navigations it made.
function land(href, opts = {}) {
  const w = makeWindow({href, ...opts});
  w.run();
  return w.navigations;
}

test(
    'a landing on the launcher goes back once, replacing the entry, and records the bounce', () => {
      const storage = new FakeStorage();
      assert.deepEqual(land(`${HOST}/`, {storage, clock: {now: T0}}), [
        {kind: 'replace', url: START},
      ]);
      assert.equal(storage.getItem(KEY), `{"n":1,"t":${T0}}`);
      assert.deepEqual(land(`${HOST}/app/calvory`, {storage}), []);
    });

test('four landings within 15 s: three bounces, then the count lapses', () => {
  const storage = new FakeStorage();
  const clock = {now: T0};
  const bounces = [];
  for (let i = 0; i < 4; i++) {
    bounces.push(land(`${HOST}/`, {storage, clock}).length);
    clock.now += 14_999;
  }
  assert.deepEqual(bounces, [1, 1, 1, 0]);
  assert.equal(storage.getItem(KEY), `{"n":3,"t":${T0 + 2 * 14_999}}`);
  clock.now = T0 + 2 * 14_999 + 15_000;
  assert.equal(land(`${HOST}/`, {storage, clock}).length, 1);
  assert.equal(storage.getItem(KEY), `{"n":1,"t":${clock.now}}`);
});

test('stored records that do not count, count, or end the bounces', () => {
  // [stored text, bounces, written n]
  const cases = [
    [`{"n":"2","t":${T0}}`, 1, 1],
    [`{"n":2,"t":"${T0}"}`, 1, 1],
    [`{"n":2,"t":${T0 - 15_000}}`, 1, 1],
    [`{"n":2.9,"t":${T0}}`, 1, 3],
    [`{"n":2,"t":${T0 + 60_000}}`, 1, 3],
    [`{"n":null,"t":${T0}}`, 1, 1],
    ['null', 1, 1],
    ['', 1, 1],
    [`{"n":3,"t":${T0}}`, 0, 3],
  ];
  for (const [stored, bounces, n] of cases) {
    const storage = new FakeStorage(stored === '' ? {} : {[KEY]: stored});
    const nav = land(`${HOST}/`, {storage, clock: {now: T0}});
    assert.equal(nav.length, bounces, stored);
    assert.equal(JSON.parse(storage.getItem(KEY)).n, n, stored);
  }
});

test('without usable session storage the address carries the count', () => {
  const refusing = {
    getItem() { return null; },
    setItem() { throw new Error('QuotaExceededError'); },
  };
  const denied = {
    sessionStorage: {
      get() { throw new Error('SecurityError'); },
    },
  };
  const setups = [
    ['no storage', {storage: null}],
    ['access refused', {storage: null, extra: denied}],
    ['write refused', {storage: refusing}],
    ['corrupt record', {storage: new FakeStorage({[KEY]: '{"n":'})}],
  ];
  for (const [name, opts] of setups) {
    assert.deepEqual(land(`${HOST}/`, opts), [{kind: 'replace', url: `${START}&vbb=1`}], name);
    assert.deepEqual(
        land(`${HOST}/?vbb=1`, opts), [{kind: 'replace', url: `${START}&vbb=2`}], name);
    assert.deepEqual(land(`${HOST}/?vbb=2`, opts), [], name);
    assert.deepEqual(land(`${HOST}/?x=1&vbb=7`, opts), [], name);
    assert.deepEqual(land(`${HOST}/#&vbb=5`, opts), [], name);
    assert.deepEqual(
        land(`${HOST}/?vbb=x#?vbb=1`, opts), [{kind: 'replace', url: `${START}&vbb=2`}], name);
  }
  const corrupt = new FakeStorage({[KEY]: 'not json'});
  land(`${HOST}/`, {storage: corrupt});
  assert.equal(corrupt.getItem(KEY), 'not json');
  // An existing vbb in the start address is replaced where it stands.
  const start = `${HOST}/app/calvory?vbb=9&sv=1`;
  assert.deepEqual(land(`${HOST}/`, {storage: null, panelUrl: start}), [
    {kind: 'replace', url: `${HOST}/app/calvory?vbb=1&sv=1`},
  ]);
});

test('the guard stays off in child frames, without a start address and when run twice', () => {
  const parent = {};
  const cases = [
    ['child frame', {top: parent}],
    ['no start address', {panelUrl: undefined}],
    ['empty start address', {panelUrl: ''}],
    ['start address not text', {panelUrl: 42}],
  ];
  for (const [name, opts] of cases) {
    const w = makeWindow({href: `${HOST}/`, ...opts});
    w.run();
    assert.deepEqual(w.navigations, [], name);
    assert.equal(w.win.__VB_SCOPE_GUARD__, true, name);
    assert.equal(typeof w.win.__vbScopeTarget, 'function', name);
  }
  const w = makeWindow({href: `${HOST}/`, storage: null});
  w.run();
  w.run();
  assert.equal(w.navigations.length, 1);
});

test('a failing document never sees an exception', () => {
  const throwing = (what) => ({
    [what]: {
      get() { throw new Error(what); },
    },
  });
  for (const what of ['top', 'location', 'document', '__VB_PANEL_URL']) {
    const w = makeWindow({href: `${HOST}/`, extra: throwing(what)});
    assert.doesNotThrow(() => w.run(), what);
    assert.equal(typeof w.win.__vbScopeTarget, 'function', what);
  }
  // A referrer that cannot be read counts as none.
  const w = makeWindow({href: `${HOST}/photos`, extra: throwing('document')});
  w.run();
  assert.deepEqual(w.navigations, []);
});
