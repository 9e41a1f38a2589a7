#!/usr/bin/env python3
"""Recounts, with the standard library alone, what an index of the texts
named gives for its word pairs and its hits.

    index_runs_recount.py SPAN TEXT...

Each text is UTF-8; its words are its runs of letters (no digits, no
underscore), upper-cased. For every word and every other word standing at
most SPAN words to its left or right in the same text, one line

    pair WORD1 WORD2 TEXTS JOINT

gives the number of texts the two meet in that way and how often they do;
for every two words standing side by side, one line per place

    hit WORD1 WORD2 TEXT BYTE

names the text (as given) and the byte offset of the first word in it.
"""
import re
import sys
from collections import defaultdict

WORD = re.compile(r"[^\W\d_]+")


def main():
    span = int(sys.argv[1])
    texts = defaultdict(set)
    joint = defaultdict(int)
    hits = []
    for name in sys.argv[2:]:
        with open(name, encoding="utf-8") as f:
            text = f.read()
        found = list(WORD.finditer(text))
        words = [m.group(0).upper() for m in found]
        for i, w in enumerate(words):
            for d in range(1, span + 1):
                for j in (i - d, i + d):
                    if 0 <= j < len(words):
                        texts[(w, words[j])].add(name)
                        joint[(w, words[j])] += 1
        for i in range(len(words) - 1):
            byte = len(text[: found[i].start()].encode("utf-8"))
            hits.append("hit %s %s %s %d" % (words[i], words[i + 1], name, byte))
    out = ["pair %s %s %d %d" % (a, b, len(texts[(a, b)]), joint[(a, b)]) for (a, b) in texts]
    sys.stdout.write("\n".join(sorted(out) + sorted(hits)) + "\n")


if __name__ == "__main__":
    main()
