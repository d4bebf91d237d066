// Runs at document start in every frame of every page the shell's window
// shows. It gives the page the shell's internal command bridge; whether a
// command is carried out is the shell's decision, made per command on its
// side. It changes nothing else in the page: alert, confirm and prompt are
// the web view's own (the shell shows them as its dialogs), and links that
// ask for a new window reach the shell as the web view's new-window requests.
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
})();
