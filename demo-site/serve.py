#!/usr/bin/env python3
"""The stand-in for the maker's portal: serves this folder on 127.0.0.1 and keeps a log of
what the pages report (the main page reports its audio's playback position) and of every
page asked for ("get=PATH"), so that a test can tell what reached the server.

Usage: serve.py PORT [REPORT_LOG [HOLD [MAIN_PAGE]]]

With PORT 0 the system picks a free port, and the server writes it on a line of its own on
standard output once it listens.

HOLD given as "held" holds the home page (which the program reads at start-up) until
someone asks for /release-home-page (at most a minute), so that a test can look at the
program while its start-up fetch waits; given as "held-welcome", the welcome page is held
the same way.

MAIN_PAGE, a path under this folder, is served in place of the main page, so that a test
can put one of the pages under music/yyh/test/ into the program's main pane. One with a
query (film.htm?film=webm) is sent on to instead, so that the page reads its parameters
from its own address.
"""
import base64
import http.server
import os
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))

# The pages the menu items and hyperlink boxes open: one line each, drawn from one template.
LINK_PAGES = {
    "/music/yyh/down/index.htm": "下载最新版音乐盒",
    "/music/yyh/dj/index.htm": "下载音乐",
    "/music/yyh/buy/index.htm": "购买光盘",
    "/music/yyh/taobao/index.htm": "MaroviCD淘宝店",
    "/music/yyh/Movie/index.htm": "Marovi电影网",
    "/music/yyh/csw/index.htm": "Marovi潮汕网",
    "/music/yyh/djw/index.htm": "Marovi音乐网",
}
LINK_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{0}</title>
<link rel="stylesheet" href="/music/yyh/style.css"></head>
<body><h1>{0}</h1><p>演示站点的 {0} 页面。</p></body></html>
"""


MAIN_PAGE = "/music/yyh/V4.1/index.htm"
WELCOME_PAGE = "/music/yyh/Welcome/index.htm"
# A file served as an attachment, in whole, with a hostile name, or without end.
ATTACHMENT = bytes(range(256)) * 4096  # 1 MiB, every byte value
DOWNLOADS = {
    "/music/yyh/test/files/song.bin": ("song.bin", ATTACHMENT),
    "/music/yyh/test/files/dotdot.bin": ("../../.bashrc", b"not a shell file\n"),
    "/music/yyh/test/files/absolute.bin": ("/etc/passwd", b"not a password file\n"),
}
ENDLESS_DOWNLOAD = "/music/yyh/test/files/endless.bin"
# A one-time address (a download token, a sign-in confirmation): the page the first time it is
# asked for, gone after.
ONE_TIME = "/music/yyh/test/once"
# Redirects that a test follows: where each sends the client.
REDIRECTS = {
    "/music/yyh/test/redirect-to-file": "file:///etc/passwd",
    "/music/yyh/test/redirect-to-mail": "mailto:music@example.com",
    "/music/yyh/test/redirect-to-page": "/music/yyh/test/opened.htm?via=redirect",
}
# Pages behind HTTP authentication: path -> (user, password).
PROTECTED = {
    "/music/yyh/test/protected.htm": ("marovi", "portal"),
}


class Handler(http.server.SimpleHTTPRequestHandler):
    report_log = None
    held_page = None  # a page that waits until /release-home-page is asked for
    home_page_released = threading.Event()
    main_page = None  # served in place of the main page
    once_used = False  # the one-time address has been asked for
    log_lock = threading.Lock()

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=HERE, **kwargs)

    def report(self, line):
        if self.report_log:
            with self.log_lock, open(self.report_log, "a", encoding="utf-8") as log:
                log.write(line + "\n")

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/report":
            self.report(url.query)
            self.send_response(204)
            self.end_headers()
            return
        self.report("get=" + self.path)
        if url.path == "/release-home-page":
            self.home_page_released.set()
            self.send_response(204)
            self.end_headers()
            return
        if url.path == MAIN_PAGE and self.main_page:
            if urllib.parse.urlsplit(self.main_page).query:
                self.send_response(302)
                self.send_header("Location", self.main_page)
                self.end_headers()
                return
            self.path = self.main_page
            url = urllib.parse.urlsplit(self.path)
        if url.path in DOWNLOADS:
            return self.send_attachment(*DOWNLOADS[url.path])
        if url.path == ONE_TIME:
            return self.send_once()
        if url.path == ENDLESS_DOWNLOAD:
            return self.send_endless()
        if url.path in REDIRECTS:
            self.send_response(302)
            self.send_header("Location", REDIRECTS[url.path])
            self.end_headers()
            return
        if url.path in PROTECTED and not self.authorised(*PROTECTED[url.path]):
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="Marovi"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if url.path in LINK_PAGES:
            body = LINK_PAGE.format(LINK_PAGES[url.path]).encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if url.path == self.held_page:
            self.home_page_released.wait(60)
        if self.headers.get("Range", "").startswith("bytes=") and self.send_range():
            return
        super().do_GET()

    def send_attachment(self, name, body):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", f'attachment; filename="{name}"')
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_endless(self):
        """An attachment that never ends, sent slowly, until the client goes away."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", 'attachment; filename="endless.bin"')
        self.end_headers()
        try:
            while True:
                self.wfile.write(b"\0" * 65536)
                self.wfile.flush()
                time.sleep(0.05)
        except OSError:
            self.report("endless=closed")

    def send_once(self):
        """The page for the first request of the address, 410 Gone for every later one."""
        with self.log_lock:
            first = not Handler.once_used
            Handler.once_used = True
        body = b"<!DOCTYPE html><title>once</title><p>used</p>" if first else b""
        self.send_response(200 if first else 410)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def authorised(self, user, password):
        expected = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
        return self.headers.get("Authorization") == expected

    def send_range(self):
        """Byte ranges, which the browser engine asks for when it streams media."""
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            return False
        size = os.path.getsize(path)
        first, _, last = self.headers["Range"][6:].partition("-")
        try:
            start = int(first) if first else max(0, size - int(last))
            end = min(int(last), size - 1) if first and last else size - 1
        except ValueError:
            return False
        if start >= size or start > end:
            self.send_response(416)
            self.send_header("Content-Range", f"bytes */{size}")
            self.end_headers()
            return True
        with open(path, "rb") as f:
            f.seek(start)
            body = f.read(end - start + 1)
        self.send_response(206)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Range", f"bytes {start}-{end}/{size}")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        self.wfile.write(body)
        return True

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def guess_type(self, path):
        if path.endswith(".htm") or path.endswith(".html"):
            # The home page is in the system code page of the program's users.
            return "text/html; charset=GBK" if path.endswith("index.html") else "text/html; charset=utf-8"
        return super().guess_type(path)

    def log_message(self, *args):
        pass


def main():
    port = int(sys.argv[1])
    Handler.report_log = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    Handler.held_page = {"held": "/", "held-welcome": WELCOME_PAGE}.get(sys.argv[3] if len(sys.argv) > 3 else "")
    Handler.main_page = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] else None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    if port == 0:
        print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
