// The page without a network: a service worker (service_worker.js, made by
// the build) keeps the page's files. Registered once the page has loaded, so
// that keeping them never delays the program's start.
"use strict";

if ("serviceWorker" in navigator) {
  window.addEventListener("load", () => {
    navigator.serviceWorker.register("service_worker.js").catch((error) => {
      console.warn(`The page cannot be kept for use without a network: ${error.message}`);
    });
  });
}
