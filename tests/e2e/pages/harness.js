// Helpers for test pages served by the stand-in platform. A page reports what it saw with
// T.report(name, data); the runner waits for those reports.
(function () {
  "use strict";

  function post(name, data) {
    const body = JSON.stringify({ name: name, data: data === undefined ? null : data });
    return fetch("/__test/report", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: body,
      keepalive: true,
    }).catch(function () {});
  }

  function errorText(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    try {
      return JSON.stringify(e);
    } catch (_) {
      return String(e);
    }
  }

  const T = {
    report: post,

    // Calls a command through the page API; never throws. {ok, value} or {ok: false, error}.
    call: async function (cmd, args) {
      const fw = window.__FW__;
      if (!fw || !fw.core || typeof fw.core.invoke !== "function") {
        return { ok: false, error: "no page api" };
      }
      try {
        const v = await fw.core.invoke(cmd, args || {});
        return { ok: true, value: v === undefined ? null : v };
      } catch (e) {
        return { ok: false, error: errorText(e) };
      }
    },

    // Like call, but gives {settled: false} when no answer came within ms.
    callWithin: function (ms, cmd, args) {
      return Promise.race([
        T.call(cmd, args).then(function (r) {
          r.settled = true;
          return r;
        }),
        T.sleep(ms).then(function () {
          return { settled: false };
        }),
      ]);
    },

    sleep: function (ms) {
      return new Promise(function (resolve) {
        setTimeout(resolve, ms);
      });
    },

    // Resolves once the runner has raised the flag (s.platform.set_flag(name)).
    waitFlag: async function (name, ms) {
      const deadline = Date.now() + (ms || 15000);
      while (Date.now() < deadline) {
        try {
          const r = await fetch("/__test/flag?name=" + encodeURIComponent(name), { cache: "no-store" });
          if ((await r.json()).set) return true;
        } catch (_) {}
        await T.sleep(50);
      }
      throw new Error("flag " + name + " was not raised");
    },

    // Facts about this document that do not depend on its title.
    facts: function () {
      return {
        href: location.href,
        origin: location.origin,
        top: window.top === window,
        panelUrl: window.__VB_PANEL_URL === undefined ? null : window.__VB_PANEL_URL,
        hasBootLang: "__VB_BOOT_LANG" in window,
        bootLang: window.__VB_BOOT_LANG === undefined ? null : window.__VB_BOOT_LANG,
        hasFw: typeof window.__FW__ === "object" && window.__FW__ !== null,
        desktop: window.__VEBRO_DESKTOP__ === undefined ? null : window.__VEBRO_DESKTOP__,
        referrer: document.referrer,
        userAgent: navigator.userAgent,
      };
    },

    // Runs an async step and reports its result under name, or {thrown} when it threw.
    step: async function (name, fn) {
      let data;
      try {
        data = await fn();
      } catch (e) {
        data = { thrown: errorText(e) };
      }
      await post(name, data);
      return data;
    },
  };

  window.addEventListener("error", function (ev) {
    post("page-error", { message: String(ev.message), source: String(ev.filename), line: ev.lineno });
  });
  window.addEventListener("unhandledrejection", function (ev) {
    post("page-error", { message: errorText(ev.reason) });
  });

  Object.defineProperty(window, "T", { value: T, configurable: false, writable: false });
})();
