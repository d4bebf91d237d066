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

// A page whose bridge answers with `answer(message)`; `bridge: false` leaves
// the message handler out, as in a web view without it.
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
  if (bridge) {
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
  return { window: sandbox, posted, listeners, run, click, document, HTMLAnchorElement };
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
