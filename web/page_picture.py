#!/usr/bin/python3
"""Makes the README's picture of the web page, docs/web-page.png: mode 3
zoomed into the valley between the main body and the large bulb, in a
browser window smaller than the mode, so that the picture is shown shrunk
with the selection box kept.

    web/page_picture.py SITE_DIR [OUT.png]

SITE_DIR is the built site (build-web/site, from make web). The page is
served on 127.0.0.1 only, in the same headless Chromium as the tests.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "test"))
import browser_test  # noqa: E402  (the same server and browser set-up)

# The zoom picture's keys at mode 3's size, then the box moved on a little.
KEYS = "6" * 80 + "2" * 51 + "+++++e" + "6" * 22 + "2" * 18 + "+++++"


def main():
    site = os.path.abspath(sys.argv[1])
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "docs", "web-page.png")
    server = browser_test.serve(site)
    driver = browser_test.browser(tempfile.mkdtemp(prefix="velmo-downloads-"))
    try:
        driver.set_window_size(1000, 760)
        browser_test.open_page(driver, server.server_address[1], 3)
        browser_test.type_keys(driver, KEYS)
        # The shrunk copy and the bar are painted in the frame after.
        driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
        with open(out, "wb") as f:
            f.write(driver.get_screenshot_as_png())
        print("%s  (mode 3, keys: %s)" % (out, KEYS))
    finally:
        driver.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
