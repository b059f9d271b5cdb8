// Scope guard: other panels of the platform sometimes send the window to the launcher at the
// host's root. Running before any page script, this sends it back to the start address.
(function() {
'use strict';
if (window.__VB_SCOPE_GUARD__) return;

var KEEP_PARAMS = ['auth', 'next', 'redirect', 'share', 'vebro_sso', 'signin', 'login', 'ticket'];
var LAUNCHER_ENTRY = ['', '/', '/index.html', '/index.htm', '/home'];
var BOUNCE_KEY = 'vebro.scope.bounce';
var BOUNCE_WINDOW_MS = 15000;
var MAX_STORED_BOUNCES = 3;
var MAX_QUERY_BOUNCES = 2;
var URLCtor = window.URL;

function parse(text) {
  try {
    return new URLCtor(text);
  } catch (e) {
    return null;
  }
}

// Opaque origins serialise as "null" but are never the same origin as anything.
function sameOrigin(a, b) { return a.origin !== 'null' && a.origin === b.origin; }

function isLauncherEntry(path) { return LAUNCHER_ENTRY.indexOf(path) !== -1; }

function hasKeepParam(url) {
  var found = false;
  url.searchParams.forEach(function(value, name) {
    if (KEEP_PARAMS.indexOf(name) !== -1) found = true;
  });
  return found;
}

// Where to send the window back to, or '' to leave it alone. Reads and writes nothing.
function scopeTarget(startStr, hereStr, refStr) {
  try {
    var start = parse(startStr);
    var here = parse(hereStr);
    if (!start || !here) return '';
    if (!sameOrigin(start, here)) return '';
    var panel = /^\/app\/([^/]+)/.exec(start.pathname);
    if (!panel) return '';
    var own = '/app/' + panel[1];
    // The browser panel may show any address.
    if (own === '/app/browser') return '';
    var path = here.pathname;
    if (path === own || path.indexOf(own + '/') === 0) return '';
    // Sign-in and hand-off pages find their way back to the panel by themselves.
    if (hasKeepParam(here)) return '';
    if (isLauncherEntry(path)) return start.href;
    if (refStr) {
      var ref = parse(refStr);
      if (ref && sameOrigin(start, ref) && isLauncherEntry(ref.pathname)) return start.href;
    }
    return '';
  } catch (e) {
    return '';
  }
}

window.__VB_SCOPE_GUARD__ = true;
window.__vbScopeTarget = scopeTarget;

// Without session storage the address itself carries the count, and fewer bounces are allowed.
function bounceByQuery(here, target) {
  var seen = 0;
  var m = /[?&]vbb=([0-9]+)/.exec(here);
  if (m) seen = Number(m[1]) | 0;
  if (seen >= MAX_QUERY_BOUNCES) return;
  try {
    var url = new URLCtor(target);
    url.searchParams.set('vbb', String(seen + 1));
    window.location.replace(url.href);
  } catch (e) {
    // Leave the page where it is.
  }
}

try {
  if (window.top !== window) return;
  var start = window.__VB_PANEL_URL;
  if (typeof start !== 'string' || start === '') return;
  var here = String(window.location.href);
  var ref = '';
  try {
    ref = String(window.document.referrer || '');
  } catch (e) {
    ref = '';
  }
  var target = scopeTarget(start, here, ref);
  if (!target) return;

  try {
    var storage = window.sessionStorage;
    var now = Date.now();
    var n = 0;
    var stored = storage.getItem(BOUNCE_KEY);
    if (stored) {
      var record = JSON.parse(stored);
      if (record && typeof record === 'object' && typeof record.t === 'number' &&
          now - record.t < BOUNCE_WINDOW_MS && typeof record.n === 'number') {
        n = record.n | 0;
      }
    }
    // A loop between the launcher and the panel ends here; the count lapses after the window.
    if (n >= MAX_STORED_BOUNCES) return;
    storage.setItem(BOUNCE_KEY, JSON.stringify({n: n + 1, t: now}));
  } catch (e) {
    bounceByQuery(here, target);
    return;
  }
  window.location.replace(target);
} catch (e) {
  // The guard must never break a page.
}
})();
