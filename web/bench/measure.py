#!/usr/bin/python3
"""Measures the web page in a headless Chromium (figures to standard output):

- the download: every file of the site, gzipped (-9), as a static host
  would send it;
- the time from navigation to the first full picture (data-state "waiting"
  for the first time), modes 3 and 5;
- key-to-screen latency: a key event on the canvas until the browser has
  painted the frame after the explorer's answer, with velmo waiting, and
  while a full-detail redraw ("P") is under way in mode 5;
- the evaluator's speed in the browser (the generic 2-lane path in
  WebAssembly SIMD) against the native SSE2 path: web/bench/
  evaluator_speed.cpp built natively here and for the browser by make web.

    measure.py BUILD_WEB_DIR [RUNS]
"""

import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test"))
import browser_test  # noqa: E402  (the same server and browser set-up)

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Records when the canvas first says "waiting", from the navigation's start.
FIRST_PICTURE = """
new MutationObserver((changes, observer) => {
  const c = document.getElementById('screen');
  if (c && c.dataset.state === 'waiting') {
    window.firstPictureMs = performance.now();
    observer.disconnect();
  }
}).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-state']});
"""

# One key event on the canvas; resolves with the milliseconds until the
# frame after the explorer waits again has been painted.
KEY_LATENCY = """
const [key, before, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
const c = document.getElementById('screen');
const start = performance.now() + before;
setTimeout(() => {
  const t0 = performance.now();
  c.dispatchEvent(new KeyboardEvent('keydown', {key: key, bubbles: true, cancelable: true}));
  const wait = () => {
    if (c.dataset.state !== 'waiting') { setTimeout(wait, 0); return; }
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
  };
  setTimeout(wait, 0);
}, before);
"""


def spread(values):
    values = sorted(values)
    return "median %.1f (min %.1f, max %.1f, n %d)" % (
        statistics.median(values), values[0], values[-1], len(values))


def download_size(site):
    total_raw = total_gz = 0
    rows = []
    for folder, _, files in os.walk(site):
        for name in sorted(files):
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            packed = len(gzip.compress(data, 9))
            total_raw += len(data)
            total_gz += packed
            rows.append((os.path.relpath(path, site), len(data), packed))
    for name, raw, packed in rows:
        print("  %-22s %8d bytes, gzipped %7d" % (name, raw, packed))
    print("download: %d bytes, gzipped %d bytes (%.1f KiB)" % (
        total_raw, total_gz, total_gz / 1024))


def native_speed():
    e = os.path.join(ROOT, "explorer")
    exe = os.path.join(tempfile.mkdtemp(prefix="velmo-speed-"), "evaluator_speed")
    subprocess.run(["g++", "-std=c++20", "-O2", "-g", "-ffp-contract=off", "-fno-fast-math",
                    "-Wno-psabi", "-I" + e, "-I" + os.path.join(e, "platform"),
                    os.path.join(ROOT, "web", "bench", "evaluator_speed.cpp")] +
                   [os.path.join(e, f) for f in ("point.cpp", "point_math.cpp", "point_batch.cpp",
                                                 "point_batch_generic.cpp",
                                                 "point_batch_x86.cpp")] + ["-o", exe],
                   check=True)
    out = subprocess.run([exe], check=True, capture_output=True, text=True).stdout
    return parse_speed(out.splitlines())


def parse_speed(lines):
    found = {}
    for line in lines:
        at = line.find("speed ")
        if at < 0 or "speed done" in line:
            continue
        parts = line[at:].strip().strip('"').split()
        if len(parts) == 5:
            found[(parts[1], parts[2], int(parts[3]))] = float(parts[4])
    return found


def browser_speed(driver, port):
    driver.get("http://127.0.0.1:%d/bench/evaluator_speed.html" % port)
    end = time.time() + 300
    while time.time() < end:
        # The page writes the program's lines into #output.
        text = driver.execute_script(
            "const o = document.getElementById('output'); return o ? o.textContent : '';")
        if "speed done" in text:
            return parse_speed(text.splitlines())
        time.sleep(0.5)
    raise RuntimeError("the evaluator's speed page did not finish")


def main():
    build_web = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    site = os.path.join(build_web, "site")
    download_size(site)

    server = browser_test.serve(build_web)
    port = server.server_address[1]
    driver = browser_test.browser(tempfile.mkdtemp(prefix="velmo-downloads-"))
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FIRST_PICTURE})
    try:
        for mode in (3, 5):
            times = []
            for _ in range(runs):
                driver.get("http://127.0.0.1:%d/site/index.html?mode=%d" % (port, mode))
                browser_test.wait_for(driver, "waiting")
                times.append(driver.execute_script("return window.firstPictureMs"))
            print("first full picture, mode %d: ms %s" % (mode, spread(times)))

        driver.get("http://127.0.0.1:%d/site/index.html?mode=3" % port)
        browser_test.wait_for(driver, "waiting")
        waiting = [driver.execute_async_script(KEY_LATENCY, "64"[i % 2], 20)
                   for i in range(10 * runs)]
        print("key to screen, velmo waiting (box move): ms %s" % spread(waiting))

        drawing = []
        driver.get("http://127.0.0.1:%d/site/index.html?mode=5" % port)
        browser_test.wait_for(driver, "waiting")
        for i in range(runs):
            driver.execute_script("velmo.keys('P')")
            drawing.append(driver.execute_async_script(KEY_LATENCY, "64"[i % 2], 150))
        print("key to screen, during a full-detail redraw in mode 5: ms %s" % spread(drawing))

        web = browser_speed(driver, port)
    finally:
        driver.quit()
        server.shutdown()

    native = native_speed()
    print("evaluator, 1280x1024 screen, best of 5 (ms): browser generic | native sse2 | "
          "native generic | native avx2 | browser/sse2 time ratio")
    ratios = []
    for (path, view, style), ms in sorted(web.items()):
        if path != "generic":
            continue
        sse2 = native.get(("sse2", view, style))
        ratio = ms / sse2
        ratios.append(ratio)
        print("  %-9s style %d: %8.1f | %8.1f | %8.1f | %8.1f | %.2f" % (
            view, style, ms, sse2, native[("generic", view, style)],
            native.get(("avx2", view, style), float("nan")), ratio))
    print("browser time / native SSE2 time: %s" % spread(ratios))


if __name__ == "__main__":
    main()
