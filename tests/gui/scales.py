#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""One look at every scale: the window tests' print of what the fit chose and where each text
stands, at 96 dpi and at larger resolutions, compared.

  scales.py XRUN LAYOUT_TESTS [--known TEXT]... DPI...

--known names a failure (a substring of its line) that is printed but does not fail the test.

- every font height is the 96-dpi one times the scale, within a pixel;
- at 192 dpi, the gap between a label's text and the control to its right is at least twice its
  96-dpi gap, less 2 px;
- the texts of a row (label, entry field, radio button) stand on one baseline, within a pixel;
- GTK's metrics that a theme sets (check marks, the scroll bar) and the result list's text inset
  and line pitch are scaled, within a pixel; the list shows as many lines whole as at 96 dpi;
- the radio and check marks and the calendar's arrows as drawn are at least 0.85 times the
  scale their 96-dpi size.
"""
import re
import subprocess
import sys


def run(xrun, tests, dpi):
    out = subprocess.run([xrun, "--dpi", str(dpi), "--size", "2560x1920", "--", tests,
                          "--gtest_filter=Layout.PrintsFitAndPlaces"],
                         capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        sys.exit(f"scales: the layout tests failed at {dpi} dpi\n{out.stdout}\n{out.stderr}")
    fits, metrics = {}, {}
    for line in out.stdout.splitlines():
        m = re.match(r"marks (\S+) (\d+)$", line)
        if m:
            metrics["marks " + m.group(1)] = int(m.group(2))
        m = re.match(r"lines (\S+) (\d+)$", line)
        if m:
            metrics["lines " + m.group(1)] = int(m.group(2))
        m = re.match(r"fit (\S+) px (\d+) px96 (\d+) x (-?\d+) y (-?\d+) w (\d+) h (\d+) "
                     r"text (\d) (-?\d+) (-?\d+) (-?\d+)$", line)
        if m:
            v = [int(g) for g in m.groups()[1:]]
            fits[m.group(1)] = dict(px=v[0], x=v[2], y=v[3], w=v[4], h=v[5], text=bool(v[6]),
                                    left=v[7], right=v[8], baseline=v[9])
        m = re.match(r"metric (\S+) (\S+) (\d+)$", line)
        if m:
            metrics[m.group(1) + " " + m.group(2)] = int(m.group(3))
    if not fits:
        sys.exit(f"scales: nothing printed at {dpi} dpi\n{out.stdout}")
    return fits, metrics


def gaps(fits):
    """Label text -> the next control on its right."""
    out = {}
    for name, f in fits.items():
        if not f["text"]:
            continue
        if not name.split(".")[1].startswith("Label"):
            continue
        form = name.split(".")[0]
        right = [o for n, o in fits.items() if n.startswith(form + ".") and n != name
                 and o["x"] > f["x"] and o["y"] < f["y"] + f["h"] and f["y"] < o["y"] + o["h"]]
        if right:
            nxt = min(right, key=lambda o: o["x"])
            out[name + " to the next control"] = nxt["x"] - f["right"]
    return out


def rows(fits):
    """Labels with the entry fields and radio buttons beside them."""
    out = []
    for name, f in fits.items():
        if not name.split(".")[1].startswith("Label_Start") or not f["text"]:
            continue
        form = name.split(".")[0]
        row = [n for n, o in fits.items() if n.startswith(form + ".") and o["text"]
               and n.split(".")[1].startswith(("Edit", "RadioButton"))
               and o["y"] < f["y"] + f["h"] and f["y"] < o["y"] + o["h"]]
        out.append([name] + row)
    return out


def main():
    xrun, tests, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
    known = [rest[i + 1] for i, a in enumerate(rest) if a == "--known"]
    dpis = [int(a) for i, a in enumerate(rest) if a != "--known" and (i == 0 or rest[i - 1] != "--known")]
    base, base_metrics = run(xrun, tests, 96)
    base_gaps = gaps(base)
    failures = []
    for dpi in [96] + dpis:
        s = dpi / 96
        fits, metrics = run(xrun, tests, dpi) if dpi != 96 else (base, base_metrics)
        for name, f in fits.items():
            want = base[name]["px"] * s
            if abs(f["px"] - want) > 1:
                failures.append(f"{dpi} dpi: {name} {f['px']} px, 96 dpi {base[name]['px']} px "
                                f"times {s:g}")
        for what, gap in gaps(fits).items():
            # At twice the resolution (at others a rounded height grows a text by up to half a
            # pixel per pixel of height, and positions round too).
            if s == 2 and gap < s * base_gaps[what] - 2:
                failures.append(f"{dpi} dpi: {what} {gap} px, 96 dpi {base_gaps[what]} px")
        for row in rows(fits):
            lines = {n: fits[n]["baseline"] for n in row}
            if max(lines.values()) - min(lines.values()) > 1:
                failures.append(f"{dpi} dpi: baselines {lines}")
        for what, v in metrics.items():
            if what.startswith("lines "):
                if v != base_metrics[what]:
                    failures.append(f"{dpi} dpi: {what} whole {v}, 96 dpi {base_metrics[what]}")
            elif what.startswith("marks "):
                # Drawn: at least 0.85 times the scale (1.7 times at 192 dpi), also where the
                # theme's engine draws fixed images.
                if v < base_metrics[what] * s * 0.85:
                    failures.append(f"{dpi} dpi: {what} drawn {v} px, 96 dpi {base_metrics[what]}")
            elif abs(v - base_metrics[what] * s) > 1:
                failures.append(f"{dpi} dpi: {what} {v}, 96 dpi {base_metrics[what]}")
        print(f"{dpi} dpi: {len(fits)} controls, gaps {gaps(fits)}, metrics {metrics}")
    real = [f for f in failures if not any(k in f for k in known)]
    for f in failures:
        print("FAIL" if f in real else "KNOWN", f)
    return 1 if real else 0


if __name__ == "__main__":
    sys.exit(main())
