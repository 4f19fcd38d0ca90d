#!/usr/bin/env python3
"""Makes the demo site's short films with GStreamer: a test picture with a tone, 6 s, as
MP4 (H.264 and AAC) and as WebM (VP8 and Vorbis), the two kinds the portal serves.

Usage: make_films.py [FOLDER]   (default: music/yyh/test/film beside this script)
Needs gst-launch-1.0 with x264enc (gstreamer1.0-plugins-ugly), avenc_aac (gstreamer1.0-libav)
and vp8enc and vorbisenc (gstreamer1.0-plugins-good and -base).
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = ("videotestsrc num-buffers=150 pattern=smpte ! video/x-raw,width=320,height=240,framerate=25/1 "
           "! videoconvert ! {video} ! queue ! mux. "
           "audiotestsrc num-buffers=260 wave=sine freq=440 ! audioconvert ! audioresample "
           "! {audio} ! queue ! mux. {mux} name=mux ! filesink location={file}")
FILMS = {
    "film.mp4": {"video": "x264enc ! h264parse", "audio": "avenc_aac ! aacparse", "mux": "mp4mux"},
    "film.webm": {"video": "vp8enc deadline=1", "audio": "vorbisenc", "mux": "webmmux"},
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "music/yyh/test/film")
    os.makedirs(folder, exist_ok=True)
    for name, parts in FILMS.items():
        path = os.path.join(folder, name)
        if os.path.exists(path) and os.path.getsize(path) > 0:
            continue
        pipeline = SOURCES.format(file=path + ".part", **parts)
        subprocess.run(["gst-launch-1.0", "-q"] + pipeline.split(), check=True, stdout=subprocess.DEVNULL)
        os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
