#!/usr/bin/env python3
"""The build keeps each floor to the headers of its own floor and below (cmake/floors.cmake),
but only for includes that name a header by its path under src/: a bare name or a path
relative to the including file is found beside that file first and would slip past it.
This check fails on any such include in src/, tests/ and bench/."""
import os
import re
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# The test helpers are found by their own include folder, as are the sources' own.
TEST_SUPPORT = set(os.listdir(os.path.join(SOURCE, "tests", "support")))

problems = []
for folder in ("src", "tests", "bench"):
    for root, _, files in os.walk(os.path.join(SOURCE, folder)):
        for name in files:
            if not name.endswith((".cpp", ".h", ".c")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = match.group(1)
                    relative = header.startswith(".") or "/./" in header or "/../" in header
                    bare = "/" not in header and header not in TEST_SUPPORT
                    if relative or bare:
                        problems.append(f"{os.path.relpath(path, SOURCE)}:{number}: {header}")

for problem in problems:
    print(problem)
print(f"{len(problems)} includes that bypass the floors")
sys.exit(1 if problems else 0)
