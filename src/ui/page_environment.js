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
  // shell posts back {tamri_received: n} at once, then {tamri_reply: n,
  // reply: "<reply>"}. A frame the web view does not report to the shell
  // (a frame within a frame) posts into nothing: a call that no receipt
  // answers within kReceiptDeadlineMs settles as the shell would answer a
  // frame, refused, instead of never.
  const kReceiptDeadlineMs = 5000;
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
    const setTimer = window.setTimeout;
    const clearTimer = window.clearTimeout;
    // No prototype, so nothing the page changes later reaches the lookup.
    const waiting = Object.create(null);
    let last = 0;
    function heard(call) {
      if (call.timer === undefined) return;
      clearTimer.call(window, call.timer);
      call.timer = undefined;
    }
    webview.addEventListener("message", function (event) {
      const data = event && event.data;
      if (!data || typeof data !== "object") return;
      if (typeof data.tamri_received === "number") {
        const call = waiting[data.tamri_received];
        if (call) heard(call);
        return;
      }
      if (typeof data.tamri_reply !== "number") return;
      const call = waiting[data.tamri_reply];
      if (!call) return;
      delete waiting[data.tamri_reply];
      heard(call);
      call.settle(String(data.reply));
    });
    return function (text, refusal) {
      return new PromiseCtor(function (resolve) {
        last += 1;
        const id = last;
        const call = { settle: resolve, timer: undefined };
        call.timer = setTimer.call(
          window,
          function () {
            call.timer = undefined;
            delete waiting[id];
            resolve(refusal);
          },
          kReceiptDeadlineMs,
        );
        waiting[id] = call;
        try {
          postMessage.call(webview, String(id) + ":" + text);
        } catch (e) {
          delete waiting[id];
          heard(call);
          throw e;
        }
      });
    };
  })();

  // `refusal`: the reply the shell gives a frame for this call.
  function post(text, refusal) {
    if (!transport) {
      return PromiseCtor.reject(new ErrorCtor("the shell's command bridge is not available"));
    }
    try {
      return PromiseCtor.resolve(transport(text, refusal));
    } catch (e) {
      return PromiseCtor.reject(e);
    }
  }

  function invoke(cmd, args) {
    let text, refusal;
    try {
      const name = String(cmd);
      text = stringify({ cmd: name, args: args === undefined ? {} : args });
      // The bridge's own words for a call it does not take.
      refusal = stringify({ error: "command " + name + " is not allowed for this page" });
    } catch (e) {
      return PromiseCtor.reject(e);
    }
    return post(text, refusal).then(function (answer) {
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
