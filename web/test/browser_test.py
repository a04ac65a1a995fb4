#!/usr/bin/python3
"""The web page in a real headless Chromium, against the native explorer.

For every case of the table the page runs velmo in a mode, the keys are
typed, and once the explorer waits for the next key the canvas must equal,
pixel for pixel, the native headless snapshot of the same mode and keys
(VELMO_VIDEO=headless, VELMO_KEYS, VELMO_SNAPSHOT). Then real key events,
the page's own controls and the palette upload are checked.

    browser_test.py SITE_DIR NATIVE_VELMO PALETTES_DIR

The site is served on 127.0.0.1 only. Prints one line per check and
'N passed, N failed' at the end; exits 1 when a check failed.
"""

import base64
import functools
import math
import http.server
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.mouse_button import MouseButton
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

# (name, mode, keys typed once start-up has finished, keys typed before it)
CASES = [
    ("start-up, mode 1", 1, "", ""),
    ("start-up, mode 2", 2, "", ""),
    ("start-up, mode 3", 3, "", ""),
    ("start-up, mode 4", 4, "", ""),
    ("start-up, mode 5", 5, "", ""),
    ("logarithm style", 3, "T", ""),
    ("sine style", 3, "TT", ""),
    ("sine style, mode 1", 1, "TT", ""),
    ("zoom in", 3, "++++++66666666622222e", ""),
    ("zoom in, then logarithm and sine", 2, "+++6666666666662222222eTT", ""),
    ("zoom in and out", 3, "66666622222eeEE", ""),
    ("box renderer redraw of the box and the screen", 3, "++++666666222Rf66F", ""),
    ("relief", 3, "3", ""),
    ("relief of a sine picture", 1, "TT3", ""),
    ("keys typed while drawing", 3, "", "++666e2T"),
    # A box move ends these: the picture keeps where each drawing stopped at
    # its first look at the keys, so a key not seen while drawing shows.
    ("keys typed while drawing, then a box move", 3, "", "++666e2T6"),
    ("keys typed during a full-detail redraw, mode 5", 5, "", "P6"),
    ("keys typed during the relief", 1, "", "3 6"),
]

# (name, mode, keys, keys typed before start-up, the page's iterations=)
LIMIT_CASES = [
    ("iteration limit 1000", 1, "", "", "1000"),
    ("I twice and i in a zoom", 3, "++++++66666666622222eIIi", "", None),
    ("I at the top of the range is ignored", 1, "6I", "", "16777216"),
    ("i typed while drawing", 2, "", "+666eiI6", "20"),
    ("automatic limit through zooms", 1, "++++++++++++++++++++66666666666666666622222ee"
     "+++++++++++++++++++e", "", "auto"),
]

PAGE_TIMEOUT = 180  # seconds for one drawing to finish, even in mode 5


# --- PNG reading (8-bit, not interlaced: what the snapshots and the canvas
# give) ----------------------------------------------------------------------

def read_png(data):
    """Returns (width, height, rgb bytes) of an 8-bit PNG, indexed or not."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, palette = 8, b"", None
    width = height = color_type = None
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width = int.from_bytes(body[0:4], "big")
            height = int.from_bytes(body[4:8], "big")
            depth, color_type, interlace = body[8], body[9], body[12]
            assert depth == 8 and interlace == 0, "unexpected PNG layout"
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    channels = {3: 1, 2: 3, 6: 4}[color_type]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    pixels = b"".join(rows)
    if color_type == 3:
        lut = [palette[3 * v:3 * v + 3] for v in range(256)]
        return width, height, b"".join(lut[v] for v in pixels)
    if color_type == 6:
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = pixels[0::4], pixels[1::4], pixels[2::4]
        return width, height, bytes(rgb)
    return width, height, pixels


# --- The native explorer ------------------------------------------------------

def png_texts(data):
    """The tEXt chunks of a PNG as {keyword: text}."""
    pos, texts = 8, {}
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"tEXt":
            keyword, _, text = body.partition(b"\0")
            texts[keyword.decode("latin-1")] = text.decode("latin-1")
    return texts


def native_picture(velmo, palette, mode, keys, typeahead, picture=None):
    """(width, height, rgb) of the headless snapshot after `keys`."""
    return read_png(native_snapshot(velmo, palette, mode, keys, typeahead, picture))


def native_snapshot(velmo, palette, mode, keys, typeahead=False, picture=None, options=(),
                    iterations=None):
    """The bytes of the headless snapshot after `keys`, velmo started on
    `picture` (a PNG's path) if given, with `options` (and --iterations if
    given) before the mode."""
    with tempfile.TemporaryDirectory() as folder:
        shutil.copyfile(palette, os.path.join(folder, "velmo.rgb"))
        with open(os.path.join(folder, "keys"), "wb") as f:
            f.write(keys.encode("latin-1"))
        env = dict(os.environ, VELMO_VIDEO="headless",
                   VELMO_KEYS=os.path.join(folder, "keys"),
                   VELMO_SNAPSHOT=os.path.join(folder, "shot.png"))
        env.pop("VELMO_TYPEAHEAD", None)
        if typeahead:
            env["VELMO_TYPEAHEAD"] = "1"
        limit = ["--iterations", iterations] if iterations else []
        subprocess.run([velmo] + limit + list(options) + [str(mode)] +
                       ([picture] if picture else []),
                       cwd=folder, env=env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, timeout=300)
        with open(os.path.join(folder, "shot.png"), "rb") as f:
            return f.read()


def view_link(view_text):
    """The view of a "velmo view" chunk as the page's address carries it: the
    style's digit, then each corner's eight bytes, most significant first,
    in URL-safe base64 without padding."""
    words = dict(line.split(" ", 1) for line in view_text.splitlines() if line)
    link = words["style"]
    for name in ("top_x", "top_y", "bot_x", "bot_y"):
        value = float.fromhex(words[name].split(" ")[0])
        link += base64.urlsafe_b64encode(struct.pack(">d", value)).decode().rstrip("=")
    return link


# --- The page -----------------------------------------------------------------

def serve(site):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    handler = functools.partial(Handler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    arguments = ["--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1400,1200",
                 "--user-data-dir=" + tempfile.mkdtemp(prefix="velmo-chromium-")]
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")  # Chromium's sandbox refuses root
    for a in arguments:
        options.add_argument(a)
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
    })
    driver = webdriver.Chrome(
        service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
        options=options)
    driver.set_script_timeout(PAGE_TIMEOUT)
    return driver


def state(driver):
    return driver.execute_script("return document.getElementById('screen').dataset.state")


def wait_for(driver, wanted, timeout=PAGE_TIMEOUT):
    end = time.time() + timeout
    while time.time() < end:
        if state(driver) == wanted:
            return
        time.sleep(0.02)
    raise AssertionError("the canvas never reached data-state=%s (it is %s)"
                         % (wanted, state(driver)))


def type_keys(driver, keys):
    """velmo.keys(keys); returns once the explorer waits again."""
    driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "velmo.keys(arguments[0]).then(() => done(true));", keys)


def canvas_picture(driver):
    width, height, data = driver.execute_script("""
        const c = document.getElementById('screen');
        const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const rgb = new Uint8Array(c.width * c.height * 3);
        for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
          rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
        }
        let text = '';
        for (let i = 0; i < rgb.length; i += 0x8000)
          text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
        return [c.width, c.height, btoa(text)];
    """)
    return width, height, base64.b64decode(data)


def same_picture(got, expected, what):
    gw, gh, g = got
    ew, eh, e = expected
    assert (gw, gh) == (ew, eh), "%s: the canvas is %dx%d, the snapshot %dx%d" % (
        what, gw, gh, ew, eh)
    if g == e:
        return
    differ = [i // 3 for i in range(0, len(e), 3) if g[i:i + 3] != e[i:i + 3]]
    first = differ[0]
    raise AssertionError("%s: %d pixels differ, the first at column %d, row %d "
                         "(canvas %s, snapshot %s)" % (
                             what, len(differ), first % ew, first // ew,
                             g[3 * first:3 * first + 3].hex(), e[3 * first:3 * first + 3].hex()))


def open_page(driver, port, mode, palette="default", keys="", iterations=None, wait=True):
    url = "http://127.0.0.1:%d/index.html?mode=%d&palette=%s" % (port, mode, palette)
    if iterations:
        url += "&iterations=" + iterations
    if keys:
        url += "&keys=" + "".join("%%%02X" % ord(k) for k in keys)
    driver.get(url)
    if wait:
        wait_for(driver, "waiting")


# --- The checks -----------------------------------------------------------------

def check_cases(driver, port, velmo, palettes):
    for name, mode, keys, ahead in CASES:
        def run(name=name, mode=mode, keys=keys, ahead=ahead):
            open_page(driver, port, mode, keys=ahead)
            if keys:
                type_keys(driver, keys)
            expected = native_picture(velmo, os.path.join(palettes, "default.rgb"), mode,
                                      ahead + keys, typeahead=bool(ahead))
            same_picture(canvas_picture(driver), expected, name)
        yield "same pixels as native: " + name, run


def check_limit_cases(driver, port, velmo, palettes):
    palette = os.path.join(palettes, "default.rgb")
    for name, mode, keys, ahead, iterations in LIMIT_CASES:
        def run(name=name, mode=mode, keys=keys, ahead=ahead, iterations=iterations):
            open_page(driver, port, mode, keys=ahead, iterations=iterations)
            if keys:
                type_keys(driver, keys)
            shot = native_snapshot(velmo, palette, mode, ahead + keys, typeahead=bool(ahead),
                                   iterations=iterations)
            same_picture(canvas_picture(driver), read_png(shot), name)
            # The bar tells the limit as the title does, and the view the
            # page puts into its pictures is velmo's.
            view = png_texts(shot).get("velmo view")
            page_view = driver.execute_script("return document.title")
            line = [l for l in view.split("\n") if l.startswith("iterations ")]
            if line:
                assert page_view.endswith(", %s iterations" % line[0].split()[1]), page_view
            else:
                assert page_view.endswith(" - escape count"), page_view
        yield "same pixels and limit as native: " + name, run


def check_refused_limit(driver, port):
    open_page(driver, port, 1, iterations="12x", wait=False)
    wait_for(driver, "failed")
    message = driver.find_element(By.ID, "status").text
    assert message == ('velmo cannot start: velmo: --iterations takes a whole number from 16 to '
                       '16777216 or "auto", not "12x"'), message
    assert "error" in driver.find_element(By.ID, "status").get_attribute("class")


def check_limit_through_restart(driver, port, velmo, palettes):
    open_page(driver, port, 1, iterations="1000")
    type_keys(driver, "I")
    # The address carries the limit the key left, and opens on it again.
    assert "iterations=2000" in driver.current_url, driver.current_url
    driver.get(driver.current_url)
    wait_for(driver, "waiting")
    assert driver.title.endswith(" - escape count, 2000 iterations"), driver.title
    driver.execute_script(
        "const m = document.getElementById('mode'); m.value = '2';"
        "m.dispatchEvent(new Event('change'));")
    time.sleep(0.1)
    wait_for(driver, "waiting")
    assert driver.title.endswith(" - escape count, 2000 iterations"), driver.title
    shot = native_snapshot(velmo, os.path.join(palettes, "default.rgb"), 2, "",
                           iterations="2000")
    same_picture(canvas_picture(driver), read_png(shot), "mode picked at the limit 2000")
    # Back at 256 the address names no limit.
    open_page(driver, port, 1, iterations="512")
    type_keys(driver, "i")
    assert "iterations=" not in driver.current_url, driver.current_url


def css_offset(driver, canvas, x, y):
    """The offset from the canvas's centre, in CSS pixels, of the middle of
    screen pixel (x, y)."""
    w, h, cw, ch = driver.execute_script(
        "const c = arguments[0], r = c.getBoundingClientRect();"
        "return [r.width, r.height, c.width, c.height];", canvas)
    return (x + 0.5) * w / cw - w / 2, (y + 0.5) * h / ch - h / 2


def click_at(driver, canvas, x, y):
    ox, oy = css_offset(driver, canvas, x, y)
    ActionChains(driver).move_to_element_with_offset(canvas, ox, oy).click().perform()


def moves_toward(box, x_max, y_max, x, y):
    """The keys a click at (x, y) types, as the window works them out."""
    bx, by, scale = box
    def moves(d):
        return (d + 2) // 5 if d >= 0 else -((-d + 2) // 5)
    keys = ""
    dx, dy = x - (bx + scale // 2), y - (by + scale // 2)
    n = moves(dx)
    while n > 0 and bx + scale + 5 < x_max:
        keys, bx, n = keys + "6", bx + 5, n - 1
    while n < 0 and bx >= 5:
        keys, bx, n = keys + "4", bx - 5, n + 1
    n = moves(dy)
    while n > 0 and by + scale + 5 < y_max:
        keys, by, n = keys + "2", by + 5, n - 1
    while n < 0 and by >= 5:
        keys, by, n = keys + "8", by - 5, n + 1
    return keys, (bx, by, scale)


def check_mouse(driver, port, velmo, palettes):
    """Clicks, the wheel, a double and a right click type the window's keys:
    the picture equals the native one after those keys."""
    open_page(driver, port, 1)
    canvas = driver.find_element(By.ID, "screen")
    x_max, y_max = 639, 399
    typed = ""
    box = (0, 0, 10)
    keys, box = moves_toward(box, x_max, y_max, 300, 200)
    typed += keys
    click_at(driver, canvas, 300, 200)
    ox, oy = css_offset(driver, canvas, 320, 200)
    ActionChains(driver).scroll_from_origin(
        ScrollOrigin.from_element(canvas, int(ox), int(oy)), 0, -200).perform()
    typed += "++"
    box = (box[0], box[1], box[2] + 4)
    keys, box = moves_toward(box, x_max, y_max, 420, 60)
    typed += keys + "e"
    ox, oy = css_offset(driver, canvas, 420, 60)
    ActionChains(driver).move_to_element_with_offset(canvas, ox, oy).double_click().perform()
    type_keys(driver, "")
    wait_for(driver, "waiting")
    ActionChains(driver).move_to_element_with_offset(canvas, 0, 0).context_click().perform()
    typed += "E"
    time.sleep(0.2)
    type_keys(driver, "")
    wait_for(driver, "waiting")
    expected = native_picture(velmo, os.path.join(palettes, "default.rgb"), 1, typed, False)
    same_picture(canvas_picture(driver), expected, "after the mouse typed " + typed)


def check_triple_click(driver, port, velmo, palettes):
    """A triple click types the window's keys: the first click's moves, then
    "e" for each further click of the series."""
    open_page(driver, port, 1)
    canvas = driver.find_element(By.ID, "screen")
    keys, _ = moves_toward((0, 0, 10), 639, 399, 420, 60)
    ox, oy = css_offset(driver, canvas, 420, 60)
    ActionChains(driver).move_to_element_with_offset(canvas, ox, oy).click().click().click() \
        .perform()
    for _ in range(3):  # the moves, then both zooms, have been read
        time.sleep(0.2)
        type_keys(driver, "")
    expected = native_picture(velmo, os.path.join(palettes, "default.rgb"), 1, keys + "ee", False)
    same_picture(canvas_picture(driver), expected, "after a triple click (%s, then ee)" % keys)


def check_real_keys(driver, port, velmo, palettes):
    open_page(driver, port, 1)
    assert driver.execute_script("return document.activeElement.id") == "screen", \
        "the canvas does not have the focus after loading"
    # A page taller than the window: arrows and space must not scroll it.
    driver.execute_script(
        "const tall = document.createElement('div'); tall.style.height = '5000px';"
        "tall.style.flex = 'none'; document.body.appendChild(tall);"
        "const stage = document.getElementById('stage');"
        "stage.style.flex = 'none'; stage.style.height = '90vh';"
        "window.dispatchEvent(new Event('resize'));")
    canvas = driver.find_element(By.ID, "screen")
    driver.execute_script("document.body.focus()")
    # A click takes the focus back; on the box's centre it types no move.
    click_at(driver, canvas, 5, 5)
    ActionChains(driver).send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_DOWN,
                                   Keys.SPACE, "+", "+", Keys.ARROW_LEFT).perform()
    type_keys(driver, "")  # waits until every typed key was read
    wait_for(driver, "waiting")
    time.sleep(0.2)
    type_keys(driver, "")
    scrolled = driver.execute_script("return window.scrollY")
    assert scrolled == 0, "the page scrolled by %s pixels" % scrolled
    expected = native_picture(velmo, os.path.join(palettes, "default.rgb"), 1, "662 ++4",
                              typeahead=False)
    same_picture(canvas_picture(driver), expected, "box moved by real key events")


def check_palette_upload(driver, port, velmo, palettes):
    folder = tempfile.mkdtemp(prefix="velmo-palette-")
    rng = random.Random(17)
    mine = os.path.join(folder, "mine.rgb")
    with open(mine, "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(768)))
    short = os.path.join(folder, "short.rgb")
    with open(short, "wb") as f:
        f.write(bytes(700))
    open_page(driver, port, 2, palette="fire")
    same_picture(canvas_picture(driver),
                 native_picture(velmo, os.path.join(palettes, "fire.rgb"), 2, "", False),
                 "shipped palette from the query")
    driver.find_element(By.ID, "palette-file").send_keys(mine)
    time.sleep(0.1)
    wait_for(driver, "waiting")
    same_picture(canvas_picture(driver), native_picture(velmo, mine, 2, "", False),
                 "the user's palette")
    before = canvas_picture(driver)
    driver.find_element(By.ID, "palette-file").send_keys(short)
    time.sleep(0.5)
    message = driver.find_element(By.ID, "status").text
    assert "768" in message and "short.rgb" in message, "no clear message: %r" % message
    same_picture(canvas_picture(driver), before, "after a file that is not a palette")


def decode_registers(rgb, palette):
    """The register each pixel of `rgb` shows, for a palette whose 256
    colours are told apart on the screen (6 bits a component)."""
    widen = lambda v: (v >> 2 << 2) | (v >> 6)
    which = {bytes(widen(palette[3 * i + c]) for c in range(3)): i for i in range(256)}
    assert len(which) == 256
    return [which.get(rgb[j:j + 3], -1) for j in range(0, len(rgb), 3)]


def check_palette_files_and_cycling(driver, port, velmo, palettes):
    """A .map file loaded through the page is read by the module's own
    palette code; [ and ] change only the colours; c cycles them by the
    clock while velmo waits, and keys work meanwhile."""
    folder = tempfile.mkdtemp(prefix="velmo-map-")
    # 256 colours told apart on the screen, and a 257th line that does not
    # count; comments after the numbers, tabs, CR LF.
    colours = [((i & 63) << 2, (i >> 6) << 6 | 8, 255 - ((i & 63) << 2)) for i in range(256)]
    palette = bytes(v for c in colours for v in c)
    mine = os.path.join(folder, "mine.map")
    with open(mine, "wb") as f:
        f.write(b"".join(b"  %d %d\t%d colour %d\r\n" % (c + (i,)) for i, c in enumerate(colours)))
        f.write(b"1 2 3 not counted\r\n")
    as_rgb = os.path.join(folder, "mine.rgb")
    with open(as_rgb, "wb") as f:
        f.write(palette)
    bad = os.path.join(folder, "bad.map")
    with open(bad, "wb") as f:
        f.write(b"0 0 0\n10 20\n")

    open_page(driver, port, 1)
    driver.find_element(By.ID, "palette-file").send_keys(mine)
    time.sleep(0.1)
    wait_for(driver, "waiting")
    same_picture(canvas_picture(driver), native_picture(velmo, as_rgb, 1, "", False),
                 "a .map file through the page")
    assert "palette mine.map" in driver.find_element(By.ID, "status").text
    start = canvas_picture(driver)

    # A file velmo refuses: its line, and the running picture goes on.
    driver.find_element(By.ID, "palette-file").send_keys(bad)
    time.sleep(0.5)
    message = driver.find_element(By.ID, "status").text
    assert message == "bad.map line 2: only 2 of the 3 numbers red, green and blue", message
    type_keys(driver, "]")
    same_picture(canvas_picture(driver),
                 native_picture(velmo, os.path.join(palettes, "blues.rgb"), 1, "", False),
                 "] to the first installed palette, after a refused file")
    assert "palette blues.rgb" in driver.find_element(By.ID, "status").text
    type_keys(driver, "[")
    same_picture(canvas_picture(driver), start, "[ back to the start palette")

    # Cycling by the clock while velmo waits for a key.
    type_keys(driver, "c>")
    first = canvas_picture(driver)
    time.sleep(0.4)
    second = canvas_picture(driver)
    assert second != first and second != start, "the colours do not move while velmo waits"
    assert painted_picture(driver) != painted_picture(driver), \
        "the painted colours do not move while velmo waits"
    # Keys work while it cycles: a move and a new style are drawn.
    type_keys(driver, "6T")
    type_keys(driver, "c")
    stopped = canvas_picture(driver)
    time.sleep(0.3)
    assert canvas_picture(driver) == stopped, "the colours move after c stopped them"
    same_picture(painted_picture(driver), stopped, "the stopped colours, as painted")
    # The very indices of the native screen, each register turned by one
    # number of steps; 0 stays.
    _, _, native = native_picture(velmo, as_rgb, 1, "6T", False)
    indices = decode_registers(native, palette)
    shown = decode_registers(stopped[2], palette)
    turns = set()
    for i, j in zip(indices, shown):
        if i == 0:
            assert j == 0, "colour 0 cycled"
        else:
            assert j >= 1, "a pixel shows a colour of no register"
            turns.add((i - j) % 255)
    assert len(turns) == 1 and turns != {0}, "not one turn of the registers: %s" % sorted(turns)[:8]


def check_pickers_and_quit(driver, port, velmo, palettes):
    open_page(driver, port, 3)
    driver.execute_script(
        "const m = document.getElementById('mode'); m.value = '1';"
        "m.dispatchEvent(new Event('change'));")
    time.sleep(0.1)
    wait_for(driver, "waiting")
    assert "mode=1" in driver.current_url, driver.current_url
    # Where the view is, as the window's title says it, on the page.
    assert driver.title.startswith("velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8"), \
        driver.title
    assert driver.title in driver.find_element(By.ID, "status").text
    same_picture(canvas_picture(driver),
                 native_picture(velmo, os.path.join(palettes, "default.rgb"), 1, "", False),
                 "mode picked on the page")
    type_keys(driver, "6q6")
    assert state(driver) == "ended", state(driver)
    message = driver.find_element(By.ID, "status").text
    assert "ended" in message, "the page does not say that velmo ended: %r" % message
    same_picture(canvas_picture(driver),
                 native_picture(velmo, os.path.join(palettes, "default.rgb"), 1, "6", False),
                 "the last screen stays after q")


def shrunk_pixels(driver):
    width, height, data = driver.execute_script("""
        const c = document.getElementById('shrunk');
        if (c.hidden) return [0, 0, ''];
        const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let text = '';
        for (let i = 0; i < rgba.length; i += 0x8000)
          text += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
        return [c.width, c.height, btoa(text)];
    """)
    return width, height, base64.b64decode(data)


def check_scaling(driver, port, palettes):
    """(mode, window size, keys): a stage larger than the mode shows it at a
    whole factor; a smaller one shrinks it and keeps all four sides of the box."""
    with open(os.path.join(palettes, "default.rgb"), "rb") as f:
        palette = f.read()
    # After the relief the box is drawn in colour 0, the darkest there is:
    # only the outline rule keeps it.
    cases = [(1, (1400, 1200), "", 2), (5, (900, 700), "6666666666662222222", 0),
             (3, (520, 420), "+++66666666622222", 0), (4, (700, 900), "-+6666662222", 0),
             (3, (600, 500), "3666666222", 0)]
    try:
        for mode, (ww, wh), keys, factor in cases:
            driver.set_window_size(ww, wh)
            open_page(driver, port, mode)
            if keys:
                type_keys(driver, keys)
            time.sleep(0.1)
            type_keys(driver, "")
            shown_w = driver.execute_script(
                "return document.getElementById('screen').getBoundingClientRect().width"
                " * (window.devicePixelRatio || 1)")
            mode_w = driver.execute_script("return document.getElementById('screen').width")
            mode_h = driver.execute_script("return document.getElementById('screen').height")
            if factor:
                assert round(shown_w) == factor * mode_w, (mode, shown_w)
                assert shrunk_pixels(driver)[0] == 0, "shrunk while the picture fits"
                continue
            sw, sh, px = shrunk_pixels(driver)
            color = 0 if "3" in keys else 128
            box_rgb = bytes(((v >> 2) << 2) | ((v >> 2) >> 4)
                            for v in palette[3 * color:3 * color + 3])
            assert 0 < sw < mode_w and abs(sw / sh - mode_w / mode_h) < 0.01, (mode, sw, sh)
            bx, by, scale = 5 * keys.count("6"), 5 * keys.count("2"), 10 + 2 * (
                keys.count("+") - keys.count("-") if keys.count("-") <= keys.count("+") else 0)
            if keys.startswith("-+"):
                scale = 12
            def at(x, y):  # the shrunk pixel that covers screen pixel (x, y)
                dx, dy = x * sw // mode_w, y * sh // mode_h
                while (dx + 1) * mode_w // sw <= x:
                    dx += 1
                while (dy + 1) * mode_h // sh <= y:
                    dy += 1
                i = 4 * (dy * sw + dx)
                return px[i:i + 3]
            for name, points in (
                    ("top", [(bx + i, by) for i in range(scale)]),
                    ("bottom", [(bx + i, by + scale - 1) for i in range(scale)]),
                    ("left", [(bx, by + i) for i in range(scale)]),
                    ("right", [(bx + scale - 1, by + i) for i in range(scale)])):
                lost = [p for p in points if at(*p) != box_rgb]
                assert not lost, "mode %d in %dx%d: the box's %s side is lost at %s" % (
                    mode, ww, wh, name, lost[:3])
    finally:
        driver.set_window_size(1400, 1200)


def check_focus_ring(driver, port):
    """The focused canvas shows no focus ring: after a key (which makes the
    browser show one where the page does not style it away) the page's
    pixels in a band around the picture are the page's background."""
    open_page(driver, port, 1)
    ActionChains(driver).send_keys(Keys.SHIFT).perform()  # types no byte
    left, top, right, bottom, focused = driver.execute_script(
        "const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
        "return [r.left, r.top, r.right, r.bottom,"
        " document.activeElement === c && c.matches(':focus-visible')];")
    assert focused, "the canvas is not focused as after a key"
    assert driver.execute_script("return window.devicePixelRatio") == 1
    width, _, page = read_png(driver.get_screenshot_as_png())
    # Whole page pixels only: the picture's edges may be blended into them.
    x0, y0 = math.floor(left), math.floor(top)
    x1, y1 = math.ceil(right), math.ceil(bottom)
    band = []
    for k in range(1, 5):
        band += [(x, y0 - k) for x in range(x0 - k, x1 + k)]
        band += [(x, y1 - 1 + k) for x in range(x0 - k, x1 + k)]
        band += [(x0 - k, y) for y in range(y0 - k, y1 + k)]
        band += [(x1 - 1 + k, y) for y in range(y0 - k, y1 + k)]
    background = bytes((0x11, 0x11, 0x11))
    painted = [p for p in band if page[3 * (p[1] * width + p[0]):3 * (p[1] * width + p[0]) + 3]
               != background]
    assert not painted, "%d pixels around the focused canvas are painted, the first at %s" % (
        len(painted), painted[0])


def render(velmo, picture, size):
    """The bytes of `velmo --render PICTURE SIZE OUT.png`."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "poster.png")
        subprocess.run([velmo, "--render", picture, size, out], cwd=folder, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=300)
        with open(out, "rb") as f:
            return f.read()


def check_download(driver, port, downloads, velmo, palettes):
    """The pictures F12 and the button save are byte for byte the native
    snapshot of the same screen (indexed, the registers' palette, the view
    chunk), so velmo starts on them and draws posters of them."""
    palette = os.path.join(palettes, "fire.rgb")
    open_page(driver, port, 1, palette="fire")
    keys = "666eT"  # a zoom and a style, so the view is not the default one
    type_keys(driver, keys)
    native = native_snapshot(velmo, palette, 1, keys)
    ActionChains(driver).send_keys(Keys.F12).perform()  # the canvas has the focus
    driver.find_element(By.ID, "save").click()
    folder = tempfile.mkdtemp(prefix="velmo-native-")
    native_path = os.path.join(folder, "native.png")
    with open(native_path, "wb") as f:
        f.write(native)
    poster = render(velmo, native_path, "300x200")
    for name in ("velmo-1.png", "velmo-2.png"):
        path = os.path.join(downloads, name)
        end = time.time() + 30
        while not os.path.exists(path) and time.time() < end:
            time.sleep(0.05)
        assert os.path.exists(path), "no %s was downloaded" % name
        with open(path, "rb") as f:
            data = f.read()
        assert data == native, "%s is not the native snapshot's bytes (%d bytes, not %d)" % (
            name, len(data), len(native))
        assert render(velmo, path, "300x200") == poster, \
            "velmo --render draws another poster of " + name
    shutil.rmtree(folder)


# --- What is painted: the page's own screenshot --------------------------------

def screenshot(driver):
    """(width, rgb) of the page as painted, at one device pixel a CSS pixel."""
    assert driver.execute_script("return window.devicePixelRatio") == 1
    width, _, page = read_png(driver.get_screenshot_as_png())
    return width, page


def painted_picture(driver):
    """(width, height, rgb) of the picture as the page paints it: the canvas's
    place in the page's screenshot, one pixel of each whole-factor block."""
    time.sleep(0.2)  # a frame for the compositor
    page_width, page = screenshot(driver)
    rect = canvas_rect(driver)
    width, height = driver.execute_script(
        "const c = document.getElementById('screen'); return [c.width, c.height];")
    factor = rect[2] // width
    assert factor >= 1 and rect[2:] == (factor * width, factor * height), (rect, width, height)
    region = painted_region(page, page_width, rect)
    rows = []
    for y in range(height):
        row = region[3 * rect[2] * factor * y:3 * rect[2] * (factor * y + 1)]
        rows.append(b"".join(row[3 * factor * x:3 * factor * x + 3] for x in range(width)))
    return width, height, b"".join(rows)


def canvas_rect(driver, element_id="screen", whole=True):
    """(left, top, width, height) of an element in page pixels; a picture's
    must be whole pixels, anything else is taken at the whole pixels inside."""
    left, top, width, height = driver.execute_script(
        "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];", element_id)
    if whole:
        assert all(v == int(v) for v in (left, top, width, height)), (left, top, width, height)
        return int(left), int(top), int(width), int(height)
    x0, y0 = math.ceil(left), math.ceil(top)
    return x0, y0, math.floor(left + width) - x0, math.floor(top + height) - y0


def painted_region(page, page_width, rect):
    left, top, width, height = rect
    rows = []
    for y in range(top, top + height):
        at = 3 * (y * page_width + left)
        rows.append(page[at:at + 3 * width])
    return b"".join(rows)


def scaled(picture, factor):
    width, height, rgb = picture
    rows = []
    for y in range(height):
        row = rgb[3 * width * y:3 * width * (y + 1)]
        wide = b"".join(row[3 * x:3 * x + 3] * factor for x in range(width))
        rows.extend([wide] * factor)
    return width * factor, height * factor, b"".join(rows)


def shrunk_reference(picture, box, box_rgb, sw, sh):
    """The shrunk picture worked out apart from the page: each shown pixel is
    the box's colour where it covers a pixel of the box's outline, else the
    brightest (2 r + 5 g + b, the first of equals) of the pixels it covers."""
    w, h, rgb = picture
    bx, by, scale = box
    def on_outline(x, y):
        return (bx <= x < bx + scale and by <= y < by + scale and
                (x in (bx, bx + scale - 1) or y in (by, by + scale - 1)))
    out = bytearray()
    for dy in range(sh):
        y0 = dy * h // sh
        y1 = max(y0 + 1, (dy + 1) * h // sh)
        for dx in range(sw):
            x0 = dx * w // sw
            x1 = max(x0 + 1, (dx + 1) * w // sw)
            best, bright, box_here = (y0 * w + x0) * 3, -1, False
            for y in range(y0, y1):
                for x in range(x0, x1):
                    if on_outline(x, y):
                        box_here = True
                        break
                    i = (y * w + x) * 3
                    v = 2 * rgb[i] + 5 * rgb[i + 1] + rgb[i + 2]
                    if v > bright:
                        bright, best = v, i
                if box_here:
                    break
            out += box_rgb if box_here else rgb[best:best + 3]
    return sw, sh, bytes(out)


def box_of(keys):
    """The box after keys that only grow it and then move it right and down."""
    return 5 * keys.count("6"), 5 * keys.count("2"), 10 + 2 * keys.count("+")


def check_painted(driver, port, velmo, palettes):
    """The page's screenshot shows the picture where the canvas is: the native
    snapshot at 1x, 2x and 3x exactly, and shrunk as worked out here, with all of
    the box's outline."""
    palette_path = os.path.join(palettes, "default.rgb")
    with open(palette_path, "rb") as f:
        palette = f.read()
    box_rgb = bytes(((v >> 2) << 2) | ((v >> 2) >> 4) for v in palette[384:387])
    keys = "+++66666666622222"
    try:
        # (mode, window, factor, window the page opened in): the last one is
        # shrunk while velmo waits for a key.
        for mode, size, factor, opened in ((3, (1400, 1200), 1, None), (1, (1400, 1200), 2, None),
                                           (1, (2000, 1400), 3, None), (3, (600, 500), 0, None),
                                           (3, (600, 500), 0, (1400, 1200))):
            what = "mode %d in a %dx%d window" % ((mode,) + size)
            driver.set_window_size(*(opened or size))
            open_page(driver, port, mode)
            type_keys(driver, keys)
            if opened:
                what += ", made so after the picture was drawn"
                driver.set_window_size(*size)
            time.sleep(0.2)  # a frame for the compositor
            hidden = driver.execute_script(
                "const s = document.getElementById('shrunk');"
                "return [s.hidden, getComputedStyle(s).display];")
            expected = native_picture(velmo, palette_path, mode, keys, False)
            page_width, page = screenshot(driver)
            if factor:
                assert hidden == [True, "none"], "%s: #shrunk is %s" % (what, hidden)
                rect = canvas_rect(driver)
                assert rect[2:] == (factor * expected[0], factor * expected[1]), (what, rect)
                same_picture((rect[2], rect[3], painted_region(page, page_width, rect)),
                             scaled(expected, factor), what + ", as painted")
                continue
            assert hidden == [False, "block"], "%s: #shrunk is %s" % (what, hidden)
            rect = canvas_rect(driver, "shrunk")
            sw, sh = rect[2], rect[3]
            assert sw < expected[0] and sh < expected[1], (what, rect)
            got = (sw, sh, painted_region(page, page_width, rect))
            same_picture(got, shrunk_reference(expected, box_of(keys), box_rgb, sw, sh),
                         what + ", as painted")
            bx, by, scale = box_of(keys)
            ys = {y * sh // expected[1] for y in (by, by + scale - 1)}
            xs = {x * sw // expected[0] for x in (bx, bx + scale - 1)}
            for y in ys:
                for x in range(min(xs), max(xs) + 1):
                    assert got[2][3 * (y * sw + x):3 * (y * sw + x) + 3] == box_rgb, \
                        "%s: the box's outline is not painted at %d, %d" % (what, x, y)
    finally:
        driver.set_window_size(1400, 1200)


# --- Palettes and modes keep the exploration -----------------------------------

def pick(driver, element_id, value):
    driver.execute_script(
        "const m = document.getElementById(arguments[0]); m.value = arguments[1];"
        "m.dispatchEvent(new Event('change'));", element_id, value)
    time.sleep(0.1)
    wait_for(driver, "waiting")
    type_keys(driver, "")


def check_palette_keeps_view(driver, port, velmo, palettes):
    """A palette picked or loaded changes the colours only: the picture, its
    view, style and box stay, and the next keys go on from them."""
    folder = tempfile.mkdtemp(prefix="velmo-palette-")
    mine = os.path.join(folder, "mine.rgb")
    rng = random.Random(23)
    with open(mine, "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(768)))
    keys = "++66666622eT6662R"
    open_page(driver, port, 2)
    type_keys(driver, keys)
    pick(driver, "palette", "fire")
    same_picture(canvas_picture(driver),
                 native_picture(velmo, os.path.join(palettes, "fire.rgb"), 2, keys, False),
                 "after picking fire")
    assert "palette=fire" in driver.current_url, driver.current_url
    driver.find_element(By.ID, "palette-file").send_keys(mine)
    time.sleep(0.3)
    wait_for(driver, "waiting")
    type_keys(driver, "")
    same_picture(canvas_picture(driver), native_picture(velmo, mine, 2, keys, False),
                 "after loading mine.rgb")
    assert "mine.rgb" in driver.find_element(By.ID, "status").text
    type_keys(driver, "6e")
    same_picture(canvas_picture(driver), native_picture(velmo, mine, 2, keys + "6e", False),
                 "keys after the palette go on from the same box")


def check_mode_keeps_view(driver, port, velmo, palettes):
    """A new mode starts on the view and style shown, as velmo MODE
    PICTURE.png does with a picture of them."""
    palette = os.path.join(palettes, "default.rgb")
    keys = "++666666222eT"
    open_page(driver, port, 3)
    type_keys(driver, keys)
    pick(driver, "mode", "1")
    folder = tempfile.mkdtemp(prefix="velmo-mode-")
    picture = os.path.join(folder, "view.png")
    with open(picture, "wb") as f:
        f.write(native_snapshot(velmo, palette, 3, keys))
    same_picture(canvas_picture(driver), read_png(native_snapshot(velmo, palette, 1, "",
                                                                  picture=picture)),
                 "mode 1 picked after " + keys)
    assert "logarithm" in driver.title, driver.title


def check_unknown_palette(driver, port, velmo, palettes):
    """An unknown palette in the address: the bar says so, velmo starts with
    default, and the pickers, the file input and the key list work."""
    folder = tempfile.mkdtemp(prefix="velmo-palette-")
    mine = os.path.join(folder, "mine.rgb")
    with open(mine, "wb") as f:
        f.write(bytes((7 * i) & 255 for i in range(768)))
    default = os.path.join(palettes, "default.rgb")
    for name, quoted in (("../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"), ("index", "index")):
        open_page(driver, port, 1, palette=quoted)
        status = driver.find_element(By.ID, "status").text
        assert 'there is no palette "%s"' % name in status, status
        same_picture(canvas_picture(driver), native_picture(velmo, default, 1, "", False),
                     "started with default for " + name)
        assert driver.execute_script("return document.getElementById('palette').value") \
            == "default"
    driver.find_element(By.ID, "show-keys").click()
    assert driver.find_element(By.ID, "keys").is_displayed(), "Keys shows no key list"
    pick(driver, "palette", "greys")
    same_picture(canvas_picture(driver),
                 native_picture(velmo, os.path.join(palettes, "greys.rgb"), 1, "", False),
                 "greys picked")
    driver.find_element(By.ID, "palette-file").send_keys(mine)
    time.sleep(0.3)
    type_keys(driver, "")
    same_picture(canvas_picture(driver), native_picture(velmo, mine, 1, "", False),
                 "a palette file loaded")
    pick(driver, "mode", "2")
    same_picture(canvas_picture(driver), native_picture(velmo, mine, 2, "", False),
                 "mode 2 picked")


def check_cannot_start(driver, site):
    """A page that cannot start says why and sets data-state=failed."""
    for missing, why in (("velmo.wasm", "cannot start"),
                         (os.path.join("palettes", "index.txt"), "list of palettes")):
        copy = tempfile.mkdtemp(prefix="velmo-site-")
        shutil.copytree(site, copy, dirs_exist_ok=True)
        os.remove(os.path.join(copy, missing))
        server = serve(copy)
        try:
            driver.get("http://127.0.0.1:%d/index.html" % server.server_address[1])
            wait_for(driver, "failed", timeout=30)
            status = driver.find_element(By.ID, "status").text
            assert "cannot start" in status and why in status, (missing, status)
        finally:
            server.shutdown()
            shutil.rmtree(copy)


def window_key_list():
    """The key list as the window's F1 shows it, read from its one source."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                          "explorer", "platform", "key_list.cpp")
    with open(source) as f:
        text = f.read()
    body = text[text.index("kit_key_list =") + len("kit_key_list ="):text.rindex(";")]
    parts = []
    for line in body.splitlines():
        line = line.strip()
        if line.startswith('"'):
            parts.append(line[1:line.rindex('"')].replace("\\n", "\n"))
    return "".join(parts)


def check_key_list(driver, port, velmo, palettes):
    """The bar says "F1: keys"; F1 and the Keys button show the window's key
    list over the picture until the next key or click, and that key is typed."""
    open_page(driver, port, 3)
    assert "F1: keys" in driver.find_element(By.ID, "bar").text
    keys = driver.find_element(By.ID, "keys")
    assert not keys.is_displayed(), "the key list shows before F1"
    ActionChains(driver).send_keys(Keys.F1).perform()
    assert keys.is_displayed(), "F1 shows no key list"
    assert keys.text == window_key_list(), "the page's key list is not the window's: %r" % (
        keys.text)
    # Over the picture: painted inside the canvas, where the picture is not.
    time.sleep(0.1)
    k = canvas_rect(driver, "keys", whole=False)
    c = canvas_rect(driver)
    assert c[0] <= k[0] and c[1] <= k[1] and k[0] + k[2] <= c[0] + c[2] and \
        k[1] + k[3] <= c[1] + c[3], (k, c)
    page_width, page = screenshot(driver)
    expected = native_picture(velmo, os.path.join(palettes, "default.rgb"), 3, "", False)
    region = (k[0] - c[0], k[1] - c[1], k[2], k[3])
    assert painted_region(page, page_width, k) != painted_region(
        expected[2], expected[0], region), "the key list is not painted"
    ActionChains(driver).send_keys(Keys.SHIFT).perform()
    assert keys.is_displayed(), "a modifier alone hid the key list"
    ActionChains(driver).send_keys("6").perform()
    assert not keys.is_displayed(), "a key did not hide the key list"
    type_keys(driver, "")
    same_picture(canvas_picture(driver),
                 native_picture(velmo, os.path.join(palettes, "default.rgb"), 3, "6", False),
                 "the key that hid the list is typed")
    driver.find_element(By.ID, "show-keys").click()
    assert keys.is_displayed(), "the Keys button shows no key list"
    click_at(driver, driver.find_element(By.ID, "screen"), 400, 300)
    assert not keys.is_displayed(), "a click did not hide the key list"


def check_palette_file_size(driver, port):
    """A file of the wrong size is refused by its size, without being read."""
    folder = tempfile.mkdtemp(prefix="velmo-palette-")
    huge = os.path.join(folder, "huge.rgb")
    with open(huge, "wb") as f:
        f.truncate(300 * 1024 * 1024)  # sparse: nothing is written
    open_page(driver, port, 1)
    driver.execute_script(
        "window.velmoReads = 0;"
        "for (const name of ['arrayBuffer', 'text', 'stream', 'slice']) {"
        "  const original = Blob.prototype[name];"
        "  Blob.prototype[name] = function () { window.velmoReads += 1;"
        "    return original.apply(this, arguments); };"
        "}"
        "const original = FileReader.prototype.readAsArrayBuffer;"
        "FileReader.prototype.readAsArrayBuffer = function () { window.velmoReads += 1;"
        "  return original.apply(this, arguments); };")
    driver.find_element(By.ID, "palette-file").send_keys(huge)
    time.sleep(0.3)
    status = driver.find_element(By.ID, "status").text
    assert "huge.rgb" in status and str(300 * 1024 * 1024) in status and "768" in status, status
    assert driver.execute_script("return window.velmoReads") == 0, "the file was read"
    os.remove(huge)


def query_of(url):
    return urllib.parse.parse_qs(urllib.parse.urlparse(url).query, keep_blank_values=True)


def check_address(driver, port, velmo, palettes):
    """The address follows the view in place; opened in a new page it shows
    the same canvas. A page opened with at= starts where velmo --at does."""
    palette = os.path.join(palettes, "default.rgb")
    open_page(driver, port, 1, keys="6")
    entries = driver.execute_script("return history.length")
    keys = "6" + "6+eT" + "222e"
    type_keys(driver, "6+eT")
    type_keys(driver, "222e")
    query = query_of(driver.current_url)
    view = png_texts(native_snapshot(velmo, palette, 1, keys))["velmo view"]
    assert query.get("view") == [view_link(view)], "the address is %s" % driver.current_url
    assert query.get("mode") == ["1"] and query.get("palette") == ["default"], query
    assert "keys" not in query, "the typed keys stay in the address: %s" % driver.current_url
    assert driver.execute_script("return history.length") == entries, \
        "the commands added entries to the browser's history"
    shown = canvas_picture(driver)
    address = driver.current_url
    original = driver.current_window_handle
    driver.switch_to.new_window("tab")
    try:
        driver.get(address)
        wait_for(driver, "waiting")
        same_picture(canvas_picture(driver), shown, "the address opened in a new page")
        assert driver.current_url == address, driver.current_url
    finally:
        driver.close()
        driver.switch_to.window(original)

    driver.get("http://127.0.0.1:%d/index.html?mode=1&palette=default&at=-0.75,0.1,0.5" % port)
    wait_for(driver, "waiting")
    same_picture(canvas_picture(driver),
                 read_png(native_snapshot(velmo, palette, 1, "",
                                          options=("--at", "-0.75", "0.1", "0.5"))),
                 "at=-0.75,0.1,0.5")
    assert "at" not in query_of(driver.current_url) and "view" in query_of(driver.current_url), \
        driver.current_url
    driver.get("http://127.0.0.1:%d/index.html?mode=1&palette=default&at=-0.75,zz" % port)
    end = time.time() + 30
    while "zz" not in driver.find_element(By.ID, "status").text and time.time() < end:
        time.sleep(0.05)
    message = driver.find_element(By.ID, "status").text
    assert message == ('velmo cannot start: velmo: --at: IM "zz" is not a decimal number within '
                       'the doubles\' range'), "no clear message for a bad at=: %r" % message
    assert state(driver) == "failed", state(driver)


def check_copy_link(driver, port):
    """Copy link puts the address, which opens the view shown, on the
    clipboard."""
    driver.execute_cdp_cmd("Browser.grantPermissions", {
        "origin": "http://127.0.0.1:%d" % port,
        "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    open_page(driver, port, 1)
    type_keys(driver, "666+e")
    driver.find_element(By.ID, "copy-link").click()
    end = time.time() + 10
    while "copied" not in driver.find_element(By.ID, "status").text and time.time() < end:
        time.sleep(0.05)
    copied = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "navigator.clipboard.readText().then(done, (e) => done('refused: ' + e));")
    assert copied == driver.current_url and "view=" in copied, \
        "the clipboard holds %r, the address is %r" % (copied, driver.current_url)
    assert driver.execute_script("return document.activeElement.id") == "screen"


def check_back_forward_buttons(driver, port, velmo, palettes):
    """The mouse's back and forward buttons on the canvas type u and U and
    leave the page where it is."""
    palette = os.path.join(palettes, "default.rgb")
    open_page(driver, port, 1)
    type_keys(driver, "666+eT")
    address = driver.current_url
    canvas = driver.find_element(By.ID, "screen")
    for button, typed in ((MouseButton.BACK, "666+eTu"), (MouseButton.BACK, "666+eTuu"),
                          (MouseButton.FORWARD, "666+eTuuU")):
        action = ActionBuilder(driver)
        action.pointer_action.move_to(canvas).pointer_down(button).pointer_up(button)
        action.perform()
        time.sleep(0.2)
        type_keys(driver, "")
        wait_for(driver, "waiting")
        same_picture(canvas_picture(driver), read_png(native_snapshot(velmo, palette, 1, typed)),
                     "after the buttons typed " + typed)
    assert urllib.parse.urlparse(driver.current_url).path.endswith("index.html"), \
        driver.current_url
    assert driver.current_url != address, "the address did not follow the view"


def check_deep_mode(driver, port, downloads, velmo, palettes):
    """Z turns deep mode on: zooms past the threshold near i draw deep
    views, pixel for pixel velmo --deep's, the reference orbit from the
    page's own MPFR; the bar says deep, the saved picture is the native
    snapshot's bytes, deep chunk and all, and the address opens the deep
    view again. Z again leaves deep mode."""
    palette = os.path.join(palettes, "default.rgb")
    # Just above the threshold; each zoom takes the box 40 wide at the
    # screen's middle, so the first is deep already.
    zoom = "+" * 15 + "6" * 60 + "2" * 36 + "e"
    keys = zoom * 3 + "T"
    driver.get("http://127.0.0.1:%d/index.html?mode=1&palette=default&at=0,1,7.6e-10" % port)
    wait_for(driver, "waiting")
    type_keys(driver, "Z" + keys)
    shot = native_snapshot(velmo, palette, 1, keys,
                           options=("--deep", "--at", "0", "1", "7.6e-10"))
    assert "centre_x " in png_texts(shot).get("velmo view", ""), "the native view is not deep"
    same_picture(canvas_picture(driver), read_png(shot), "a deep view")
    same_picture(painted_picture(driver), read_png(shot), "a deep view, as painted")
    before = set(os.listdir(downloads))
    driver.find_element(By.ID, "save").click()
    end = time.time() + 30
    saved = []
    while not saved and time.time() < end:
        saved = [n for n in set(os.listdir(downloads)) - before
                 if n.endswith(".png") and not n.endswith(".crdownload")]
        time.sleep(0.05)
    assert saved, "no picture was downloaded"
    time.sleep(0.2)
    with open(os.path.join(downloads, saved[0]), "rb") as f:
        assert f.read() == shot, "the saved deep picture is not the native snapshot's bytes"
    title = driver.execute_script("return document.title")
    assert " - deep - " in title and " - width 1.9e-13 - " in title, title
    # The address carries the deep view, and a new page opened on it draws
    # the same picture.
    address = driver.current_url
    link = query_of(address).get("view", [""])[0]
    assert link.startswith("d"), "the address holds no deep view: " + address
    driver.get(address)
    wait_for(driver, "waiting")
    same_picture(canvas_picture(driver), read_png(shot), "a deep view's address opened")
    # Z again leaves deep mode: the view becomes the nearest double view,
    # drawn as velmo draws it.
    type_keys(driver, "Z")
    plain = native_snapshot(velmo, palette, 1, keys + "Z",
                            options=("--deep", "--at", "0", "1", "7.6e-10"))
    same_picture(canvas_picture(driver), read_png(plain), "deep mode switched off")


def main():
    site, velmo, palettes = (os.path.abspath(a) for a in sys.argv[1:4])
    server = serve(site)
    port = server.server_address[1]
    downloads = tempfile.mkdtemp(prefix="velmo-downloads-")
    driver = browser(downloads)
    checks = list(check_cases(driver, port, velmo, palettes))
    checks += list(check_limit_cases(driver, port, velmo, palettes))
    checks.append(("a refused iterations= is velmo's one line in the bar",
                   lambda: check_refused_limit(driver, port)))
    checks.append(("a new mode keeps the limit the keys set",
                   lambda: check_limit_through_restart(driver, port, velmo, palettes)))
    checks += [
        ("real key events move the box, the page does not scroll",
         lambda: check_real_keys(driver, port, velmo, palettes)),
        ("the mouse types the window's keys: click, wheel, double and right click",
         lambda: check_mouse(driver, port, velmo, palettes)),
        ("a triple click types the window's keys: the moves, then e twice",
         lambda: check_triple_click(driver, port, velmo, palettes)),
        ("the page loads a user's palette file and refuses a wrong one",
         lambda: check_palette_upload(driver, port, velmo, palettes)),
        ("a .map file loads through the page; [ ] change the colours; c cycles them by the clock",
         lambda: check_palette_files_and_cycling(driver, port, velmo, palettes)),
        ("the mode picker restarts velmo, the page tells where the view is; q ends it and the page says so",
         lambda: check_pickers_and_quit(driver, port, velmo, palettes)),
        ("the canvas scales up by whole factors and shrinks keeping the box",
         lambda: check_scaling(driver, port, palettes)),
        ("the focused canvas shows no focus ring",
         lambda: check_focus_ring(driver, port)),
        ("F12 and the button save the native snapshot's bytes, which velmo --render takes",
         lambda: check_download(driver, port, downloads, velmo, palettes)),
        ("what is painted: the snapshot at 1x, 2x and 3x, shrunk with the box's outline",
         lambda: check_painted(driver, port, velmo, palettes)),
        ("a palette picked or loaded keeps the picture, view, style and box",
         lambda: check_palette_keeps_view(driver, port, velmo, palettes)),
        ("a mode picked starts on the view and style shown",
         lambda: check_mode_keeps_view(driver, port, velmo, palettes)),
        ("an unknown palette in the address: said in the bar, default used, controls work",
         lambda: check_unknown_palette(driver, port, velmo, palettes)),
        ("a page that cannot start says why and sets data-state=failed",
         lambda: check_cannot_start(driver, site)),
        ("F1 and the Keys button show the window's key list until the next key or click",
         lambda: check_key_list(driver, port, velmo, palettes)),
        ("a palette file of the wrong size is refused by its size, unread",
         lambda: check_palette_file_size(driver, port)),
        ("the address follows the view and opens it in a new page; at= starts on a place",
         lambda: check_address(driver, port, velmo, palettes)),
        ("Copy link copies the address of the view",
         lambda: check_copy_link(driver, port)),
        ("the mouse's back and forward buttons go back and forward through the views",
         lambda: check_back_forward_buttons(driver, port, velmo, palettes)),
        ("Z turns deep mode on and off; deep views are velmo --deep's pixels",
         lambda: check_deep_mode(driver, port, downloads, velmo, palettes)),
    ]
    only = os.environ.get("VELMO_WEB_ONLY")
    if only:  # while working on one check
        checks = [c for c in checks if only in c[0]]
    passed = failed = 0
    try:
        for name, check in checks:
            started = time.time()
            try:
                check()
                passed += 1
                print("ok   %s (%.1f s)" % (name, time.time() - started), flush=True)
            except Exception as error:  # every check reports, the run goes on
                failed += 1
                print("FAIL %s: %s" % (name, error), flush=True)
                if not isinstance(error, AssertionError):
                    traceback.print_exc()
    finally:
        driver.quit()
        server.shutdown()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
