#!/usr/bin/env python3
"""Runs the marker-extraction benchmark and prints bytes per second per page, the ratio to
plain memmem over the same bytes, and how much slower each adversarial page is than the
typical one. memmem stops at the first plain hit: on the third page that hit lies on the
second byte of a double-byte character, which the program must step over, so memmem's
figure there is no floor.

Usage: bench/report.py [path/to/musicbox_bench]
"""
import json
import subprocess
import sys

PAGES = {0: "typical page", 1: "runs of 146 carets", 2: "markers on second bytes"}


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/default/bench/musicbox_bench"
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    rates = {}
    for row in json.loads(out)["benchmarks"]:
        if row.get("aggregate_name") != "median":
            continue
        name, page = row["run_name"].split("/")
        rates[(name, int(page))] = row["bytes_per_second"]
    typical = rates[("BM_ExtractBetween", 0)]
    print(f"{'page (100 MB)':26} {'ExtractBetween':>15} {'memmem':>12} {'vs memmem':>10} {'vs typical':>11}")
    for page, label in PAGES.items():
        ours, floor = rates[("BM_ExtractBetween", page)], rates[("BM_Memmem", page)]
        print(f"{label:26} {ours / 1e9:>11.2f} GB/s {floor / 1e9:>7.2f} GB/s "
              f"{floor / ours:>9.2f}x {typical / ours:>10.2f}x")


if __name__ == "__main__":
    main()
