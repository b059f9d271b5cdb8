'use strict';
// Runs the page script exactly as built in a vm context whose global stands in for a browser
// window: listeners, posted messages, location, session storage and the page API are fakes.
const fs = require('node:fs');
const vm = require('node:vm');

const SCRIPT_PATH = process.env.CALVORY_PAGE_SCRIPT;
const DOMAIN = process.env.CALVORY_PLATFORM_DOMAIN;
const APP_HOST = process.env.CALVORY_APP_HOST;
if (!SCRIPT_PATH || !DOMAIN || !APP_HOST) {
  throw new Error(
      'run through ctest: CALVORY_PAGE_SCRIPT, CALVORY_PLATFORM_DOMAIN and ' +
      'CALVORY_APP_HOST must be set');
}
if (!fs.existsSync(SCRIPT_PATH)) {
  throw new Error(`${SCRIPT_PATH} is missing: build the target page_scripts first`);
}
const SCRIPT = fs.readFileSync(SCRIPT_PATH, 'utf8');
const compiled = new vm.Script(SCRIPT, {filename: 'desktop_bridge_script.js'});

const START = `https://${APP_HOST}/app/calvory?standalone=1&sv=1.0.0.2`;

class FakeStorage {
  constructor(entries = {}) { this.map = new Map(Object.entries(entries)); }
  getItem(key) { return this.map.has(key) ? this.map.get(key) : null; }
  setItem(key, value) { this.map.set(key, String(value)); }
}

// A page API whose tts_available answer the test settles by hand (or at once with `answer`).
function fakeFramework({answer} = {}) {
  const calls = [];
  let settle = null;
  const fw = {
    core: {
      invoke(cmd, args) {
        // Cloned into this realm, as the transport would, so deepEqual sees plain objects.
        calls.push({cmd, args: structuredClone(args)});
        if (cmd !== 'tts_available') return Promise.resolve(null);
        if (answer !== undefined) return Promise.resolve(answer);
        return new Promise((resolve, reject) => {
          settle = {resolve, reject};
        });
      },
    },
  };
  return {
    fw,
    calls,
    names: () => calls.map((c) => c.cmd),
    resolve: (v) => settle.resolve(v),
    reject: (e) => settle.reject(e),
  };
}

// Options: href, panelUrl (undefined leaves the global unset), storage (null: no property),
// referrer, fw, clock ({ now }), top ('self' or another object).
function makeWindow(opts = {}) {
  const href = opts.href ?? START;
  const listeners = [];
  const posted = [];
  const navigations = [];
  const clock = opts.clock ?? {now: 1_700_000_000_000};
  const win = {
    URL,
    Date: {now: () => clock.now},
    addEventListener(type, fn, options) { listeners.push({type, fn, options}); },
    postMessage(
        msg, targetOrigin) { posted.push({to: 'self', msg: structuredClone(msg), targetOrigin}); },
    location: {
      get href() { return href; },
      set href(v) { navigations.push({kind: 'assign', url: v}); },
      origin: opts.origin ?? new URL(href).origin,
      replace(url) { navigations.push({kind: 'replace', url}); },
      assign(url) { navigations.push({kind: 'assign', url}); },
    },
    document: {referrer: opts.referrer ?? ''},
  };
  if (opts.storage !== null) win.sessionStorage = opts.storage ?? new FakeStorage();
  if (opts.fw) win.__FW__ = opts.fw;
  if ('panelUrl' in opts) {
    if (opts.panelUrl !== undefined) win.__VB_PANEL_URL = opts.panelUrl;
  } else {
    win.__VB_PANEL_URL = START;
  }
  win.window = win;
  win.top = opts.top ?? win;
  // Accessors that stand in for a document that refuses access; applied last.
  for (const [name, desc] of Object.entries(opts.extra ?? {})) {
    Object.defineProperty(win, name, {configurable: true, ...desc});
  }
  vm.createContext(win);
  return {
    win,
    listeners,
    posted,
    navigations,
    clock,
    run() { compiled.runInContext(win); },
    // Delivers one window message to every listener the script added.
    message(data, origin, source) {
      const event = {type: 'message', data, origin, source: source === undefined ? null : source};
      for (const l of listeners)
        if (l.type === 'message') l.fn(event);
    },
  };
}

// Lets every pending promise reaction run.
const flush = () => new Promise((resolve) => setImmediate(resolve));

module.exports = {
  SCRIPT,
  DOMAIN,
  APP_HOST,
  START,
  FakeStorage,
  fakeFramework,
  makeWindow,
  flush
};
