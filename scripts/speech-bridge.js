// Speech bridge: panel pages post "vebro.tts." messages to their parent; in this shell the
// panel is the top frame, so they land here and are answered through the speech commands.
(function() {
'use strict';
if (window.__VEBRO_DESKTOP_BRIDGE_INSTALLED__) return;
window.__VEBRO_DESKTOP_BRIDGE_INSTALLED__ = true;
window.__VEBRO_DESKTOP__ = true;

var PLATFORM_DOMAIN = '@VEBRO_PLATFORM_DOMAIN@';
var PREFIX = 'vebro.tts.';
var MAX_TEXT = 400;
// Taken before any page script runs, so a page that replaces it cannot blind the origin test.
var URLCtor = window.URL;

var nativeTtsProbed = false;
var nativeTtsAvailable = false;

// The page API is looked up at every call: it may be installed or replaced after us.
function invoke(cmd, args) {
  try {
    var fw = window.__FW__;
    if (!fw) return null;
    var core = fw.core;
    if (!core) return null;
    var call = core.invoke;
    if (!call) return null;
    return call.call(core, cmd, args);
  } catch (e) {
    return null;
  }
}

function isTrustedOrigin(origin) {
  if (origin === window.location.origin) return true;
  var host;
  try {
    host = new URLCtor(origin).hostname;
  } catch (e) {
    return false;
  }
  return (
      host === PLATFORM_DOMAIN || host.endsWith('.' + PLATFORM_DOMAIN) || host === 'localhost' ||
      host === '127.0.0.1');
}

// One probe per document; a message that needs it while it is pending counts as unavailable.
function probeNativeTts() {
  if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
  nativeTtsProbed = true;
  var pending = invoke('tts_available', {});
  var isThenable = false;
  try {
    isThenable = !!pending && typeof pending.then === 'function';
  } catch (e) {
    isThenable = false;
  }
  if (!isThenable) {
    nativeTtsAvailable = false;
    return Promise.resolve(false);
  }
  return Promise.resolve(pending).then(
      function(value) {
        nativeTtsAvailable = !!value;
        return nativeTtsAvailable;
      },
      function() {
        nativeTtsAvailable = false;
        return false;
      });
}

function speakText(raw) {
  if (typeof raw !== 'string') return '';
  var cut = raw.slice(0, MAX_TEXT);
  // Never hand on half of a surrogate pair: it is not text and the host cannot decode it.
  var last = cut.charCodeAt(cut.length - 1);
  if (cut.length === MAX_TEXT && last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut.trim();
}

function handle(event) {
  var data = event.data;
  if (!data || typeof data.type !== 'string' || data.type.indexOf(PREFIX) !== 0) return;
  var origin = event.origin;
  if (!isTrustedOrigin(origin)) return;

  if (data.type === 'vebro.tts.speak') {
    var text = speakText(data.text);
    if (!text) return;
    var lang = typeof data.lang === 'string' ? data.lang : 'fa-IR';
    var rate = typeof data.rate === 'number' && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    probeNativeTts().then(function(ok) {
      if (ok) invoke('tts_speak', {text: text, lang: lang, rate: rate});
    });
  } else if (data.type === 'vebro.tts.stop') {
    if (nativeTtsAvailable) invoke('tts_stop', {});
  } else if (data.type === 'vebro.tts.ping') {
    var source = event.source;
    probeNativeTts().then(function(ok) {
      if (!ok) return;
      try {
        (source || window).postMessage({type: 'vebro.tts.pong'}, origin === 'null' ? '*' : origin);
      } catch (e) {
        // The sender may be gone or refuse the target origin; there is nobody to tell.
      }
    });
  }
}

window.addEventListener('message', function(event) {
  try {
    handle(event);
  } catch (e) {
    // A malformed message must never surface in the page.
  }
});
})();
