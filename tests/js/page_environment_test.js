// The page environment script in a small stand-in of a page: a window with
// the web view's message handler and the page's own dialogs and listeners.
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

function originalAlert() {}
function originalConfirm() {
  return true;
}
function originalPrompt() {
  return "";
}

// A page whose bridge answers with `answer(message)`. `bridge` is the web
// view's channel: true for WebKit's message handler, "webview" for
// chrome.webview (replies posted back later, matched by number), false for
// none at all.
function page({ answer = (m) => refusal(m.cmd), bridge = true } = {}) {
  const posted = [];
  const listeners = [];
  const sandbox = {
    alert: originalAlert,
    confirm: originalConfirm,
    prompt: originalPrompt,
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

  return { window: sandbox, posted, listeners, run, webview };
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
  assert.deepEqual(Object.keys(w).sort(), [
    "addEventListener", "alert", "confirm", "prompt", "webkit", "window",
  ]);
  // Running it again (a second injection) adds nothing.
  p.run();
  assert.equal(typeof w.__tamri_invoke, "function");
});

test("the page's dialogs, clicks and links are left to the web view", () => {
  // A replaced confirm answered with a promise, which a page's
  // `if (confirm(...))` takes for yes.
  for (const bridge of [true, "webview"]) {
    const p = page({ bridge });
    assert.equal(p.window.alert, originalAlert);
    assert.equal(p.window.confirm, originalConfirm);
    assert.equal(p.window.prompt, originalPrompt);
    assert.deepEqual(p.listeners, []);
    assert.deepEqual(p.posted, []);
  }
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
    "addEventListener", "alert", "chrome", "confirm", "prompt", "window",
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

test("refused calls made by the page environment itself never go unhandled", async () => {
  await settle();
  assert.deepEqual(unhandled, []);
});
