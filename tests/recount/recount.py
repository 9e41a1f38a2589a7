#!/usr/bin/env python3
"""Makes the recount corpus and counts it again with nothing but the
standard library.

    recount.py OUTDIR

writes the texts into OUTDIR/texts and, into OUTDIR/expected.txt, one
tab-separated line per fact the engine must agree with:

    run     RUN  LCID                           a word-list run: its texts
                                                (names joined by "+", in
                                                reading order), its language
    running RUN  N                              its running words
    words   RUN  WORD  FREQUENCY  TEXTS         its word list
    group   GROUP  LCID  TEXTS                  a concordance run of "love"
    hit     GROUP  TEXT  BYTE  WORD  LINE       each line: the hit's byte in
                                                its file, its word number in
                                                its text, the line's text
    colloc  GROUP  WORD  POSITION  COUNT        collocates, 5 words each side
    colltot GROUP  WORD  TOTAL  LEFT  RIGHT  TEXTS   (position 50 the node)
    cluster GROUP  CLUSTER  FREQUENCY           clusters of 2 and 3 words in
                                                the 5 words each side, kept
                                                from 3 times
    score   GROUP  WORD  DICE  MI  MI3  Z  LL  T   its six scores against the
                                                word list of the group's texts
    pairtexts TEXTS  N                          an index of these texts, N
                                                running words
    pair    W1  W2  F1  F2  JOINT  LL           each pair of it: W2 within
                                                PAIR_SPAN words right of W1
    kwrun   N  STUDY  REFERENCE  LCID  STUDY_WORDS  REFERENCE_WORDS
                                                a key-word run: the study and
                                                reference texts, their
                                                language and running words;
                                                kw-study-N.txt and
                                                kw-reference-N.txt hold their
                                                counts as word-list exports

Words are runs of letters (no digits, no marks), counted in upper case;
texts hold single spaces and line breaks only, so a concordance line is the
text round the hit with its line breaks shown as spaces, LINE characters
long, the hit at its middle.
"""
import math
import os
import random
import sys

LINE = 200          # characters of a concordance line
HALF = LINE // 2
SPAN = 5            # collocate horizons, each side
CHUNK = 2097152     # the reader's chunk
CLUSTER_WORDS = (2, 3)
PAIR_SPAN = 2       # words to the right of each word of an index
CLUSTER_MIN = 3     # the fewest times a cluster is kept

# Words by the code page that can write them (besides ASCII).
ASCII = ["and", "the", "of", "light", "dark", "water", "land", "day", "night", "word"]
PAGES = {
    "windows-1252": ["c\u0153ur", "c\u00e9zanne", "\u0161trba", "\u017eena", "\u00ffves", "\u00e9l\u00e8ve",
                     "na\u00efve", "fa\u00e7ade", "\u0152uvre", "\u0160ar"],
    "windows-1251": ["\u043f\u0430\u043f\u0430", "\u043f\u0451\u0442\u0440", "\u0451\u0436", "\u043c\u0438\u0440",
                     "\u0457\u0436\u0430\u043a", "\u0491\u0430\u043d\u043e\u043a", "\u0401\u043b\u043a\u0430",
                     "\u044f\u0431\u043b\u043e\u043a\u043e"],
    "windows-1250": ["\u015bwiat", "\u017ce", "\u0142\u00f3d\u017a", "\u017ar\u00f3d\u0142o", "\u0105\u0119",
                     "\u010daj", "\u0165ava", "\u0160t\u011bst\u00ed"],
}
# Letters beyond the 8-bit pages: three bytes in UTF-8 (CJK, caseless) and
# four (a CJK letter of the second plane).
WIDE = ["\u4e2d\u6587", "\u6f22\u5b57", "\U00020000\u5b57", "\U0002000b"]
UNICODE_WORDS = PAGES["windows-1252"] + PAGES["windows-1251"] + PAGES["windows-1250"] + WIDE


def words_of(text):
    """The text's words: maximal runs of letters."""
    out = []
    cur = []
    for ch in text:
        if ch.isalpha():
            cur.append(ch)
        else:
            if cur:
                out.append("".join(cur))
                cur = []
    if cur:
        out.append("".join(cur))
    return out


def word_starts(text):
    starts = []
    inside = False
    for i, ch in enumerate(text):
        if ch.isalpha():
            if not inside:
                starts.append(i)
            inside = True
        else:
            inside = False
    return starts


def pair_scores(f1, f2, j, n, window):
    """The six association scores of a node of frequency f1 and a collocate
    of frequency f2 seen j times in the windows of window positions round
    the node, n running words; 0 where a score is not defined. The window
    table's collocate column is at least the joint count (a word in the
    windows of two nodes counts for each)."""
    if j <= 0 or f1 <= 0 or f2 <= 0 or f1 > n or f2 > n:
        return [0.0] * 6
    dice = 2.0 * j / (f1 * window + f2)
    smi = math.log2(j * n / (f1 * f2))
    mi3 = math.log2(j ** 3 * n / (f1 * f2))
    z = 0.0
    if f1 < n:
        p = f2 / (n - f1)
        if p < 1.0:
            e = p * f1 * window
            var = e * (1.0 - p)
            if var > 0:
                z = (j - e) / math.sqrt(var)
    r1 = f1 * window
    c1 = max(f2, j)
    cells = [[j, r1 - j], [c1 - j, n - r1 - c1 + j]]
    ll = 0.0
    if min(min(row) for row in cells) >= 0:
        rows = [sum(row) for row in cells]
        cols = [cells[0][k] + cells[1][k] for k in range(2)]
        for a in range(2):
            for b in range(2):
                o = cells[a][b]
                if o > 0:
                    ll += o * math.log(o / (rows[a] * cols[b] / n))
        ll *= 2.0
    t = (j - f1 * f2 / n) / math.sqrt(j)
    return [dice, smi, mi3, z, ll, t]


def utf16_units(text):
    return text.encode("utf-16-le", "surrogatepass")


def line_round(flat, start):
    """The line round the hit at character `start`: HALF UTF-16 units
    before it (spaces where the text starts later) and the rest of LINE
    after it, as the engine's lines count them; a pair that an edge cuts
    leaves a U+FFFD."""
    before = len(utf16_units(flat[:start])) // 2
    units = utf16_units(flat)
    lo = before - HALF
    piece = units[2 * max(lo, 0):2 * (lo + LINE)]
    text = piece.decode("utf-16-le", "surrogatepass")
    text = "".join("\ufffd" if 0xD800 <= ord(c) <= 0xDFFF else c for c in text)
    return (" " * -lo if lo < 0 else "") + text


def make_text(rng, vocabulary, words, per_line=12, love_every=9):
    out = []
    for i in range(words):
        w = "love" if i % love_every == love_every - 1 else rng.choice(vocabulary)
        if rng.random() < 0.1:
            w = w.capitalize()
        out.append(w)
        out.append("\n" if i % per_line == per_line - 1 else " ")
    return "".join(out)


def encoded(text, codec, mark):
    data = text.encode(codec)
    if mark:
        data = {"utf-8": b"\xef\xbb\xbf", "utf-16-le": b"\xff\xfe", "utf-16-be": b"\xfe\xff"}[codec] + data
    return data


def big_text(rng, vocabulary, size_bytes, codec, one_line=False):
    """Filler without the search word, and lines holding it round every
    multiple of the chunk, where the reader cuts the text."""
    out = []
    length = 0
    edge = 1
    i = 0
    while length < size_bytes:
        near = edge * CHUNK - 6000 <= length <= edge * CHUNK + 3000
        if length > edge * CHUNK + 3000:
            edge += 1
        w = "love" if near and i % 3 == 0 else rng.choice(vocabulary)
        sep = " " if one_line or i % 10 != 9 else "\n"
        piece = w + sep
        out.append(piece)
        length += len(piece.encode(codec))
        i += 1
    return "".join(out)


UNICODE_SMALL = ["utf8.txt", "utf8-mark.txt", "utf16le.txt", "utf16be.txt", "one-e-acute.txt"]
LANGUAGES = {"latin.txt": 1033, "russian.txt": 1049, "polish.txt": 1045}
# The concordance groups: texts of one language each.
GROUPS = {
    "unicode": (1033, UNICODE_SMALL + ["big-utf8.txt", "one-line.txt"]),
    "latin": (1033, ["latin.txt"]),
    "russian": (1049, ["russian.txt", "big-1251.txt"]),
    "polish": (1045, ["polish.txt"]),
}


def write_texts(textdir, rng):
    """The corpus, written into textdir: name -> (text, bytes, length of its
    byte-order mark, codec)."""
    texts = {}

    def add(name, text, codec, mark=False):
        data = encoded(text, codec, mark)
        with open(os.path.join(textdir, name), "wb") as f:
            f.write(data)
        texts[name] = (text, data, (3 if codec == "utf-8" else 2) if mark else 0, codec)

    add("latin.txt", make_text(rng, ASCII + PAGES["windows-1252"], 700), "cp1252")
    add("russian.txt", make_text(rng, ASCII + PAGES["windows-1251"], 700), "cp1251")
    add("polish.txt", make_text(rng, ASCII + PAGES["windows-1250"], 700), "cp1250")
    add("utf8.txt", make_text(rng, ASCII + UNICODE_WORDS, 900), "utf-8")
    add("utf8-mark.txt", make_text(rng, ASCII + UNICODE_WORDS, 600), "utf-8", True)
    add("utf16le.txt", make_text(rng, ASCII + UNICODE_WORDS, 600), "utf-16-le", True)
    add("utf16be.txt", make_text(rng, ASCII + UNICODE_WORDS, 600), "utf-16-be", True)
    add("one-e-acute.txt", "the caf\u00e9 of light\n" + make_text(rng, ASCII, 300), "utf-8")
    add("big-utf8.txt", big_text(rng, ASCII + UNICODE_WORDS, 2 * CHUNK + 200000, "utf-8"), "utf-8")
    add("big-1251.txt", big_text(rng, ASCII + PAGES["windows-1251"], CHUNK + 100000, "cp1251"), "cp1251")
    add("one-line.txt", big_text(rng, ASCII + PAGES["windows-1252"], CHUNK + 50000, "utf-8", one_line=True),
        "utf-8")
    return texts


def word_list_facts(texts, lines):
    """Word lists: each 8-bit text with the small Unicode ones, in the
    language of its code page, read first, last, in the middle and in
    reverse order."""
    for eight_bit, lcid in LANGUAGES.items():
        group = [eight_bit] + UNICODE_SMALL
        orders = [group, UNICODE_SMALL + [eight_bit], UNICODE_SMALL[:2] + [eight_bit] + UNICODE_SMALL[2:],
                  list(reversed(group))]
        freq = {}
        ntexts = {}
        running = 0
        for name in group:
            seen = set()
            for w in words_of(texts[name][0]):
                u = w.upper()
                freq[u] = freq.get(u, 0) + 1
                running += 1
                if u not in seen:
                    seen.add(u)
                    ntexts[u] = ntexts.get(u, 0) + 1
        for order in orders:
            key = "+".join(order)
            lines.append("run\t%s\t%d" % (key, lcid))
            lines.append("running\t%s\t%d" % (key, running))
            for w in sorted(freq):
                lines.append("words\t%s\t%s\t%d\t%d" % (key, w, freq[w], ntexts[w]))


def key_word_facts(texts, outdir, lines):
    """Key words: an 8-bit text against Unicode ones as reference, each
    side's frequencies written as a word list's text export (UTF-16LE with a
    mark, "word TAB frequency" lines) for the key-ness recount."""
    for study, ref in ((["latin.txt"], UNICODE_SMALL), (UNICODE_SMALL, ["russian.txt"])):
        totals = []
        for side, names in (("study", study), ("reference", ref)):
            freq = {}
            for name in names:
                for w in words_of(texts[name][0]):
                    freq[w.upper()] = freq.get(w.upper(), 0) + 1
            totals.append(sum(freq.values()))
            export = "".join("%s\t%d\r\n" % (w, f) for w, f in sorted(freq.items()))
            key = "+".join(names)
            with open(os.path.join(outdir, "kw-%s-%d.txt" % (side, len(lines))), "wb") as f:
                f.write(b"\xff\xfe" + export.encode("utf-16-le", "surrogatepass"))
            totals.append(key)
        lines.append("kwrun\t%d\t%s\t%s\t%d\t%d\t%d" % (len(lines), totals[1], totals[3],
                                                       LANGUAGES.get(study[0], 1033) if len(study) == 1 else
                                                       LANGUAGES.get(ref[0], 1033), totals[0], totals[2]))


def index_pair_facts(texts, lines):
    """Index pairs: every word and each of the PAIR_SPAN words to its right
    within one text, over the small Unicode texts."""
    joint = {}
    pfreq = {}
    ptotal = 0
    for name in UNICODE_SMALL:
        ws = [w.upper() for w in words_of(texts[name][0])]
        ptotal += len(ws)
        for i, base in enumerate(ws):
            pfreq[base] = pfreq.get(base, 0) + 1
            for d in range(1, PAIR_SPAN + 1):
                if i + d < len(ws):
                    joint[(base, ws[i + d])] = joint.get((base, ws[i + d]), 0) + 1
    lines.append("pairtexts\t%s\t%d" % ("+".join(UNICODE_SMALL), ptotal))
    for (a, b), j in sorted(joint.items()):
        scores = pair_scores(pfreq[a], pfreq[b], j, ptotal, PAIR_SPAN)
        lines.append("pair\t%s\t%s\t%d\t%d\t%d\t%.9g" % (a, b, pfreq[a], pfreq[b], j, scores[4]))


class Collocates:
    """What the hits of a group gather: each collocate's count at each
    position, its totals, the texts it is found in, and the clusters."""

    def __init__(self):
        self.count = {}
        self.total = {}
        self.left = {}
        self.right = {}
        self.texts = {}
        self.clusters = {}

    def add_clusters(self, ws, j):
        """Every run of CLUSTER_WORDS words inside the window of SPAN words
        each side of the hit at word j."""
        window = [k for k in range(j - SPAN, j + SPAN + 1) if 0 <= k < len(ws)]
        for p in window:
            for n in CLUSTER_WORDS:
                if p + n - 1 <= window[-1]:
                    key = " ".join(x.upper() for x in ws[p:p + n])
                    self.clusters[key] = self.clusters.get(key, 0) + 1

    def add_window(self, ws, j, name, seen):
        for d in range(-SPAN, SPAN + 1):
            k = j + d
            if k < 0 or k >= len(ws):
                continue
            c = ws[k].upper()
            self.count[(c, 50 + d)] = self.count.get((c, 50 + d), 0) + 1
            self.total[c] = self.total.get(c, 0) + 1
            if d < 0:
                self.left[c] = self.left.get(c, 0) + 1
            if d > 0:
                self.right[c] = self.right.get(c, 0) + 1
            if (c, name) not in seen:
                seen.add((c, name))
                self.texts[c] = self.texts.get(c, 0) + 1


def hit_facts(gid, name, texts, found, lines):
    """The hits of "love" in one text, each with the byte it starts at
    (counted from hit to hit), its word number and its line; and what they
    gather of collocates and clusters."""
    text, data, mark, codec = texts[name]
    starts = word_starts(text)
    ws = words_of(text)
    flat = text.replace("\n", " ")
    seen = set()
    done_chars = 0
    done_bytes = mark
    for j, (start, w) in enumerate(zip(starts, ws)):
        if w.lower() != "love":
            continue
        done_bytes += len(text[done_chars:start].encode(codec))
        done_chars = start
        line = line_round(flat, start)
        lines.append("hit\t%s\t%s\t%d\t%d\t%s" % (gid, name, done_bytes, j + 1, line.rstrip(" ")))
        found.add_clusters(ws, j)
        found.add_window(ws, j, name, seen)


def collocate_facts(gid, names, texts, found, lines):
    """The six scores of each collocate (Dice, specific mutual information,
    MI3, z, log-likelihood, t), against the word list of the group's own
    texts; the clusters kept; the collocates by position and in total."""
    gfreq = {}
    grunning = 0
    for name in names:
        for w in words_of(texts[name][0]):
            u = w.upper()
            gfreq[u] = gfreq.get(u, 0) + 1
            grunning += 1
    for c in sorted(found.total):
        scores = pair_scores(gfreq["LOVE"], gfreq[c], found.total[c], grunning, 2 * SPAN)
        lines.append("score\t%s\t%s\t%s" % (gid, c, "\t".join("%.9g" % v for v in scores)))
    for (c, n) in sorted(found.clusters.items()):
        if n >= CLUSTER_MIN:
            lines.append("cluster\t%s\t%s\t%d" % (gid, c, n))
    for (c, p) in sorted(found.count):
        lines.append("colloc\t%s\t%s\t%d\t%d" % (gid, c, p, found.count[(c, p)]))
    for c in sorted(found.total):
        lines.append("colltot\t%s\t%s\t%d\t%d\t%d\t%d" % (gid, c, found.total[c], found.left.get(c, 0),
                                                          found.right.get(c, 0), found.texts[c]))


def concordance_facts(texts, lines):
    """The concordance of "love" over each group of texts of one language,
    and its collocates."""
    for gid, (lcid, names) in GROUPS.items():
        lines.append("group\t%s\t%d\t%s" % (gid, lcid, "+".join(names)))
        found = Collocates()
        for name in names:
            hit_facts(gid, name, texts, found, lines)
        collocate_facts(gid, names, texts, found, lines)


def main():
    outdir = sys.argv[1]
    textdir = os.path.join(outdir, "texts")
    os.makedirs(textdir, exist_ok=True)
    texts = write_texts(textdir, random.Random(20261217))
    lines = []
    word_list_facts(texts, lines)
    key_word_facts(texts, outdir, lines)
    index_pair_facts(texts, lines)
    concordance_facts(texts, lines)
    with open(os.path.join(outdir, "expected.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
