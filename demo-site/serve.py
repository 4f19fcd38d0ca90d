#!/usr/bin/env python3
"""The stand-in for the maker's portal: serves this folder on 127.0.0.1 and keeps a log of
what the pages report (the main page reports its audio's playback position).

Usage: serve.py PORT [REPORT_LOG [HOME_PAGE_DELAY_SECONDS]]
"""
import http.server
import os
import sys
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


class Handler(http.server.SimpleHTTPRequestHandler):
    report_log = None
    home_page_delay = 0.0  # a slow home page holds the program's start-up for this long

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=HERE, **kwargs)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/report":
            if self.report_log:
                with open(self.report_log, "a", encoding="utf-8") as log:
                    log.write(url.query + "\n")
            self.send_response(204)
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
        if url.path == "/" and self.home_page_delay:
            time.sleep(self.home_page_delay)
        if self.headers.get("Range", "").startswith("bytes=") and self.send_range():
            return
        super().do_GET()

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
    Handler.home_page_delay = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
