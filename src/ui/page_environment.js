// Runs at document start in every frame of every page the shell's window
// shows. It gives the page the shell's internal command bridge, hands links
// that ask for a new window to the system opener, and routes alert and
// confirm to the shell's dialogs. Whether any of those commands is carried
// out is the shell's decision, made per command on its side.
(function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__tamri_invoke")) return;

  // Taken now, so that later changes by the page cannot bend the bridge.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseCtor = Promise;
  const ErrorCtor = Error;

  // The web view's channel to the shell, taken now like the rest. WebKit
  // gives a message handler whose postMessage returns the reply; with
  // chrome.webview the page numbers each message ("<n>:<message>") and the
  // shell posts back {tamri_reply: n, reply: "<reply>"}.
  const transport = (function () {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers.tamri;
    if (handler && typeof handler.postMessage === "function") {
      return function (text) {
        return handler.postMessage(text);
      };
    }
    const webview = window.chrome && window.chrome.webview;
    if (
      !webview ||
      typeof webview.postMessage !== "function" ||
      typeof webview.addEventListener !== "function"
    ) {
      return null;
    }
    const postMessage = webview.postMessage;
    // No prototype, so nothing the page changes later reaches the lookup.
    const waiting = Object.create(null);
    let last = 0;
    webview.addEventListener("message", function (event) {
      const data = event && event.data;
      if (!data || typeof data !== "object" || typeof data.tamri_reply !== "number") return;
      const settle = waiting[data.tamri_reply];
      if (!settle) return;
      delete waiting[data.tamri_reply];
      settle(String(data.reply));
    });
    return function (text) {
      return new PromiseCtor(function (resolve) {
        last += 1;
        const id = last;
        waiting[id] = resolve;
        try {
          postMessage.call(webview, String(id) + ":" + text);
        } catch (e) {
          delete waiting[id];
          throw e;
        }
      });
    };
  })();

  function post(text) {
    if (!transport) {
      return PromiseCtor.reject(new ErrorCtor("the shell's command bridge is not available"));
    }
    try {
      return PromiseCtor.resolve(transport(text));
    } catch (e) {
      return PromiseCtor.reject(e);
    }
  }

  function invoke(cmd, args) {
    let text;
    try {
      text = stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return PromiseCtor.reject(e);
    }
    return post(text).then(function (answer) {
      const reply = typeof answer === "string" ? parse(answer) : answer;
      if (reply && typeof reply === "object" && "error" in reply) {
        throw new ErrorCtor(String(reply.error));
      }
      return reply && typeof reply === "object" ? reply.ok : undefined;
    });
  }

  Object.defineProperty(window, "__tamri_invoke", {
    value: invoke,
    enumerable: false,
    writable: false,
    configurable: false,
  });

  function ignore() {}

  // Links that ask for a new window. The listener sits on window and in the
  // bubble phase, so the page's own handlers run first and can take the click.
  const newWindowProtocols = ["http:", "https:", "mailto:", "tel:"];

  function clickedLink(event) {
    const path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    for (const node of path) {
      if (node instanceof HTMLAnchorElement && node.hasAttribute("href")) return node;
    }
    return null;
  }

  function linkTarget(link) {
    if (link.hasAttribute("target")) return link.getAttribute("target");
    const base = link.ownerDocument.querySelector("base[target]");
    return base ? base.getAttribute("target") : "";
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const link = clickedLink(event);
    if (!link) return;
    const newWindow =
      String(linkTarget(link)).toLowerCase() === "_blank" || event.ctrlKey || event.shiftKey;
    if (!newWindow || newWindowProtocols.indexOf(link.protocol) < 0) return;
    event.preventDefault();
    invoke("opener.open_url", { url: link.href }).catch(ignore);
  });

  window.alert = function alert(message) {
    invoke("dialog.message", { message: message === undefined ? "" : String(message) }).catch(
      ignore
    );
  };

  // Asynchronous: the answer comes back as a promise.
  window.confirm = function confirm(message) {
    return invoke("dialog.ask", { message: message === undefined ? "" : String(message) });
  };
})();
