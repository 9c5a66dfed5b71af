#!/usr/bin/env python3
"""Writes docs/benchmarks.md from what one run of bench/run.sh printed, so
that no figure in it is ever typed by hand: each "== Title" section of the
report becomes a heading over its lines as printed, under a header naming
the command, the machine, the commit and the date.

Usage: bench/benchmarks_md.py [--merge] REPORT [OUTPUT]   (OUTPUT: docs/benchmarks.md)

With --merge, REPORT holds a few sections measured alone (one script of the
bench run by itself): each replaces the page's section of its title, or,
when the page has none, goes where it stands in REPORT among the sections
the page has; the rest of the page stays as it was, and each section merged
says when and at which commit it was measured.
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


def rendered(title, body, note=()):
    return ["", f"## {title}", "", *note, "```", *body, "```"]


def pageSections(page):
    """The page's lines before its first section, and (title, lines) for each
    section, the lines as rendered() wrote them."""
    lines = page.rstrip("\n").splitlines()
    starts = [at for at, line in enumerate(lines) if line.startswith("## ")]
    # rendered() begins each section with the blank line before its heading.
    bounds = [at - 1 for at in starts] + [len(lines)]
    found = [(lines[start][3:], lines[start - 1 : end]) for start, end in zip(starts, bounds[1:])]
    return lines[: bounds[0]], found


def merged(page, found, when):
    """The page with the report's sections put in, as --merge describes."""
    header, onPage = pageSections(page)
    note = [f"Measured by itself at commit {commit()}, {when}.", ""]
    after = None  # where the report's previous section went, plus one
    for at, (title, body) in enumerate(found):
        titles = [known for known, _ in onPage]
        section = (title, rendered(title, body, note))
        if title in titles:
            place = titles.index(title)
            onPage[place] = section
        else:
            # After the report's previous section, or before its next one the page has.
            later = [titles.index(known) for known, _ in found[at + 1 :] if known in titles]
            place = after if after is not None else later[0] if later else len(onPage)
            onPage.insert(place, section)
        after = place + 1
    return header + [line for _, lines in onPage for line in lines]


def main():
    arguments = sys.argv[1:]
    merge = arguments[:1] == ["--merge"]
    arguments = arguments[merge:]
    if len(arguments) not in (1, 2):
        sys.exit(__doc__.strip())
    report = Path(arguments[0]).read_text()
    output = Path(arguments[1]) if len(arguments) == 2 else root / "docs" / "benchmarks.md"
    found, verdict = sections(report)
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    if merge:
        output.write_text("\n".join(merged(output.read_text(), found, when)) + "\n")
        return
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
        page += rendered(title, body)
    output.write_text("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
