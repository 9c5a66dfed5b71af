#!/usr/bin/env python3
"""Writes docs/benchmarks.md from what one run of bench/run.sh printed, so
that no figure in it is ever typed by hand: each "== Title" section of the
report becomes a heading over its lines as printed, under a header naming
the command, the machine, the commit and the date.

Usage: bench/benchmarks_md.py REPORT [OUTPUT]   (OUTPUT: docs/benchmarks.md)
"""
import datetime
import os
import platform
import subprocess
import sys
from pathlib import Path

root = Path(__file__).resolve().parent.parent


def firstLine(command):
    """The first line a command prints, or "" when it cannot run."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, cwd=root)
    except OSError:
        return ""
    lines = done.stdout.splitlines()
    return lines[0].strip() if done.returncode == 0 and lines else ""


def processor():
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.partition(":")[2].strip()
    return platform.processor() or platform.machine()


def system():
    for line in Path("/etc/os-release").read_text().splitlines():
        if line.startswith("PRETTY_NAME="):
            return line.partition("=")[2].strip('"')
    return platform.system()


def commit():
    """The commit measured, marked when the tree had changes beside it."""
    head = firstLine(["git", "rev-parse", "--short", "HEAD"]) or "unknown"
    changed = subprocess.run(["git", "status", "--porcelain", "--untracked-files=no"],
                             capture_output=True, text=True, cwd=root).stdout
    # Pages of prose, this one among them, change nothing measured.
    changed = [line for line in changed.splitlines() if not line.endswith(".md")]
    return head + (" with uncommitted changes" if changed else "")


def sections(report):
    """(title, lines) for each "== Title" of the report; the verdict on the
    targets, its last line, apart."""
    lines = report.rstrip("\n").splitlines()
    verdict = lines.pop() if lines and lines[-1].startswith(("Every target", "MISSED")) else ""
    found = []
    for line in lines:
        if line.startswith("== "):
            found.append((line[3:].strip(), []))
        elif found:
            found[-1][1].append(line)
        elif line.strip():
            found.append(("Before the first section", [line]))
    return [(title, trimmed(body)) for title, body in found], verdict


def trimmed(lines):
    while lines and not lines[0].strip():
        lines = lines[1:]
    while lines and not lines[-1].strip():
        lines = lines[:-1]
    return lines


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip())
    report = Path(sys.argv[1]).read_text()
    output = Path(sys.argv[2]) if len(sys.argv) == 3 else root / "docs" / "benchmarks.md"
    found, verdict = sections(report)
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    page = [
        "# Benchmarks",
        "",
        "<!-- Generated: do not edit. `make bench` writes this page again. -->",
        "",
        "Written by `make bench` (bench/run.sh, then bench/benchmarks_md.py on what it",
        "printed): every figure below was measured by that run, each beside its",
        "peer's from the same run, but for the columns a section marks as kept from",
        "an earlier commit. To measure again, run `make bench`; it rewrites this",
        "page. Figures on a shared machine vary from run to run, wall times most.",
        "",
        f"- Machine: {processor()}, {os.cpu_count()} cores as seen, {system()},"
        f" {platform.system()} {platform.release()}",
        f"- Compiler: {firstLine(['c++', '--version']) or 'unknown'}",
        f"- Commit: {commit()}",
        f"- Date: {when}",
    ]
    if verdict:
        page += [f"- Targets: {verdict}"]
    for title, body in found:
        page += ["", f"## {title}", "", "```", *body, "```"]
    output.write_text("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
