#!/usr/bin/env python3
"""Checks that the code a document quotes is still in the example host.

Every ```cpp and ```cmake block of each document given must appear, line by
line, in one of the example's source files. A line "// ..." or "# ..."
inside a block marks an elision: each piece between them must appear on its
own. Lines compare without their leading and trailing blanks, and blank
lines are skipped, so a quote may be indented differently from the source.

    check_quoted_code.py EXAMPLE_DIR DOCUMENT...
"""
import pathlib
import re
import sys

ELISION = {"// ...", "# ..."}
FENCE = re.compile(r"^\s*```(\w*)\s*$")


def normalised(lines):
    return [line.strip() for line in lines if line.strip()]


def quoted_pieces(text):
    """Yields (line number, piece) for every piece of every checked block."""
    language, start, block = None, 0, None
    for number, line in enumerate(text.splitlines(), 1):
        fence = FENCE.match(line)
        if block is None:
            if fence:
                language, start, block = fence.group(1), number, []
            continue
        if not fence:
            block.append(line)
            continue
        if language in ("cpp", "cmake"):
            piece = []
            for quoted in block + [next(iter(ELISION))]:
                if quoted.strip() in ELISION:
                    if normalised(piece):
                        yield start, normalised(piece)
                    piece = []
                else:
                    piece.append(quoted)
        block = None


def contains(source, piece):
    n = len(piece)
    return any(source[i:i + n] == piece for i in range(len(source) - n + 1))


def main():
    example = pathlib.Path(sys.argv[1])
    sources = {path: normalised(path.read_text(encoding="utf-8").splitlines())
               for path in sorted(example.iterdir()) if path.is_file()}
    failures = checked = 0
    for document in map(pathlib.Path, sys.argv[2:]):
        for line, piece in quoted_pieces(document.read_text(encoding="utf-8")):
            checked += 1
            if not any(contains(source, piece) for source in sources.values()):
                failures += 1
                print(f"{document}:{line}: this quote is not in {example}: {piece[0]!r} ...")
    print(f"{checked} quoted pieces, {failures} not found")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
