#!/usr/bin/env python3
"""Rewrites C++ sources so that their wide text compiles on both builds.

Wide text at the module's boundary is KDWCHAR: char16_t on Linux, wchar_t
on Windows. Sources written against the Linux build only tend to use
char16_t literals and types directly, which the Windows build rejects. This
rewrites, outside comments:

    u"..." / u'x'      ->  KDTEXT("...") / KDTEXT('x')   (W(...) in tests/)
    char16_t           ->  KDWCHAR
    std::u16string     ->  kdplatform::WideString

    scripts/portable-wide-text.py FILE...     rewrite in place
    scripts/portable-wide-text.py --check FILE...
                                              list what would change, exit 1

Linux-only sources (platform/posix/) keep their char16_t: run it on the
shared code only. The header that defines KDWCHAR is left alone.
"""
import re
import sys

LITERAL_PREFIX = re.compile(r"(?<![A-Za-z0-9_])u(?=[\"'])")
WORDS = [(re.compile(r"\bstd::u16string\b"), "kdplatform::WideString"), (re.compile(r"\bchar16_t\b"), "KDWCHAR")]


def literal_end(text, start):
    """Index just past the string or character literal starting at start."""
    quote = text[start]
    i = start + 1
    while i < len(text):
        if text[i] == "\\":
            i += 2
            continue
        if text[i] == quote:
            return i + 1
        i += 1
    raise ValueError("unterminated literal")


def rewrite(text, macro):
    out = []
    i = 0
    n = len(text)
    code_start = 0

    def flush_code(end):
        chunk = text[code_start:end]
        for pattern, replacement in WORDS:
            chunk = pattern.sub(replacement, chunk)
        out.append(chunk)

    while i < n:
        if text.startswith("//", i):
            flush_code(i)
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(text[i:j])
            i = code_start = j
            continue
        if text.startswith("/*", i):
            flush_code(i)
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(text[i:j])
            i = code_start = j
            continue
        ch = text[i]
        if ch in "\"'":
            # A plain literal (or the digit separator of 1'000, which the
            # sources do not use).
            flush_code(i)
            j = literal_end(text, i)
            out.append(text[i:j])
            i = code_start = j
            continue
        if ch == "u" and LITERAL_PREFIX.match(text, i):
            flush_code(i)
            j = literal_end(text, i + 1)
            out.append("%s(%s)" % (macro, text[i + 1 : j]))
            i = code_start = j
            continue
        i += 1
    flush_code(n)
    return "".join(out)


def main(argv):
    check = argv[:1] == ["--check"]
    files = argv[1:] if check else argv
    changed = []
    for path in files:
        if path.replace("\\", "/").endswith("kd_ogg_reader/com_base.h"):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        macro = "W" if "tests/" in path.replace("\\", "/") else "KDTEXT"
        new = rewrite(text, macro)
        if new != text:
            changed.append(path)
            if not check:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(new)
    for path in changed:
        print(path)
    return 1 if check and changed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
