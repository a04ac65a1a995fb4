// The page around the explorer: it starts velmo in the chosen mode with the
// chosen palette, shows its screen on the canvas, turns key events into the
// bytes the explorer reads, and offers `velmo.keys(text)` to scripts.
//
// index.html?mode=N&palette=NAME&view=LINK&at=RE,IM,WIDTH&iterations=N&keys=TEXT
//   mode 1..5 (default 3), palette one of the shipped ones (default
//   "default"); view the view as the address carries it (velmo --view),
//   else at a place as velmo --at takes it; iterations velmo's --iterations
//   (N or auto); keys, if given, count as typed before start-up. The
//   address follows the view after every command.
"use strict";

const velmo = (() => {
  const canvas = document.getElementById("screen");
  const status = document.getElementById("status");
  const modePicker = document.getElementById("mode");
  const palettePicker = document.getElementById("palette");
  const paletteFile = document.getElementById("palette-file");
  const saveButton = document.getElementById("save");
  const copyButton = document.getElementById("copy-link");
  const context = canvas.getContext("2d", { alpha: false });
  const stage = document.getElementById("stage");
  const shrunk = document.getElementById("shrunk");
  const shrunkContext = shrunk.getContext("2d", { alpha: false });
  const keysButton = document.getElementById("show-keys");
  const keyList = document.getElementById("keys");

  const paletteBytes = 768;
  // Palette files of other formats are a few kilobytes; a larger one is
  // refused by its size before it is read, as velmo and huemap refuse it.
  const largestPalette = 1 << 20;
  const noKey = -2147483648;  // a wait for a key that ended without one (web.cpp)
  const shownNameLength = 40;  // of a palette name from the address, in the bar
  let session = null;      // the running explorer; replaced on every start
  let pictures = 0;        // numbers the saved pictures of this page

  function say(text, isError) {
    status.textContent = text;
    status.classList.toggle("error", Boolean(isError));
  }

  // One run of the explorer. A restart abandons the old run: its pending
  // waits never resolve, so it stays suspended and draws nothing more.
  function newSession() {
    return {
      alive: true,
      queue: [],          // bytes typed and not yet read
      keyWaiter: null,    // resolves the explorer's blocking read
      waiters: [],        // velmo.keys() promises not yet settled
      waiting: false,
      ended: false,
      image: null,
    };
  }

  function setState(s, state) {
    if (s === session) canvas.dataset.state = state;
  }

  function settleWaiters(s) {
    const done = s.waiters;
    s.waiters = [];
    for (const resolve of done) resolve();
  }

  function push(s, bytes) {
    if (s.ended) return;
    for (const b of bytes) s.queue.push(b);
    if (s.keyWaiter && s.queue.length > 0) {
      const wake = s.keyWaiter;
      s.keyWaiter = null;
      s.waiting = false;
      wake(s.queue.shift());
    }
  }

  // Yields to the browser and comes back as soon as it has handled what was
  // pending; a message is not held back like a timer is.
  const channel = new MessageChannel();
  const resumes = [];
  channel.port1.onmessage = () => { const r = resumes.shift(); if (r) r(); };
  function yieldOnce() {
    return new Promise((resolve) => { resumes.push(resolve); channel.port2.postMessage(0); });
  }

  // What the backend calls (explorer/platform/web.cpp).
  function hooksFor(s) {
    return {
      open(width, height) {
        if (s !== session) return;
        s.opened = true;
        canvas.width = width;
        canvas.height = height;
        s.image = context.createImageData(width, height);
        fit();
      },
      show(pixels, top, rows) {
        if (s !== session || !s.image) return;
        const width = s.image.width;
        s.image.data.set(pixels, top * width * 4);
        context.putImageData(s.image, 0, 0, 0, top, width, rows);
      },
      // Rows of the picture shrunk by the module's filter (velmo_page_shrink).
      showShrunk(pixels, top, rows) {
        if (s !== session || !shrinking || pixels.length !== 4 * shrunk.width * rows) return;
        const image = new ImageData(new Uint8ClampedArray(pixels), shrunk.width, rows);
        shrunkContext.putImageData(image, 0, top);
      },
      keyCount() { return s.queue.length; },
      takeKey() { return s.queue.shift(); },
      // Resolves with the next key, or after `ms` milliseconds (when not
      // negative) with noKey, so that moving colours go on while it waits.
      waitKey(ms) {
        return new Promise((resolve) => {
          if (!s.alive) return;  // abandoned: never resumes
          if (s.queue.length > 0) { resolve(s.queue.shift()); return; }
          s.keyWaiter = resolve;
          s.waiting = true;
          setState(s, "waiting");
          settleWaiters(s);
          if (ms >= 0) {
            setTimeout(() => {
              if (s.keyWaiter !== resolve) return;
              s.keyWaiter = null;
              resolve(noKey);
            }, ms);
          }
        });
      },
      // The file a new palette was written to, and why it was refused.
      paletteName() { return s.givenName || "/velmo.rgb"; },
      refused(text) { s.refusal = text; },
      yieldToPage() {
        return yieldOnce().then(() => (s.alive ? undefined : new Promise(() => {})));
      },
      drawing() { setState(s, "drawing"); },
      where(text) {
        if (s !== session || s.ended) return;
        s.where = text;
        // The title names the iteration limit when it is not 256.
        const limit = /, (?:escape count at )?(\d+) iterations/.exec(text);
        s.limit = limit ? limit[1] : "256";
        document.title = text;
        // After [ or ] the explorer names the palette itself.
        const named = text.includes(" - palette ");
        say(text + (s.label && !named ? ", palette " + s.label : ""));
      },
      keyList(text) { keyList.textContent = text; },
      // After every command: the address follows the view, in place (no
      // new entry in the browser's history for each key).
      address(code) {
        if (s !== session || s.ended || (code === s.address && s.limit === s.addressLimit)) return;
        s.address = code;
        s.addressLimit = s.limit;
        const query = new URLSearchParams(location.search);
        // The limit the keys left, unless it follows the view.
        if (query.get("iterations") !== "auto") {
          if (s.limit === "256") query.delete("iterations");
          else query.set("iterations", s.limit);
        }
        query.set("mode", String(s.mode));
        if (!query.has("palette")) query.set("palette", palettePicker.value);
        query.set("view", code);
        query.delete("at");
        query.delete("keys");
        history.replaceState(null, "", "?" + query.toString());
      },
      ended() {
        s.ended = true;
        s.queue.length = 0;
        setState(s, "ended");
        if (s === session) say("velmo has ended (q); reload the page or pick a mode to start again");
        settleWaiters(s);
      },
    };
  }

  // --- Showing the screen at the page's size ------------------------------------
  // A stage at least the mode's size shows it at the largest whole factor,
  // each pixel a crisp square; a smaller one shows it shrunk with its
  // proportions kept, through #shrunk, whose pixels the module's filter
  // makes as the window's are: each takes the box's colour when it covers a
  // pixel of the box's outline, else the brightest of the pixels it covers,
  // so that no line of the box is lost.
  let shrinking = false;

  function fit() {
    const w = canvas.width, h = canvas.height;
    if (!w || !h) return;
    const ratio = window.devicePixelRatio || 1;
    // The room is the whole device pixels of the stage, wherever the bar's
    // height puts it, so that the picture's pixels stay crisp.
    const where = stage.getBoundingClientRect();
    const top0 = Math.ceil(where.top * ratio), left0 = Math.ceil(where.left * ratio);
    const room_w = Math.max(0, Math.floor(where.right * ratio) - left0);
    const room_h = Math.max(0, Math.floor(where.bottom * ratio) - top0);
    let dw, dh;
    if (room_w >= w && room_h >= h) {
      const factor = Math.min(Math.floor(room_w / w), Math.floor(room_h / h));
      dw = w * factor;
      dh = h * factor;
    } else if (room_w * h <= room_h * w) {
      dw = Math.max(1, room_w);
      dh = Math.max(1, Math.floor(room_w * h / w));
    } else {
      dh = Math.max(1, room_h);
      dw = Math.max(1, Math.floor(room_h * w / h));
    }
    const left = (left0 + Math.floor((room_w - dw) / 2)) / ratio - where.left;
    const top = (top0 + Math.floor((room_h - dh) / 2)) / ratio - where.top;
    for (const c of [canvas, shrunk]) {
      c.style.width = dw / ratio + "px";
      c.style.height = dh / ratio + "px";
      c.style.left = left + "px";
      c.style.top = top + "px";
    }
    shrinking = dw < w;
    shrunk.hidden = !shrinking;
    if (shrinking && (shrunk.width !== dw || shrunk.height !== dh)) {
      shrunk.width = dw;
      shrunk.height = dh;
    }
    if (session && session.module && typeof session.module._velmo_page_shrink === "function") {
      session.module._velmo_page_shrink(shrinking ? dw : 0, shrinking ? dh : 0);
    }
  }

  window.addEventListener("resize", fit);
  // The bar wraps onto more lines as its text grows, which moves the stage.
  if (typeof ResizeObserver === "function") new ResizeObserver(() => fit()).observe(stage);

  // --- Keys, translated like the window does --------------------------------
  const named = {
    ArrowUp: 0x38, ArrowDown: 0x32, ArrowLeft: 0x34, ArrowRight: 0x36,
    Enter: 13, Escape: 27, Backspace: 8, Tab: 9,
  };

  function bytesOf(text) {
    const bytes = [];
    for (const ch of text) {
      const code = ch.codePointAt(0);
      if (code < 256) bytes.push(code);
    }
    return bytes;
  }

  // --- The key list (F1, or the Keys button), until the next key or click --
  function showKeys() {
    if (keyList.textContent) keyList.hidden = false;
    canvas.focus();
  }

  function hideKeys() { keyList.hidden = true; }

  const modifiers = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock"]);

  function onKey(event) {
    if (event.key === "F1") {
      event.preventDefault();
      if (!event.repeat) showKeys();
      return;
    }
    if (!modifiers.has(event.key)) hideKeys();
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.key === "F12") {
      event.preventDefault();
      if (!event.repeat) save();
      return;
    }
    let byte = named[event.key];
    if (byte === undefined && event.key.length === 1) {
      const code = event.key.charCodeAt(0);
      if (code >= 0x20 && code < 0x7f) byte = code;
    }
    if (byte === undefined) return;
    // The page never scrolls or moves focus on a key meant for velmo.
    event.preventDefault();
    if (session) push(session, [byte]);
  }

  // --- The mouse, as in the window: it types keys into the same queue ------
  // A click moves the box toward the pointer (the moves are worked out when
  // the click's turn comes), every further click of a series types "e",
  // a right click "E", the wheel "+" (away from the user) and "-".
  function pixelAt(event) {
    const rect = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - rect.left) * canvas.width / rect.width);
    const y = Math.floor((event.clientY - rect.top) * canvas.height / rect.height);
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return null;
    return [x, y];
  }

  function onClick(event) {
    hideKeys();
    canvas.focus();
    if (!session || event.button !== 0) return;
    // The module turns the click into keys by the window's rule (the n-th
    // click of a series); screens are at most 1280x1024.
    const at = pixelAt(event);
    const nth = Math.min(Math.max(event.detail, 1), 255);
    if (at) push(session, [-1 - (at[0] + 2048 * (at[1] + 1024 * nth))]);
  }

  function onRightClick(event) {
    event.preventDefault();
    hideKeys();
    if (session && pixelAt(event)) push(session, [0x45]);  // "E"
  }

  // A mouse's back and forward buttons go back and forward through velmo's
  // views, not the browser's pages.
  function onBackForward(event) {
    if (event.button !== 3 && event.button !== 4) return;
    event.preventDefault();
    if (event.type === "mouseup" && session) push(session, [event.button === 3 ? 0x75 : 0x55]);
  }

  let wheelRest = 0;
  function onWheel(event) {
    event.preventDefault();
    if (!session) return;
    // A notch is about 100 pixels, or 3 lines.
    const notch = event.deltaMode === 1 ? 3 : event.deltaMode === 2 ? 1 : 100;
    wheelRest += event.deltaY / notch;
    const bytes = [];
    while (wheelRest <= -1) { bytes.push(0x2b); wheelRest += 1; }  // "+"
    while (wheelRest >= 1) { bytes.push(0x2d); wheelRest -= 1; }   // "-"
    if (bytes.length) push(session, bytes);
  }

  // --- Saving -------------------------------------------------------------------
  // The picture of the screen as velmo's own are, written by the module's
  // PNG writer: indexed, in the registers' colours, with the view chunk, so
  // that velmo starts on it and draws posters of it. Null when the explorer
  // has none to give (it never opened its screen).
  function pictureOf(s) {
    if (!s || !s.module || typeof s.module._velmo_page_picture !== "function") return null;
    if (!s.module._velmo_page_picture()) return null;
    return s.module.FS.readFile("/picture.png");
  }

  function save() {
    const png = pictureOf(session);
    if (!png) {
      say("there is no picture to save yet", true);
      return;
    }
    pictures += 1;
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([png], { type: "image/png" }));
    link.download = "velmo-" + pictures + ".png";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // --- Sharing ----------------------------------------------------------------
  // The address opens the view shown; the button copies it.
  async function copyLink() {
    const link = location.href;
    try {
      await navigator.clipboard.writeText(link);
    } catch (error) {
      const field = document.createElement("textarea");
      field.value = link;
      document.body.appendChild(field);
      field.select();
      const copied = document.execCommand("copy");
      field.remove();
      if (!copied) { say("cannot copy the link: " + link, true); canvas.focus(); return; }
    }
    say("link copied: " + link);
    canvas.focus();
  }

  // --- Starting ---------------------------------------------------------------
  function params() {
    const query = new URLSearchParams(location.search);
    const mode = Number.parseInt(query.get("mode") || "3", 10);
    return {
      mode: mode >= 1 && mode <= 5 ? mode : 3,
      palette: query.get("palette") || "default",
      iterations: query.get("iterations"),
      keys: query.get("keys") || "",
      view: query.get("view") || "",
      at: query.get("at"),
    };
  }

  // velmo's arguments before the mode for the place to start on. Every part
  // of at= goes to velmo, which refuses a malformed one in its own words.
  function placeArguments(view, at) {
    if (view) return ["--view", view];
    if (at !== null && at !== undefined) {
      const parts = at.split(",");
      return ["--at", parts[0], parts[1] ?? "", parts.slice(2).join(",")];
    }
    return [];
  }

  let shipped = [];
  const shippedBytes = new Map();

  async function loadShippedList() {
    const response = await fetch("palettes/index.txt");
    if (!response.ok) throw new Error("cannot load the list of palettes");
    shipped = (await response.text()).split("\n").map((l) => l.trim()).filter(Boolean);
    palettePicker.textContent = "";
    for (const name of shipped) palettePicker.add(new Option(name, name));
    if (!shipped.includes("default")) throw new Error('the list of palettes has no "default"');
    // The module's palettes folder, which [ and ] step through.
    for (const name of shipped) shippedBytes.set(name, await fetchPalette(name));
  }

  async function fetchPalette(name) {
    if (!shipped.includes(name)) throw new Error('there is no palette "' + name + '"');
    const response = await fetch("palettes/" + name + ".rgb");
    if (!response.ok) throw new Error('cannot load the palette "' + name + '"');
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes.length !== paletteBytes) throw new Error('the palette "' + name + '" is not 768 bytes');
    return bytes;
  }

  // The page could not start velmo: it says why and stays so.
  function fail(s, why) {
    if (s && s !== session) return;
    if (s) { s.alive = false; s.ended = true; settleWaiters(s); }
    canvas.dataset.state = "failed";
    say("velmo cannot start: " + why, true);
  }

  // Starts a fresh explorer; the previous one, if any, is abandoned. With
  // `picture` (a PNG velmo wrote), it starts on its view and style; with
  // `place` (placeArguments) on that place. A palette loaded from a file
  // (`fileName`) is given as velmo --palette.
  async function run(mode, palette, typedAhead, label, picture, fileName, place) {
    if (session) { session.alive = false; settleWaiters(session); }
    const s = newSession();
    s.label = label;
    s.palette = palette;
    s.fileName = fileName;
    s.mode = mode;
    session = s;
    s.queue.push(...bytesOf(typedAhead));
    modePicker.value = String(mode);
    canvas.dataset.state = "drawing";
    say("velmo " + mode + ", palette " + label);
    // The address's limit is velmo's --iterations. A picture carries the
    // limit it was drawn at, so a restart on one keeps that limit, unless
    // the limit follows the view.
    const iterations = params().iterations;
    const limit = iterations !== null && (!picture || iterations === "auto")
      ? ["--iterations", iterations] : [];
    const args = [...limit, ...(fileName ? ["--palette", fileName] : [])];
    args.push(...(place || []), String(mode));
    if (picture) args.push("/view.png");
    try {
      await createVelmo({
        arguments: args,
        velmoPage: hooksFor(s),
        preRun: [(module) => {
          s.module = module;
          // A palette file is read from a folder of its own, which is
          // velmo's current folder then; velmo.rgb from the root.
          module.FS.mkdir("/given");
          if (fileName) {
            module.FS.writeFile("/given/" + fileName, palette);
            module.FS.chdir("/given");
          } else {
            module.FS.writeFile("/velmo.rgb", palette);
          }
          module.FS.mkdir("/palettes");
          for (const [name, bytes] of shippedBytes) {
            module.FS.writeFile("/palettes/" + name + ".rgb", bytes);
          }
          if (picture) module.FS.writeFile("/view.png", picture);
        }],
        // Start-up says nothing when it goes well; a line before the screen
        // opens is why it ended.
        print: (text) => { console.log(text); if (!s.opened) fail(s, text); },
        printErr: (text) => { console.warn(text); if (!s.opened) fail(s, text); },
        onAbort: (what) => fail(s, String(what)),
      });
    } catch (error) {
      fail(s, (error && error.message) || String(error));
      return;
    }
    canvas.focus();
  }

  function setQuery(name, value) {
    const query = new URLSearchParams(location.search);
    query.set(name, value);
    query.delete("keys");
    history.replaceState(null, "", "?" + query.toString());
  }

  // A new palette changes the colours of the explorer that runs: its view,
  // style, box and picture stay. An explorer that has ended starts again on
  // its last view.
  // A file's palette (`fileName`) is read by the explorer, in any format
  // it reads; one it refuses changes nothing, and its line is said.
  async function usePalette(bytes, label, fileName) {
    const s = session;
    if (!s) return;
    if (s.module && s.alive && !s.ended && typeof s.module._velmo_page_palette === "function") {
      const path = fileName ? "/given/" + fileName : "/velmo.rgb";
      s.module.FS.writeFile(path, bytes);
      s.givenName = path;
      s.refusal = "";
      if (!s.module._velmo_page_palette()) {
        say(s.refusal.replace(/^\/given\//, ""), true);
        canvas.focus();
        return;
      }
      s.palette = bytes;
      s.label = label;
      s.fileName = fileName;
      if (s.where) say(s.where + ", palette " + label);
    } else {
      await run(Number(modePicker.value), bytes, "", label, pictureOf(s), fileName);
    }
    canvas.focus();
  }

  async function start() {
    // Every control works from the start, whatever start-up meets.
    canvas.addEventListener("keydown", onKey);
    canvas.addEventListener("click", onClick);
    canvas.addEventListener("contextmenu", onRightClick);
    canvas.addEventListener("wheel", onWheel, { passive: false });
    canvas.addEventListener("mousedown", onBackForward);
    canvas.addEventListener("mouseup", onBackForward);
    saveButton.addEventListener("click", save);
    copyButton.addEventListener("click", copyLink);
    keysButton.addEventListener("click", showKeys);
    document.addEventListener("pointerdown", (event) => {
      if (event.target !== keysButton) hideKeys();
    }, true);
    modePicker.addEventListener("change", async () => {
      setQuery("mode", modePicker.value);
      const s = session;
      if (!s || !s.palette) return;
      await run(Number(modePicker.value), s.palette, "", s.label, pictureOf(s), s.fileName);
    });
    palettePicker.addEventListener("change", async () => {
      setQuery("palette", palettePicker.value);
      try {
        await usePalette(await fetchPalette(palettePicker.value), palettePicker.value);
      } catch (error) {
        say(error.message, true);
      }
    });
    paletteFile.addEventListener("change", async () => {
      const file = paletteFile.files[0];
      paletteFile.value = "";
      if (!file) return;
      // Refused by its size before a byte of it is read.
      if (file.size > largestPalette) {
        say(file.name + " is too large for a palette: it has " + file.size +
            " bytes; palette files are 768 bytes or a few kilobytes of text", true);
        canvas.focus();
        return;
      }
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (error) {
        say("cannot read " + file.name + ": " + error.message, true);
        return;
      }
      if (bytes.length !== file.size) {
        say(file.name + " changed while it was read", true);
        return;
      }
      // velmo reads it by its content (.map, .gpl, .pal, .act, 768 bytes).
      await usePalette(bytes, file.name, file.name.replace(/[\/\0]/g, "_") || "palette");
    });

    const p = params();
    try {
      await loadShippedList();
    } catch (error) {
      fail(null, error.message);
      return;
    }
    let name = p.palette, label = p.palette;
    if (!shipped.includes(name)) {
      const shown = name.length > shownNameLength ? name.slice(0, shownNameLength) + "..." : name;
      name = "default";
      label = 'default (there is no palette "' + shown + '")';
    }
    palettePicker.value = name;
    let bytes;
    try {
      bytes = await fetchPalette(name);
    } catch (error) {
      fail(null, error.message);
      return;
    }
    if (typeof createVelmo !== "function") {
      fail(null, "the explorer's module (velmo.js) did not load");
      return;
    }
    await run(p.mode, bytes, p.keys, label, null, null, placeArguments(p.view, p.at));
  }

  // Queues the bytes of `text` as if typed; resolves once every byte was
  // read and the explorer waits for the next key (or has ended).
  function keys(text) {
    const s = session;
    if (!s) return Promise.reject(new Error("velmo has not started"));
    return new Promise((resolve) => {
      if (s.ended) { resolve(); return; }
      s.waiters.push(resolve);
      push(s, bytesOf(String(text)));
      // Nothing to type: the explorer already waits.
      if (s.keyWaiter && s.queue.length === 0) settleWaiters(s);
    });
  }

  return { start, keys, get state() { return canvas.dataset.state; } };
})();
