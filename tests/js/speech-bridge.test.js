'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const {SCRIPT, DOMAIN, APP_HOST, fakeFramework, makeWindow, flush} = require('./harness');

const PAGE = `https://${APP_HOST}`;
const ping = {
  type: 'vebro.tts.ping'
};
const pong = {
  type: 'vebro.tts.pong'
};

// A window with the script installed and a page API that answers `answer` at once.
function installed(answer = true, opts = {}) {
  const api = fakeFramework({answer});
  const w = makeWindow({fw: api.fw, ...opts});
  w.run();
  return {w, api};
}

test('the built text: domain filled in, parts joined by one blank line, no final newline', () => {
  assert.ok(SCRIPT.includes(`'${DOMAIN}'`));
  assert.ok(!/@[A-Z_]+@/.test(SCRIPT));
  assert.ok(!SCRIPT.endsWith('\n'));
  assert.equal(SCRIPT.split('})();\n\n').length, 2);
});

test('installation sets only the documented globals, one listener and calls nothing', () => {
  const api = fakeFramework({answer: true});
  const w = makeWindow({fw: api.fw});
  const before = new Set(Object.keys(w.win));
  w.run();
  const added = Object.keys(w.win).filter((k) => !before.has(k)).sort();
  assert.deepEqual(added, [
    '__VB_SCOPE_GUARD__',
    '__VEBRO_DESKTOP_BRIDGE_INSTALLED__',
    '__VEBRO_DESKTOP__',
    '__vbScopeTarget',
  ]);
  assert.equal(w.win.__VEBRO_DESKTOP_BRIDGE_INSTALLED__, true);
  assert.equal(w.win.__VEBRO_DESKTOP__, true);
  assert.equal(w.listeners.length, 1);
  assert.equal(w.listeners[0].type, 'message');
  assert.equal(w.listeners[0].options, undefined);
  assert.deepEqual(api.calls, []);
});

test('running twice in one document installs once and probes once', async () => {
  const {w, api} = installed(true);
  w.run();
  assert.equal(w.listeners.length, 1);
  w.message(ping, PAGE);
  await flush();
  w.message(ping, PAGE);
  await flush();
  assert.deepEqual(api.names(), ['tts_available']);
  assert.equal(w.posted.length, 2);
});

test('messages that are not of the protocol are ignored', async () => {
  const cases = [
    ['a text', 'vebro.tts.ping'],
    ['null', null],
    ['no type', {}],
    ['numeric type', {type: 7}],
    ['other protocol', {type: 'vebro.other.ping'}],
    ['prefix without dot', {type: 'vebro.ttsping'}],
    ['unknown tts type', {type: 'vebro.tts.pause'}],
    ['a pong', {type: 'vebro.tts.pong'}],
  ];
  for (const [name, data] of cases) {
    const {w, api} = installed(true);
    w.message(data, PAGE);
    await flush();
    assert.deepEqual(api.calls, [], name);
    assert.deepEqual(w.posted, [], name);
  }
});

test('origin test', async () => {
  // [message origin, trusted, page origin]
  const cases = [
    ['http://example.test:8080', true, 'http://example.test:8080'],
    [`https://${DOMAIN}`, true],
    [`https://${APP_HOST}`, true],
    [`http://a.b.${DOMAIN}:8443`, true],
    [`https://GAMES.${DOMAIN.toUpperCase()}`, true],
    ['http://localhost:3000', true],
    ['ftp://localhost', true],
    ['https://127.0.0.1:9', true],
    ['null', true, 'null'],
    [`https://evil${DOMAIN}`, false],
    [`https://${DOMAIN}.example.com`, false],
    [`https://www.${DOMAIN}.example.com`, false],
    ['http://[::1]:3000', false],
    ['https://127.0.0.2', false],
    ['null', false],
    ['', false],
    ['not a url', false],
  ];
  for (const [origin, trusted, pageOrigin] of cases) {
    const {w, api} = installed(true, pageOrigin ? {origin: pageOrigin} : {});
    w.message(ping, origin);
    await flush();
    assert.deepEqual(api.names(), trusted ? ['tts_available'] : [], origin);
    assert.equal(w.posted.length, trusted ? 1 : 0, origin);
  }
});

test('pong goes to the sender with its origin as target', async () => {
  const framePosts = [];
  const frame = {
    postMessage: (msg, targetOrigin) => framePosts.push({msg: structuredClone(msg), targetOrigin}),
  };
  const child = `https://games.${DOMAIN}`;
  const {w} = installed(true);
  w.message(ping, child, frame);
  await flush();
  assert.deepEqual(framePosts, [{msg: pong, targetOrigin: child}]);
  assert.deepEqual(w.posted, []);

  // No source: the window itself.
  w.message(ping, PAGE, null);
  await flush();
  assert.deepEqual(w.posted, [{to: 'self', msg: pong, targetOrigin: PAGE}]);

  // An opaque page origin: target "*".
  const opaque = installed(true, {origin: 'null'}).w;
  opaque.message(ping, 'null');
  await flush();
  assert.equal(opaque.posted[0].targetOrigin, '*');
});

test('a failing post is swallowed', async () => {
  const rejections = [];
  const onRejection = (e) => rejections.push(e);
  process.on('unhandledRejection', onRejection);
  try {
    const {w} = installed(true);
    const gone = {
      postMessage() { throw new Error('detached'); },
    };
    w.message(ping, PAGE, gone);
    await flush();
    await flush();
  } finally {
    process.off('unhandledRejection', onRejection);
  }
  assert.deepEqual(rejections, []);
});

test('ping then speak in the same tick: speak dropped, pong after the answer', async () => {
  const api = fakeFramework();
  const w = makeWindow({fw: api.fw});
  w.run();
  w.message(ping, PAGE);
  w.message({type: 'vebro.tts.speak', text: 'salam'}, PAGE);
  await flush();
  assert.deepEqual(api.names(), ['tts_available']);
  assert.deepEqual(w.posted, []);

  api.resolve(true);
  await flush();
  assert.deepEqual(w.posted, [{to: 'self', msg: pong, targetOrigin: PAGE}]);
  assert.deepEqual(api.names(), ['tts_available']);

  w.message({type: 'vebro.tts.speak', text: 'salam'}, PAGE);
  await flush();
  assert.deepEqual(api.calls.at(-1), {
    cmd: 'tts_speak',
    args: {text: 'salam', lang: 'fa-IR', rate: 1},
  });
});

test('stop calls tts_stop only once speech is known to be available', async () => {
  const api = fakeFramework();
  const w = makeWindow({fw: api.fw});
  w.run();
  w.message({type: 'vebro.tts.stop'}, PAGE);
  await flush();
  assert.deepEqual(api.calls, [], 'before any probe: nothing, and no probe');

  w.message(ping, PAGE);
  w.message({type: 'vebro.tts.stop'}, PAGE);
  await flush();
  assert.deepEqual(api.names(), ['tts_available'], 'probe pending');

  api.resolve(true);
  await flush();
  w.message({type: 'vebro.tts.stop'}, PAGE);
  assert.deepEqual(api.calls.at(-1), {cmd: 'tts_stop', args: {}});
});

test('speech unavailable: ping never answered, nothing spoken, no second probe', async () => {
  const throwing = {
    core: {
      invoke() { throw new Error('boom'); },
    },
  };
  const cases = [
    ['no page API', () => undefined],
    ['no command namespace', () => ({})],
    ['no invoke', () => ({core: {}})],
    ['invoke throws', () => throwing],
    ['invoke gives no promise', () => ({core: {invoke: () => true}})],
    ['answer false', () => fakeFramework({answer: false}).fw],
    ['answer 0', () => fakeFramework({answer: 0}).fw],
    ['rejected', () => ({core: {invoke: () => Promise.reject(new Error('not allowed'))}})],
  ];
  for (const [name, makeFw] of cases) {
    const fw = makeFw();
    let probes = 0;
    if (fw && fw.core && fw.core.invoke) {
      const inner = fw.core.invoke;
      fw.core.invoke = function(cmd, args) {
        if (cmd === 'tts_available')
          probes++;
        else
          assert.fail(`${name}: ${cmd} called`);
        return inner.call(this, cmd, args);
      };
    }
    const w = makeWindow({fw});
    w.run();
    w.message(ping, PAGE);
    await flush();
    w.message(ping, PAGE);
    w.message({type: 'vebro.tts.speak', text: 'salam'}, PAGE);
    w.message({type: 'vebro.tts.stop'}, PAGE);
    await flush();
    assert.deepEqual(w.posted, [], name);
    assert.ok(probes <= 1, name);
  }
});

test('the page API is looked up at each call', async () => {
  const w = makeWindow({});
  w.run();
  const api = fakeFramework({answer: true});
  w.win.__FW__ = api.fw;
  w.message(ping, PAGE);
  await flush();
  assert.deepEqual(api.names(), ['tts_available']);
  const later = fakeFramework({answer: true});
  w.win.__FW__ = later.fw;
  w.message({type: 'vebro.tts.speak', text: 'x'}, PAGE);
  await flush();
  assert.deepEqual(later.names(), ['tts_speak']);
});

test('speak: text, language and rate rules', async () => {
  const long = 'a'.repeat(500);
  const emojiAtCut = 'b'.repeat(399) + '\u{1F600}';
  // [data fields, expected tts_speak arguments or null for no command and no probe]
  const cases = [
    [{text: long}, {text: 'a'.repeat(400), lang: 'fa-IR', rate: 1}],
    [{text: ' '.repeat(400) + 'tail'}, null],
    [{text: '  salam \n'}, {text: 'salam', lang: 'fa-IR', rate: 1}],
    [{text: ' \t\n\u2028\u00a0'}, null],
    [{text: ''}, null],
    [{text: 42}, null],
    [{}, null],
    [{text: emojiAtCut}, {text: 'b'.repeat(399), lang: 'fa-IR', rate: 1}],
    [{text: 'x', lang: ''}, {text: 'x', lang: '', rate: 1}],
    [{text: 'x', lang: 'en-US'}, {text: 'x', lang: 'en-US', rate: 1}],
    [{text: 'x', lang: 5}, {text: 'x', lang: 'fa-IR', rate: 1}],
    [{text: 'x', rate: 2}, {text: 'x', lang: 'fa-IR', rate: 2}],
    [{text: 'x', rate: 0.05}, {text: 'x', lang: 'fa-IR', rate: 0.05}],
    [{text: 'x', rate: 2.01}, {text: 'x', lang: 'fa-IR', rate: 1}],
    [{text: 'x', rate: 0}, {text: 'x', lang: 'fa-IR', rate: 1}],
    [{text: 'x', rate: -1}, {text: 'x', lang: 'fa-IR', rate: 1}],
    [{text: 'x', rate: NaN}, {text: 'x', lang: 'fa-IR', rate: 1}],
    [{text: 'x', rate: '1.5'}, {text: 'x', lang: 'fa-IR', rate: 1}],
  ];
  for (const [fields, expected] of cases) {
    const {w, api} = installed(true);
    w.message({type: 'vebro.tts.speak', ...fields}, PAGE);
    await flush();
    const label = JSON.stringify(fields).slice(0, 60);
    if (expected === null) {
      assert.deepEqual(api.calls, [], label);
    } else {
      assert.deepEqual(
          api.calls, [{cmd: 'tts_available', args: {}}, {cmd: 'tts_speak', args: expected}], label);
    }
  }
});

test('no exception reaches the page', async () => {
  const hostile = {};
  Object.defineProperty(hostile, 'type', {
    get() { throw new Error('getter'); },
  });
  const badFw = {};
  Object.defineProperty(badFw, 'core', {
    get() { throw new Error('getter'); },
  });
  const w = makeWindow({fw: badFw});
  w.run();
  assert.doesNotThrow(() => w.message(hostile, PAGE));
  assert.doesNotThrow(() => w.message(ping, PAGE));
  await flush();
  assert.deepEqual(w.posted, []);
});
