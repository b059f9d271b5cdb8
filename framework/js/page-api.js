// The framework's page API: one global, window.__FW__, with core.invoke and page events.
// The invoke key is filled in when the script is injected and stays inside this closure.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__FW__')) return;

  var key = '__FW_INVOKE_KEY__';
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.fw;
  if (!channel) return;
  // Taken now, before any page script could replace them.
  var post = channel.postMessage.bind(channel);
  var PromiseCtor = Promise;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;

  function bytesToBase64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function invoke(cmd, args) {
    // Built as literals, never by assignment: a setter a page put on Object.prototype
    // would otherwise see the message, key and all.
    var message;
    if (args instanceof ArrayBuffer) args = new Uint8Array(args);
    if (ArrayBuffer.isView(args)) {
      var bytes = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message = { cmd: String(cmd), key: key, raw: bytesToBase64(bytes) };
    } else {
      message = { cmd: String(cmd), key: key, args: args === undefined ? {} : args };
    }
    var sent;
    try {
      sent = post(message);
    } catch (e) {
      return PromiseCtor.reject(String(e && e.message ? e.message : e));
    }
    return sent.then(function (value) {
      // A message the host dropped is answered by WebKit with undefined: it never settles.
      if (value === undefined) return new PromiseCtor(function () {});
      return value;
    }, function (error) {
      // The host's error text arrives wrapped in an Error.
      throw error && typeof error.message === 'string' ? error.message : String(error);
    });
  }

  var handlers = Object.create(null);  // page handler id -> function
  var handlerOfEvent = Object.create(null);  // host event id -> page handler id
  var nextHandler = 1;

  function dispatch(message) {
    var list = message && message.handlers;
    if (!list) return;
    for (var i = 0; i < list.length; i++) {
      var eventId = list[i][0];
      var fn = handlers[list[i][1]];
      if (typeof fn !== 'function') continue;
      try {
        fn({ event: message.event, id: eventId, payload: message.payload });
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    }
  }

  function unlisten(event, eventId) {
    var hid = handlerOfEvent[eventId];
    if (hid !== undefined) {
      delete handlers[hid];
      delete handlerOfEvent[eventId];
    }
    return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }

  function listen(event, handler, options) {
    var hid = nextHandler++;
    handlers[hid] = handler;
    var target = options && options.target !== undefined ? options.target : { kind: 'Any' };
    return invoke('plugin:event|listen', { event: event, target: target, handler: hid }).then(
      function (eventId) {
        handlerOfEvent[eventId] = hid;
        return function () { return unlisten(event, eventId); };
      },
      function (error) {
        delete handlers[hid];
        throw error;
      });
  }

  function once(event, handler, options) {
    var fired = false;
    var off = null;
    return listen(event, function (e) {
      if (fired) return;
      fired = true;
      if (off) off();
      handler(e);
    }, options).then(function (fn) {
      off = fn;
      if (fired) fn();
      return fn;
    });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload });
  }

  function emitTo(target, event, payload) {
    if (typeof target === 'string') target = { kind: 'AnyLabel', label: target };
    return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
  }

  defineProperty(window, '__FW_IPC_EVENT__', { value: dispatch });
  defineProperty(window, '__FW__', {
    value: freeze({
      core: freeze({ invoke: invoke }),
      event: freeze({ listen: listen, once: once, unlisten: unlisten, emit: emit, emitTo: emitTo })
    })
  });
})();
