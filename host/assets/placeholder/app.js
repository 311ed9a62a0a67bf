// Stand-in for the interface: talks to the engine over whichever transport the page has.
// In the desktop window `window.orvaneNative` is injected before the page runs and events
// arrive as "orvane-event" messages; in a browser the page opens a WebSocket to /bridge on its
// own origin (the server's cookie authenticates it) and replies and events share the socket.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  $("inline").textContent = window.orvaneInline === true ? "run" : "not run";

  function showEvent(text) {
    const li = document.createElement("li");
    li.textContent = text;
    $("events").appendChild(li);
  }

  function showError(message) {
    $("error").hidden = false;
    $("error").textContent = message;
  }

  // Returns invoke(cmd, args) -> Promise<result>; rejects with the reply's error.
  function connect() {
    let nextId = 1;
    const pending = new Map();

    function settle(replyText) {
      const reply = JSON.parse(replyText);
      const p = pending.get(reply.id);
      if (!p) return;
      pending.delete(reply.id);
      if (reply.ok) p.resolve(reply.result);
      else p.reject(new Error(reply.error));
    }

    if (window.orvaneNative && typeof window.orvaneNative.invoke === "function") {
      $("transport").textContent = "desktop window";
      window.addEventListener("orvane-event", (e) => showEvent(String(e.data)));
      return (cmd, args) =>
        new Promise((resolve, reject) => {
          const id = nextId++;
          pending.set(id, { resolve, reject });
          window.orvaneNative
            .invoke(JSON.stringify({ id, cmd, args: args || {} }))
            .then(settle, (err) => {
              pending.delete(id);
              reject(err);
            });
        });
    }

    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    const socket = new WebSocket(scheme + "//" + location.host + "/bridge");
    const opened = new Promise((resolve, reject) => {
      socket.addEventListener("open", () => {
        $("transport").textContent = "WebSocket";
        resolve();
      });
      socket.addEventListener("error", () => reject(new Error("The bridge could not connect")));
    });
    socket.addEventListener("message", (e) => {
      const text = String(e.data);
      if (text.startsWith('{"event"')) showEvent(text);
      else settle(text);
    });
    socket.addEventListener("close", () => {
      $("transport").textContent = "disconnected";
      for (const p of pending.values()) p.reject(new Error("The bridge closed"));
      pending.clear();
    });
    return (cmd, args) =>
      opened.then(
        () =>
          new Promise((resolve, reject) => {
            const id = nextId++;
            pending.set(id, { resolve, reject });
            socket.send(JSON.stringify({ id, cmd, args: args || {} }));
          }),
      );
  }

  function markReady() {
    document.body.dataset.ready = "1";
  }

  const invoke = connect();
  invoke("sql_list_databases")
    .then((result) => {
      $("databases").textContent = JSON.stringify(result, null, 2);
      markReady();
    })
    .catch((err) => showError(err.message));
  invoke("commands")
    .then((list) => {
      if (!list.some((c) => c.name === "deeplink.current")) return;
      return invoke("deeplink.current").then((result) => {
        $("deep-links").textContent = JSON.stringify(result, null, 2);
      });
    })
    .catch((err) => showError(err.message));
})();
