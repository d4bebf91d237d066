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
// chrome.webview (a receipt and the reply posted back later, matched by
// number; the page's timers are the test's to run), false for none at all.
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
  const webview = { listeners: [], envelopes: [], timers: new Map() };
  if (bridge === "webview") {
    let lastTimer = 0;
    sandbox.setTimeout = (run, ms) => {
      lastTimer += 1;
      webview.timers.set(lastTimer, { run, ms });
      return lastTimer;
    };
    sandbox.clearTimeout = (id) => webview.timers.delete(id);
    // Time passes for the page: every timer due by then runs.
    webview.elapse = (ms) => {
      for (const [id, timer] of [...webview.timers]) {
        if (timer.ms > ms) continue;
        webview.timers.delete(id);
        timer.run();
      }
    };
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
          // A frame within a frame: the web view tells the shell nothing.
          if (webview.unheard) return;
          const [, id, rest] = /^(\d+):(.*)$/s.exec(text);
          const message = JSON.parse(rest);
          posted.push(message);
          // The shell answers after the page's call has returned.
          setImmediate(() => {
            webview.reply({ tamri_received: Number(id) });
            webview.reply({ tamri_reply: Number(id), reply: answer(message) });
          });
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
    "addEventListener", "alert", "chrome", "clearTimeout", "confirm", "prompt", "setTimeout",
    "window",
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

test("over chrome.webview, a call the shell never hears settles refused after 5 s", async () => {
  // A frame within a frame, which this web view reports to no one.
  const p = page({ bridge: "webview" });
  p.webview.unheard = true;
  const w = p.window;
  let settled = false;
  const call = w.__tamri_invoke("app.name").finally(() => (settled = true));
  assert.deepEqual([...p.webview.timers.values()].map((t) => t.ms), [5000]);
  p.webview.elapse(4999);
  await settle();
  assert.equal(settled, false);
  p.webview.elapse(5000);
  await assert.rejects(call, { message: "command app.name is not allowed for this page" });
  // A reply after the deadline belongs to no call any more.
  p.webview.reply({ tamri_reply: 1, reply: '{"ok":"late"}' });
  assert.equal(p.webview.timers.size, 0);

  // Heard: the receipt stops the clock, and the reply may come much later.
  const q = page({ bridge: "webview" });
  q.webview.reply = () => {};
  const heard = q.window.__tamri_invoke("shell.restart_engine");
  const answer = (data) => {
    for (const l of q.webview.listeners) l({ data });
  };
  answer({ tamri_received: 99 }); // another call's receipt
  assert.equal(q.webview.timers.size, 1);
  answer({ tamri_received: 1 });
  assert.equal(q.webview.timers.size, 0);
  q.webview.elapse(60000);
  answer({ tamri_reply: 1, reply: '{"ok":true}' });
  assert.equal(await heard, true);

  // A reply without a receipt settles the call and stops its clock too.
  const r = page({ bridge: "webview" });
  r.webview.reply = () => {};
  const replied = r.window.__tamri_invoke("app.version");
  for (const l of r.webview.listeners) l({ data: { tamri_reply: 1, reply: '{"ok":"0.1.0"}' } });
  assert.equal(await replied, "0.1.0");
  assert.equal(r.webview.timers.size, 0);
  // A channel that throws leaves no clock behind.
  r.webview.broken = true;
  await assert.rejects(r.window.__tamri_invoke("app.name"), /channel closed/);
  assert.equal(r.webview.timers.size, 0);
});

test("refused calls made by the page environment itself never go unhandled", async () => {
  await settle();
  assert.deepEqual(unhandled, []);
});
