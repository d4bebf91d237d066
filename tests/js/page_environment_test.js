// The page environment script in a small stand-in of a page: a window with
// the web view's message handler, links, a base element and click events.
// The real web view runs it in the end-to-end suite; this covers its
// decisions case by case.
//   node page_environment_test.js <path of page_environment.js>
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const vm = require("node:vm");

const source = fs.readFileSync(process.argv[2], "utf8");

function refusal(cmd) {
  return JSON.stringify({ error: "command " + cmd + " is not allowed for this page" });
}

// A page whose bridge answers with `answer(message)`. `bridge` is the web
// view's channel: true for WebKit's message handler, "webview" for
// chrome.webview (replies posted back later, matched by number), false for
// none at all.
function page({ answer = (m) => refusal(m.cmd), bridge = true } = {}) {
  const posted = [];
  const listeners = [];
  const document = {
    base: null,
    querySelector(selector) {
      assert.equal(selector, "base[target]");
      return this.base;
    },
  };
  class HTMLAnchorElement {
    constructor(attributes) {
      this.attributes = attributes;
      this.ownerDocument = document;
      const href = attributes.href;
      this.href = href === undefined ? "" : new URL(href, "http://127.0.0.1:47821/app/").href;
      this.protocol = href === undefined ? ":" : new URL(this.href).protocol;
    }
    hasAttribute(name) {
      return name in this.attributes;
    }
    getAttribute(name) {
      return name in this.attributes ? this.attributes[name] : null;
    }
  }
  const originalAlert = () => "original";
  const sandbox = {
    HTMLAnchorElement,
    document,
    alert: originalAlert,
    confirm: originalAlert,
    addEventListener(type, listener, options) {
      listeners.push({ type, listener, options });
    },
  };
  const webview = { listeners: [], envelopes: [] };
  if (bridge === "webview") {
    sandbox.chrome = {
      webview: {
        addEventListener(type, listener) {
          assert.equal(type, "message");
          webview.listeners.push(listener);
        },
        postMessage(text) {
          assert.equal(typeof text, "string");
          if (webview.broken) throw new Error("channel closed");
          webview.envelopes.push(text);
          const [, id, rest] = /^(\d+):(.*)$/s.exec(text);
          const message = JSON.parse(rest);
          posted.push(message);
          // The shell answers after the page's call has returned.
          setImmediate(() => webview.reply({ tamri_reply: Number(id), reply: answer(message) }));
        },
      },
    };
    webview.reply = (data) => {
      for (const l of webview.listeners) l({ data });
    };
  } else if (bridge) {
    sandbox.webkit = {
      messageHandlers: {
        tamri: {
          postMessage(text) {
            assert.equal(typeof text, "string");
            const message = JSON.parse(text);
            posted.push(message);
            return Promise.resolve(answer(message));
          },
        },
      },
    };
  }
  sandbox.window = sandbox;
  const context = vm.createContext(sandbox);
  const run = () => vm.runInContext(source, context);
  run();

  // A click on `target` (inside a link or not), bubbled up to window.
  function click(target, init = {}) {
    let prevented = init.defaultPrevented === true;
    const event = {
      type: "click",
      target,
      button: 0,
      ctrlKey: false,
      shiftKey: false,
      altKey: false,
      metaKey: false,
      ...init,
      get defaultPrevented() {
        return prevented;
      },
      preventDefault() {
        prevented = true;
      },
      composedPath() {
        return target.path || [target];
      },
    };
    for (const l of listeners) if (l.type === "click") l.listener(event);
    return prevented;
  }
  return { window: sandbox, posted, listeners, run, click, document, HTMLAnchorElement, webview };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

// A refused call must never surface as an unhandled rejection in the page.
const unhandled = [];
process.on("unhandledRejection", (reason) => unhandled.push(reason));

test("the bridge is one hidden, fixed function and nothing else", () => {
  const p = page();
  const w = p.window;
  assert.equal(typeof w.__tamri_invoke, "function");
  const d = Object.getOwnPropertyDescriptor(w, "__tamri_invoke");
  assert.equal(d.enumerable, false);
  assert.equal(d.writable, false);
  assert.equal(d.configurable, false);
  assert.deepEqual(
    Object.keys(w).sort(),
    ["HTMLAnchorElement", "addEventListener", "alert", "confirm", "document", "webkit", "window"]
  );
  // Running it again (a second injection) adds nothing.
  p.run();
  assert.equal(p.listeners.length, 1);
  assert.equal(p.listeners[0].options, undefined); // bubble phase
});

test("invoke posts {cmd, args} and settles with ok or error", async () => {
  const p = page({
    answer: (m) =>
      m.cmd === "window.title" ? JSON.stringify({ ok: "Lumeno AI" }) : refusal(m.cmd),
  });
  assert.equal(await p.window.__tamri_invoke("window.title"), "Lumeno AI");
  await assert.rejects(p.window.__tamri_invoke("window.set_title", { title: "x" }), {
    message: "command window.set_title is not allowed for this page",
  });
  assert.deepEqual(p.posted, [
    { cmd: "window.title", args: {} },
    { cmd: "window.set_title", args: { title: "x" } },
  ]);
  const broken = page({ answer: () => "not json" });
  await assert.rejects(broken.window.__tamri_invoke("app.name"));
  const none = page({ bridge: false });
  await assert.rejects(none.window.__tamri_invoke("app.name"), /not available/);
});

test("over chrome.webview, messages are numbered and replies settle their own call", async () => {
  const p = page({
    bridge: "webview",
    answer: (m) =>
      m.cmd === "window.title" ? JSON.stringify({ ok: "Lumeno AI" }) : refusal(m.cmd),
  });
  assert.equal(p.webview.listeners.length, 1);
  const w = p.window;
  assert.deepEqual(Object.keys(w).sort(), [
    "HTMLAnchorElement", "addEventListener", "alert", "chrome", "confirm", "document", "window",
  ]);
  assert.equal(await w.__tamri_invoke("window.title"), "Lumeno AI");
  await assert.rejects(w.__tamri_invoke("window.set_title", { title: "x" }), {
    message: "command window.set_title is not allowed for this page",
  });
  assert.deepEqual(p.webview.envelopes, [
    '1:{"cmd":"window.title","args":{}}',
    '2:{"cmd":"window.set_title","args":{"title":"x"}}',
  ]);

  // Replies out of order, for unknown numbers, twice, or foreign messages.
  const q = page({ bridge: "webview" });
  q.webview.reply = () => {}; // the test answers by hand
  const first = q.window.__tamri_invoke("app.name");
  const second = q.window.__tamri_invoke("app.version");
  const answer = (id, reply) => {
    for (const l of q.webview.listeners) l({ data: { tamri_reply: id, reply } });
  };
  for (const l of q.webview.listeners) {
    l({ data: "2:not ours" });
    l({ data: null });
    l({ data: { tamri_reply: "2", reply: '{"ok":"string id"}' } });
    l({});
  }
  answer(99, '{"ok":"nobody asked"}');
  answer(2, '{"ok":"0.1.0"}');
  answer(2, '{"ok":"again"}');
  answer(1, '{"ok":"Lumeno AI"}');
  assert.equal(await second, "0.1.0");
  assert.equal(await first, "Lumeno AI");

  // A postMessage the page puts in later is not used; a channel that throws
  // rejects the call.
  const r = page({ bridge: "webview", answer: () => '{"ok":1}' });
  r.window.chrome.webview.postMessage = () => assert.fail("the page's postMessage was used");
  assert.equal(await r.window.__tamri_invoke("app.name"), 1);
  r.webview.broken = true;
  await assert.rejects(r.window.__tamri_invoke("app.name"), /channel closed/);
  await settle();
});

test("links that ask for a new window go to the opener and stay put", async () => {
  const cases = [
    // [link attributes, base target, click init, taken over]
    [{ href: "https://example.com/", target: "_blank" }, null, {}, true],
    [{ href: "https://example.com/", target: "_BLANK" }, null, {}, true],
    [{ href: "http://example.com/" }, "_blank", {}, true],
    [{ href: "mailto:a@example.com", target: "_blank" }, null, {}, true],
    [{ href: "tel:+359123", target: "_blank" }, null, {}, true],
    [{ href: "https://example.com/" }, null, { ctrlKey: true }, true],
    [{ href: "https://example.com/" }, null, { shiftKey: true }, true],
    [{ href: "/relative" }, null, { ctrlKey: true }, true], // engine address: http too
    [{ href: "https://example.com/" }, null, {}, false],
    [{ href: "https://example.com/", target: "_self" }, "_blank", {}, false], // own target wins
    [{ href: "https://example.com/", target: "" }, "_blank", {}, false],
    [{ href: "https://example.com/", target: "_blank" }, null, { button: 1 }, false],
    [{ href: "https://example.com/", target: "_blank" }, null, { altKey: true }, false],
    [{ href: "https://example.com/", target: "_blank" }, null, { metaKey: true }, false],
    [{ href: "https://example.com/", target: "_blank" }, null, { defaultPrevented: true }, false],
    [{ href: "ftp://example.com/", target: "_blank" }, null, {}, false],
    [{ href: "javascript:void(0)", target: "_blank" }, null, {}, false],
    [{ target: "_blank" }, null, {}, false], // no href: not a link
  ];
  for (const [attributes, baseTarget, init, takenOver] of cases) {
    const p = page();
    if (baseTarget !== null) p.document.base = { getAttribute: () => baseTarget };
    const link = new p.HTMLAnchorElement(attributes);
    const span = { path: [{}, link, {}] }; // a click on something inside the link
    const prevented = p.click(span, init);
    const what = JSON.stringify([attributes, baseTarget, init]);
    assert.equal(prevented, takenOver || init.defaultPrevented === true, what);
    assert.deepEqual(
      p.posted,
      takenOver ? [{ cmd: "opener.open_url", args: { url: link.href } }] : [],
      what
    );
  }
  // A click outside any link is left alone.
  const p = page();
  assert.equal(p.click({ path: [{}, {}] }, { ctrlKey: true }), false);
  assert.deepEqual(p.posted, []);
  await settle();
});

test("alert and confirm ask the shell; refusals show nothing", async () => {
  const p = page();
  assert.equal(p.window.alert("hello"), undefined);
  assert.equal(p.window.alert(), undefined);
  const answer = p.window.confirm("sure?");
  assert.equal(typeof answer.then, "function");
  await assert.rejects(answer, { message: "command dialog.ask is not allowed for this page" });
  assert.deepEqual(p.posted, [
    { cmd: "dialog.message", args: { message: "hello" } },
    { cmd: "dialog.message", args: { message: "" } },
    { cmd: "dialog.ask", args: { message: "sure?" } },
  ]);
  // Without a bridge at all, alert still returns quietly.
  assert.equal(page({ bridge: false }).window.alert("x"), undefined);
  await settle();
});

test("refused calls made by the page environment itself never go unhandled", async () => {
  await settle();
  assert.deepEqual(unhandled, []);
});
