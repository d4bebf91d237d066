// Runs in the top frame of every page the shell's window shows, after the
// page environment. On our splash page it tells the shell once that the
// page has painted: a window that stays blank (a graphics driver that breaks
// the web view) never gets this far, and the shell then moves to painting
// without the GPU. The shell takes the report from the splash page alone.
(function () {
  "use strict";
  if (window.top !== window) return;
  if (location.protocol !== "tamri:" || location.host !== "desktop.invalid") return;
  if (location.pathname !== "/index.html") return;
  const invoke = window.__tamri_invoke;
  if (typeof invoke !== "function") return;
  const frame = window.requestAnimationFrame.bind(window);
  function report() {
    // A frame's callbacks run before it is painted: the second frame's
    // come only once the first has been.
    frame(function () {
      frame(function () {
        invoke("shell.splash_painted").catch(function () {});
      });
    });
  }
  if (document.readyState === "complete") report();
  else window.addEventListener("load", report, { once: true });
})();
