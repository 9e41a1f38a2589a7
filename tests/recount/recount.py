#!/usr/bin/env python3
"""Makes the recount corpus and counts it again with nothing but the
standard library.

    recount.py OUTDIR

writes the texts into OUTDIR/texts and, into OUTDIR/expected.txt, one
tab-separated line per fact the engine must agree with:

    run     RUN  LCID  MINLEN                   a word-list run: its texts
                                                (names joined by "+", in
                                                reading order), its language,
                                                its minimum word length
    running RUN  N                              its running words
    words   RUN  RANK  WORD  FREQUENCY  TEXTS   its word list, in alphabetical
                                                order (RANK: the place in it,
                                                shared by entries a sort may
                                                leave in either order)
    group   GROUP  LCID  TEXTS  SEARCH  TAGS    a concordance run of SEARCH,
                                                its default tags "ignored"
                                                (taken out) or "kept" (read
                                                as text)
    hit     GROUP  RANK  TEXT  BYTE  WORD  LENGTH  PERCENT  MIDPOINT  LINE
                                                each line, in the order of
                                                its text's name and its word
                                                number, RANK its place in the
                                                concordance's own order (by
                                                the hit's word): the
                                                byte its word starts at in
                                                its file, its word number in
                                                its text, the hit's length in
                                                characters, the per cent of
                                                the file before that byte,
                                                the hit's place in the line,
                                                the line's text
    reread  GROUP  TEXT  BYTE  MIDPOINT  CENTRE the first lines of each text
                                                read again from it, widened:
                                                the hit's place in the wider
                                                line, and the LINE characters
                                                round it
    colloc  GROUP  WORD  POSITION  COUNT        collocates of "love", 5 words
    colltot GROUP  RANK  WORD  TOTAL  LEFT  RIGHT  TEXTS
                                                each side (position 50 the
                                                node), the totals in the
                                                order of the collocate list
                                                (the most frequent first)
    cluster GROUP  RANK  CLUSTER  FREQUENCY     clusters of 2 and 3 words in
                                                the 5 words each side, kept
                                                from 3 times, the most
                                                frequent first
    score   GROUP  WORD  DICE  MI  MI3  Z  LL  T   its six scores against the
                                                word list of the group's texts
    pairtexts TEXTS  N                          an index of these texts, N
                                                running words
    pair    SIDE  RANK  W1  W2  F1  F2  JOINT  DICE  MI  MI3  Z  LL  T
                                                each pair of it: W2 within
                                                PAIR_SPAN words right of W1
                                                (SIDE "right") or either side
                                                of it ("both"), and its six
                                                scores
    kwrun   N  STUDY  REFERENCE  LCID  STUDY_WORDS  REFERENCE_WORDS
                                                a key-word run: the study and
                                                reference texts, their
                                                language and running words;
                                                kw-study-N.txt and
                                                kw-reference-N.txt hold their
                                                counts as word-list exports

A word begins at a letter, a digit or a combining mark and runs on through
letters, digits, marks, and an apostrophe or a hyphen standing between two of them (the default
settings: hyphens do not separate words); a word holding a digit is a
number, which a word list counts as "#" (numbers are not kept by default).
Words are counted in upper case. In a plain text each default tag ("<" to
the next ">") is taken out: a tag inside a word leaves it whole. An 8-bit
text is read in the code page of the run's language; in a language whose
letters may be written with combining marks (Vietnamese, Thai) a text is
read as precomposed characters (NFC), its bytes those of the file; a page (".htm",
beginning "<html>") by the text Python's html.parser finds in it; an XML
text is a plain text (its references stay as written). A concordance line
is the text round the hit, LINE characters, the hit at its middle, then
compacted as the concordance shows it: tags outside the hit dropped, a run
of spaces and line breaks one space, so that the hit's place moves left by
what was dropped before it.

The association scores follow their published definitions, each named in
pair_scores with where the engine's form differs from it and why.
"""
import array
import html.parser
import itertools
import math
import os
import random
import re
import sys
import unicodedata

LINE = 200          # characters of a concordance line
HALF = LINE // 2
SPAN = 5            # collocate horizons, each side
CHUNK = 2097152     # the reader's chunk
CLUSTER_WORDS = (2, 3)
PAIR_SPAN = 2       # words to the right of each word of an index
CLUSTER_MIN = 3     # the fewest times a cluster is kept
REREAD_WIDENING = 2000  # the characters a line read again from its text gains
REREAD_PER_TEXT = 12    # the lines of each text of a group read again

# Words by the code page that can write them (besides ASCII).
PLAIN = ["and", "the", "of", "light", "dark", "water", "land", "day", "night", "word"]
# With the words the wildcards find besides "love".
ASCII = PLAIN + ["above", "glove", "lovely", "loved", "novel"]
PAGES = {
    "windows-1252": ["c\u0153ur", "c\u00e9zanne", "\u0161trba", "\u017eena", "\u00ffves", "\u00e9l\u00e8ve",
                     "na\u00efve", "fa\u00e7ade", "\u0152uvre", "\u0160ar"],
    "windows-1251": ["\u043f\u0430\u043f\u0430", "\u043f\u0451\u0442\u0440", "\u0451\u0436", "\u043c\u0438\u0440",
                     "\u0457\u0436\u0430\u043a", "\u0491\u0430\u043d\u043e\u043a", "\u0401\u043b\u043a\u0430",
                     "\u044f\u0431\u043b\u043e\u043a\u043e"],
    "windows-1250": ["\u015bwiat", "\u017ce", "\u0142\u00f3d\u017a", "\u017ar\u00f3d\u0142o", "\u0105\u0119",
                     "\u010daj", "\u0165ava", "\u0160t\u011bst\u00ed"],
}
VIETNAMESE = ["caf\u00e9", "cafe\u0301", "nh\u00e0", "nha\u0300", "v\u00e0ng", "va\u0300ng"]
# Words of languages that write marks, each language's words as written
# precomposed (NFC): Vietnamese (its letters decomposed to a base and a tone
# mark, or to a base and two marks), French and Greek (letters with accents),
# Thai (vowel and tone marks above and below), Arabic (short vowels), and
# Chinese for a double-byte code page.
MARKED_WORDS = {
    "vi": ["t\u00f4i", "kh\u00f4ng", "th\u1ec3", "\u0111\u1ebfn", "\u0111\u01b0\u1ee3c", "ng\u01b0\u1eddi",
           "n\u01b0\u1edbc", "vi\u1ec7t", "nam", "h\u1ecdc"],
    "fr": ["caf\u00e9", "noir", "un", "\u00e9l\u00e8ve", "\u00e9t\u00e9", "o\u00f9", "tr\u00e8s",
           "for\u00eat", "gar\u00e7on", "na\u00efve"],
    "el": ["\u03ba\u03b1\u03b9", "\u03c4\u03bf", "\u03bd\u03b5\u03c1\u03cc",
           "\u03b7\u03bc\u03ad\u03c1\u03b1", "\u03c6\u03c9\u03c2", "\u03bb\u03cc\u03b3\u03bf\u03c2",
           "\u03ac\u03bd\u03b8\u03c1\u03c9\u03c0\u03bf\u03c2", "\u03c8\u03c5\u03c7\u03ae",
           "\u03b8\u03ac\u03bb\u03b1\u03c3\u03c3\u03b1", "\u03b5\u03af\u03bd\u03b1\u03b9"],
    "th": ["\u0e43\u0e0a\u0e49", "\u0e17\u0e35\u0e48", "\u0e19\u0e49\u0e33", "\u0e44\u0e21\u0e48",
           "\u0e44\u0e14\u0e49", "\u0e04\u0e19", "\u0e1a\u0e49\u0e32\u0e19", "\u0e41\u0e25\u0e30",
           "\u0e40\u0e1b\u0e47\u0e19", "\u0e01\u0e34\u0e19"],
    "ar": ["\u0627\u0644\u0628\u064a\u062a\u0650", "\u0643\u062a\u0627\u0628\u064c", "\u0641\u064a",
           "\u0645\u0646", "\u0627\u0644\u0645\u0627\u0621\u064f", "\u0639\u0644\u0649",
           "\u0642\u0644\u0645\u064c", "\u0647\u0630\u0627", "\u0648\u0644\u062f\u064c",
           "\u0628\u0627\u0628\u064c"],
    "zh": ["\u4e2d\u6587", "\u6c49\u5b57", "\u6211\u4eec", "\u5b66\u4e60", "\u4eca\u5929",
           "\u5929\u6c14", "\u5f88\u597d", "\u670b\u53cb"],
}
# A tag inside a word, and the word it holds as a word of its own.
TAG_INSIDE = ['<w>bir<ptr target="x"/>den</w>', "<w>bir</w>", "bir", "bir<i>den</i>", "<b>bir</b>den"]
# Letters beyond the 8-bit pages: three bytes in UTF-8 (CJK, caseless) and
# four (a CJK letter of the second plane).
WIDE = ["\u4e2d\u6587", "\u6f22\u5b57", "\U00020000\u5b57", "\U0002000b"]
UNICODE_WORDS = PAGES["windows-1252"] + PAGES["windows-1251"] + PAGES["windows-1250"] + WIDE


# The combining marks of the first plane: a mark goes on with the word it
# stands in (a text may write a letter as its base and its marks).
MARK_CHARS = "".join(chr(c) for c in range(0x300, 0x10000) if unicodedata.category(chr(c)).startswith("M"))
# A word character: a letter, a digit or a mark.
WORD_CHAR = r"(?:[^\W_]|[%s])" % re.escape(MARK_CHARS)
# The characters a word may hold between two of its letters or digits, as
# the default settings give them: the apostrophe, and the hyphen (hyphens do
# not separate words).
INSIDE_WORD = "'-"
# A default tag: "<" to the next ">" with no "<" between.
TAG = re.compile(r"<[^<>]*>")
# The same words in a text without tags, found faster: letters, digits and
# marks ("\w" less "_", and the marks), joined by single characters of
# INSIDE_WORD.
PLAIN_WORD = re.compile(r"%s+(?:[%s]%s+)*" % (WORD_CHAR, re.escape(INSIDE_WORD), WORD_CHAR))


def is_word_char(c):
    return c.isalpha() or c.isdigit() or unicodedata.category(c).startswith("M")
DIGIT = re.compile(r"\d")


def tag_mask(text):
    """For each character of the text, whether it belongs to a default tag."""
    hidden = [False] * len(text)
    for m in TAG.finditer(text):
        for i in range(m.start(), m.end()):
            hidden[i] = True
    return hidden


def tokens(text, tags=False):
    """The text's words as (start, end, word, is_number), end past the
    word's run, the tags it ends on included: a word begins at a
    letter or a digit and runs on through letters, digits and the characters
    of INSIDE_WORD that stand between two of them; a word holding a digit is
    a number. With tags, each default tag is taken out of the text first:
    its characters neither begin nor end a word, so that a tag inside a word
    leaves it whole, and a mark beside a tag is not between two letters."""
    if not tags:
        return [(m.start(), m.end(), m.group(), DIGIT.search(m.group()) is not None)
                for m in PLAIN_WORD.finditer(text)]
    hidden = tag_mask(text)

    def wordy(i):
        return 0 <= i < len(text) and not hidden[i] and is_word_char(text[i])

    out = []
    i = 0
    while i < len(text):
        if not wordy(i):
            i += 1
            continue
        start = i
        kept = []
        while i < len(text):
            if hidden[i]:
                i += 1
                continue
            if wordy(i) or (text[i] in INSIDE_WORD and wordy(i - 1) and wordy(i + 1)):
                kept.append(text[i])
                i += 1
                continue
            break
        word = "".join(kept)
        out.append((start, i, word, any(c.isdigit() for c in word)))
    return out


def words_of(text, tags=False):
    """The text's words."""
    return [w for _, _, w, _ in tokens(text, tags)]


def listed_words_of(text, tags=False):
    """The words as a word list counts them: a number (numbers are not kept
    by default) as "#"."""
    return ["#" if number else w for _, _, w, number in tokens(text, tags)]


def pair_scores(f1, f2, j, n, window):
    """The six association scores of a node of frequency f1 and a collocate
    of frequency f2 seen j times in the windows of window positions round
    the node, n running words; 0 where a score is not defined.

    The table the scores stand on is the contingency table of surface
    cooccurrence in Evert, "The Statistics of Word Cooccurrences: Word Pairs
    and Collocations" (2004; and "Corpora and collocations", 2008, on
    cooccurrence within a span): O11 = j, the row R1 = f1 * window (the positions of
    the node's windows, one window of `window` positions per occurrence of
    the node), the column C1 = f2, N = n, and E11 = R1 * C1 / N. Against the
    published definitions:
    - Dice (Dice 1945, "Measures of the amount of ecologic association
      between species"; as Smadja, McKeown and Hatzivassiloglou 1996 apply it
      to collocations): 2|X and Y| / (|X| + |Y|), in Evert's table form
      2 * O11 / (R1 + C1) = 2j / (f1 * window + f2). Smadja's own counts
      give 2j / (f1 + f2), the same for window 1.
    - specific mutual information (Church and Hanks 1990, "Word association
      norms, mutual information, and lexicography"): log2(j * n / (f1 * f2)),
      their formula as published. Evert's surface form log2(O11 / E11) puts
      the window into E11 and so is lower by log2(window); the engine keeps
      Church and Hanks's form, the one its stored lists have always held.
    - MI3 (Daille 1994, "Approche mixte pour l'extraction automatique de
      terminologie"; Oakes 1998, "Statistics for Corpus Linguistics"):
      log2(j^3 * n / (f1 * f2)), as published, the window left out as for MI.
    - z (Berry-Rogghe 1973, "The computation of collocations and their
      relevance in lexical studies"): p = f2 / (n - f1), E = p * f1 * window,
      (j - E) / sqrt(E * (1 - p)), as published: her E already counts the
      f1 * window positions (her span S is the window).
    - log-likelihood (Dunning 1993, "Accurate methods for the statistics of
      surprise and coincidence"): G2 = 2 * sum of O * ln(O / E) over the
      2 x 2 table, on Evert's table above, with one change: the column is
      max(f2, j), not f2. A word in the overlapping windows of two nodes
      counts for each, so j can pass f2, and Dunning's cell C1 - O11 would
      be negative; the engine raises the column to j so that every cell is
      a count. With window 1 and j <= f2 the table is Dunning's.
    - t (Church, Gale, Hanks and Hindle 1991, "Using statistics in lexical
      analysis"): (j - E) / sqrt(j) with E = f1 * f2 / n, as published.
      Evert's surface form takes E11 = f1 * window * f2 / n; the engine keeps
      the published E, as for MI."""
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


# The 8-bit pages that write a letter in two bytes.
DOUBLE_BYTE = {"gbk"}


class LineSource:
    """A text as its concordance lines are cut from it: its UTF-16 units,
    each marked where it belongs to a default tag."""

    def __init__(self, text, tags, codec="utf-16-le"):
        self.codec = codec if codec in DOUBLE_BYTE else None
        if self.codec:
            # A double-byte page's text is read as its bytes: a line holds
            # bytes, a letter two of them.
            self.units = array.array("B", text.encode(codec))
            self.unit_of_char = list(itertools.accumulate((len(c.encode(codec)) for c in text), initial=0))
        else:
            self.units = array.array("H")
            self.units.frombytes(text.encode("utf-16-le", "surrogatepass"))
            if sys.byteorder == "big":
                self.units.byteswap()
            self.unit_of_char = list(itertools.accumulate((2 if ord(c) > 0xFFFF else 1 for c in text), initial=0))
        self.hidden = bytearray(len(self.units))
        if tags:
            for m in TAG.finditer(text):
                first, last = self.unit_of_char[m.start()], self.unit_of_char[m.end()]
                self.hidden[first:last] = b"\x01" * (last - first)

    def line(self, hit, length, width, centre=None, widened=False):
        """The line of `width` units round the hit at unit `hit`, `length`
        units long, and its midpoint: width // 2 units before the hit and
        the rest after it (spaces before the text's start), then compacted
        as the concordance shows it. The tags outside the hit and those just
        before it are dropped (a tag that begins inside the hit or touches
        its start stays whole); a run of spaces and line breaks becomes one
        space. The midpoint is where the hit's first unit lands; a pair that
        an edge cuts leaves a U+FFFD. With centre, only that many units of
        the line round its midpoint are given."""
        half = width // 2
        lo = hit - half
        pad = max(0, -lo)
        first = max(lo, 0)
        last = min(first + width - pad, len(self.units))
        span_start = hit
        while span_start > first and self.hidden[span_start - 1]:
            span_start -= 1
        out = []
        midpoint = None
        run_kept = False
        for i in range(first, last):
            if i == hit:
                midpoint = len(out)
            if self.hidden[i]:
                if i == first or not self.hidden[i - 1]:
                    run_kept = span_start <= i < hit + max(length, 1)
                if not run_kept:
                    continue
            u = self.units[i]
            if u <= 32:
                if out and out[-1] == 32:
                    continue
                u = 32
            out.append(u)
        if midpoint is None:
            midpoint = len(out)
        out = [32] * pad + out
        midpoint += pad
        if centre is not None:
            out = (out + [32] * centre)[midpoint - centre // 2:midpoint - centre // 2 + centre]
        if self.codec:
            # A letter an edge cuts leaves a U+FFFD for its byte. Widened,
            # the midpoint counts the letters before it.
            if widened:
                midpoint = len(bytes(out[:midpoint]).decode(self.codec, "replace"))
            return bytes(out).decode(self.codec, "replace"), midpoint
        text = b"".join(u.to_bytes(2, "little") for u in out).decode("utf-16-le", "surrogatepass")
        text = "".join("\ufffd" if 0xD800 <= ord(c) <= 0xDFFF else c for c in text)
        return text, midpoint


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


def edge_text(rng, vocabulary, codec):
    """A text longer than a chunk whose line ends on the last byte of the
    reader's first chunk ("love" just before it), whose next chunk begins
    with "love", and which ends on "love" with no line break after it: the
    last character of each buffer."""
    head = big_text(rng, vocabulary, CHUNK - 400, codec)
    # Up to the "love" whose line (HALF characters each side of its hit)
    # reaches the chunk's last character and the first of the next: one-letter
    # words, and "of" first when the room is odd; then one-letter words, and
    # "of" among them, up to the last "love" of the chunk.
    at = CHUNK - HALF + 1
    pad = at - len(head.encode(codec))
    fill = ("of " if pad % 2 else "") + "x " * ((pad - 3) // 2 if pad % 2 else pad // 2)
    fill += "love of " + "x " * ((CHUNK - 5 - at - len("love of ")) // 2)
    tail = big_text(rng, vocabulary, 100000, codec)
    text = head + fill + "love\n" + "love " + tail + "love"
    data = text.encode(codec)
    assert data[CHUNK - 1:CHUNK] == b"\n" and data[CHUNK - 5:CHUNK - 1] == b"love" and data[at:at + 4] == b"love"
    return text


# Character references of every kind, each with the text it stands for:
# named with and without ";" (the old names), decimal and hexadecimal in
# either case, the 128 to 159 that pages mean as Windows-1252, escaped mark-up
# and an escaped reference, and references that stand for nothing.
REFERENCES = [
    "&lt;yes|no&gt;", "&amp;lt;", "caf&eacute;", "&Eacute;TAT", "&#233;l&#xE8;ve", "&#X4C;OVE", "&copy fort",
    "&ampx", "&#150;", "dash&mdash;here", "&nbsp;", "&quot;q&quot;", "&apos;", "&unknown;", "&#1078;&#x436;",
    "&#x20000;", "na&iuml;ve", "&AElig;ther", "l&#111;ve", "&lt;/p&gt;", "&lt;!-- not a comment --&gt;",
]
BLOCKS = {"p", "div", "br", "hr", "li", "ul", "h1", "h2", "table", "tr", "td", "body", "head", "title"}


def html_page(rng, vocabulary, paragraphs=40):
    """A page that begins with "<html>": words in paragraphs with tags inside
    and between words, attributes holding ">", comments, scripts and styles
    holding words, a processing instruction, and every kind of reference."""
    out = ["<html><head><title>the page</title>\n<style>p { color: red } .love { }</style>\n",
           "<script>var love = \"<p>dark</p>\"; if (a < b) { night(); }</script></head>\n<body>\n"]
    for k in range(paragraphs):
        words = [rng.choice(vocabulary) for _ in range(12)]
        words[3] = "love"
        words[5] = rng.choice(REFERENCES)
        words[7] = "<b>" + words[7] + "</b>"
        w = words[9]
        if len(w) > 2:
            words[9] = w[:1] + "<i>" + w[1:] + "</i>"
        if k % 5 == 0:
            words[10] = "<!-- dark &lt;water&gt; <p> -->"
        if k % 7 == 0:
            words[11] = '<a title="x > y" href=\'z\'>word</a>'
        if k % 9 == 0:
            words[2] = "<?pi light ?>"
        if k % 4 == 0:
            words[6] = words[6] + "<br>" + rng.choice(vocabulary)
        out.append("<p class=x>" + " ".join(words) + "</p>\n")
    out.append("<div>a < b &amp; land</div>\n</body></html>\n")
    return "".join(out)


class PageText(html.parser.HTMLParser):
    """The text of a page as Python's own HTML parser reads it: references
    decoded in the text, comments, scripts, styles and tags away, a block's
    start or end and each <br> a line end."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.raw = 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.raw += 1
        if tag in BLOCKS:
            self.parts.append("\n")

    def handle_endtag(self, tag):
        if tag in ("script", "style"):
            self.raw -= 1
        if tag in BLOCKS:
            self.parts.append("\n")

    def handle_data(self, data):
        if self.raw == 0:
            self.parts.append(data)


def page_text(page):
    parser = PageText()
    parser.feed(page)
    parser.close()
    return "".join(parser.parts)


# Words with apostrophes, hyphens and digits, and default tags round, inside
# and between words, as a plain text holds them.
MARKED = ["don't", "o'clock", "rock'n'roll", "l'amour", "love's", "well-known", "x-ray", "1990", "3rd", "x2", "4-4",
          "3.5", "2,000", "dogs'", "'tis", "love--light", "-love-", "(love)", "day.", "<b>love</b>", "<i>dark</i>",
          "lo<i>ve</i>", "<p>", "</p>", "<br/>", "don\u2019t", "\"night\""]
# References as an XML text holds them: with the default settings a text
# that is not a page keeps them as written, its tags taken out.
XML_REFERENCES = ["&lt;yes|no&gt;", "&amp;lt;", "caf&eacute;", "&#233;l&#xE8;ve", "&#X4C;OVE", "&quot;q&quot;",
                  "&apos;", "l&#111;ve", "&lt;/p&gt;", "&#x20000;", "&#1078;&#x436;", "&unknown;"]


def xml_text(rng, vocabulary, encoding, paragraphs=40):
    """An XML text: a declaration, a document type, elements with
    attributes, empty elements, comments and references of every kind."""
    out = ['<?xml version="1.0" encoding="%s"?>\n<!DOCTYPE text SYSTEM "text.dtd">\n' % encoding,
           "<text id=\"t1\" xml:lang='en'>\n"]
    for k in range(paragraphs):
        words = [rng.choice(vocabulary) for _ in range(12)]
        words[3] = "love"
        words[5] = rng.choice(XML_REFERENCES)
        words[7] = '<hi rend="it">' + words[7] + "</hi>"
        if k % 5 == 0:
            words[10] = "<!-- dark water -->"
        if k % 6 == 0:
            words[1] = words[1] + '<pb n="%d"/>' % k
        out.append('<p n="%d">' % k + " ".join(words) + "</p>\n")
    out.append("</text>\n")
    return "".join(out)


UNICODE_SMALL = ["utf8.txt", "utf8-mark.txt", "utf16le.txt", "utf16be.txt", "utf16le-bare.txt", "utf16be-bare.txt",
                 "one-e-acute.txt"]
LANGUAGES = {"latin.txt": 1033, "russian.txt": 1049, "polish.txt": 1045}
# The concordance groups: texts of one language each.
# The concordance groups: texts of one language each, and the search word;
# the groups of "love" are also counted for collocates and clusters.
GROUPS = {
    "unicode": (1033, UNICODE_SMALL + ["big-utf8.txt", "one-line.txt"], "love"),
    "latin": (1033, ["latin.txt", "big-1252.txt"], "love"),
    "russian": (1049, ["russian.txt", "big-1251.txt"], "love"),
    "polish": (1045, ["polish.txt", "big-1250.txt"], "love"),
    # A leading, a trailing and a word-inside wildcard, and search words
    # beyond ASCII in 8-bit and Unicode texts.
    "ends-ove": (1033, UNICODE_SMALL + ["latin.txt"], "*ove"),
    "starts-lov": (1033, UNICODE_SMALL, "lov*"),
    "holds-ov": (1049, ["russian.txt", "utf16le-bare.txt", "utf16be-bare.txt"], "*ov*"),
    "eleve": (1033, ["latin.txt", "utf8.txt", "utf16le-bare.txt"], "\u00e9l\u00e8ve"),
    "mir": (1049, ["russian.txt", "utf16be-bare.txt"], "\u043c\u0438\u0440"),
    "swiat": (1045, ["polish.txt", "big-1250.txt"], "\u015bwiat"),
    # Words with apostrophes, hyphens and digits, and tags, in plain and XML
    # texts.
    "marks": (1033, ["marks.txt", "marks-1252.txt", "marks-utf16.txt"], "love"),
    "xml": (1033, ["doc-utf8.xml", "doc-1252.xml", "doc-utf16.xml"], "love"),
    # Words with marks: precomposed and decomposed, in UTF-8, UTF-16 and the
    # language's code page; the decomposed texts of a language whose letters
    # may be written so are read precomposed.
    "vietnamese-nfc": (1066, ["vi-nfc-utf8.txt", "vi-nfc-utf16.txt"], "kh\u00f4ng"),
    "vietnamese-nfd": (1066, ["vi-nfd-utf8.txt", "vi-nfd-utf16.txt", "vi-1258.txt"], "kh\u00f4ng"),
    "french-nfc": (1036, ["fr-nfc-utf8.txt", "fr-1252.txt"], "noir"),
    "french-nfd": (1036, ["fr-nfd-utf8.txt", "fr-nfd-utf16.txt"], "noir"),
    "greek-nfc": (1032, ["el-nfc-utf8.txt", "el-1253.txt"], "\u03c4\u03bf"),
    "greek-nfd": (1032, ["el-nfd-utf8.txt", "el-nfd-utf16.txt"], "\u03c4\u03bf"),
    "thai": (1054, ["th-utf8.txt", "th-utf16.txt", "th-874.txt"], "\u0e43\u0e0a\u0e49"),
    "arabic": (1025, ["ar-utf8.txt", "ar-1256.txt"], "\u0641\u064a"),
    "chinese-936": (2052, ["zh-936.txt", "zh-utf8.txt"], "\u4e2d\u6587"),
    # A tag inside a word: with the default tags taken out the word is whole
    # (and "bir" is found only as a word of its own); with them read as text
    # the tag's brackets part it.
    "tag-inside": (1033, ["tags-utf8.txt", "tags-utf16.txt"], "bir"),
    "tag-kept": (1033, ["kept-tags-utf8.txt"], "bir"),
}
# The groups of words with marks and tags inside words: their collocates
# and clusters are recounted as those of "love" are.
MARKED_GROUPS = {"vietnamese-nfc", "vietnamese-nfd", "french-nfc", "french-nfd", "greek-nfc", "greek-nfd", "thai",
                 "arabic", "chinese-936", "tag-inside", "tag-kept"}
# The groups whose collocates and clusters are not recounted.
NO_COLLOCATES = {"marks", "xml", "tag-kept"}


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
    # UTF-16 without a byte-order mark, told by its bytes alone.
    add("utf16le-bare.txt", make_text(rng, ASCII + UNICODE_WORDS, 500), "utf-16-le")
    add("utf16be-bare.txt", make_text(rng, ASCII + UNICODE_WORDS, 500), "utf-16-be")
    add("one-e-acute.txt", "the caf\u00e9 of light\n" + make_text(rng, ASCII, 300), "utf-8")
    add("big-utf8.txt", big_text(rng, ASCII + UNICODE_WORDS, 2 * CHUNK + 200000, "utf-8"), "utf-8")
    add("big-1251.txt", big_text(rng, ASCII + PAGES["windows-1251"], CHUNK + 100000, "cp1251"), "cp1251")
    add("one-line.txt", big_text(rng, ASCII + PAGES["windows-1252"], CHUNK + 50000, "utf-8", one_line=True),
        "utf-8")
    add("big-1252.txt", edge_text(rng, ASCII + PAGES["windows-1252"], "cp1252"), "cp1252")
    add("big-1250.txt", edge_text(rng, ASCII + PAGES["windows-1250"], "cp1250"), "cp1250")
    add("page-utf8.htm", html_page(rng, ASCII + UNICODE_WORDS[:18]), "utf-8")
    add("page-1252.htm", html_page(rng, ASCII + PAGES["windows-1252"]), "cp1252")
    add("page-utf16.htm", html_page(rng, ASCII + UNICODE_WORDS), "utf-16-le", True)
    add("marks.txt", make_text(rng, PLAIN + MARKED, 800), "utf-8")
    add("marks-1252.txt", make_text(rng, PLAIN + MARKED + PAGES["windows-1252"], 800), "cp1252")
    add("marks-utf16.txt", make_text(rng, PLAIN + MARKED + UNICODE_WORDS, 800), "utf-16-le", True)
    add("doc-utf8.xml", xml_text(rng, ASCII + UNICODE_WORDS, "UTF-8"), "utf-8")
    add("doc-1252.xml", xml_text(rng, ASCII + PAGES["windows-1252"], "windows-1252"), "cp1252")
    add("doc-utf16.xml", xml_text(rng, ASCII + UNICODE_WORDS, "UTF-16"), "utf-16-le", True)
    # Windows-1258 writes a letter either whole or as a letter and a mark:
    # both forms of a word are one word once the text is Unicode.
    add("vietnamese.txt", make_text(rng, PLAIN + VIETNAMESE, 700), "cp1258")
    for lang, pages in (("vi", ["cp1258"]), ("fr", ["cp1252"]), ("el", ["cp1253"]), ("th", ["cp874"]),
                        ("ar", ["cp1256"]), ("zh", ["gbk"])):
        nfc = make_text(rng, PLAIN + MARKED_WORDS[lang], 1500)
        nfd = unicodedata.normalize("NFD", nfc)
        if lang in ("vi", "fr", "el"):
            add("%s-nfc-utf8.txt" % lang, nfc, "utf-8")
            add("%s-nfd-utf8.txt" % lang, nfd, "utf-8")
            add("%s-nfd-utf16.txt" % lang, nfd, "utf-16-le", True)
            add("%s-nfc-utf16.txt" % lang, nfc, "utf-16-le", True)
        else:
            add("%s-utf8.txt" % lang, nfd, "utf-8")
            add("%s-utf16.txt" % lang, nfd, "utf-16-le", True)
        for page in pages:
            name = "%s-%s.txt" % (lang, page[2:] if page.startswith("cp") else "936")
            add(name, page_form(nfc, page), page)
    tagged = make_text(rng, PLAIN + TAG_INSIDE, 1200)
    add("tags-utf8.txt", tagged, "utf-8")
    add("tags-utf16.txt", tagged, "utf-16-le", True)
    add("kept-tags-utf8.txt", tagged, "utf-8")
    return texts


def page_form(text, page):
    """The text as an 8-bit page writes it: each letter whole where the page
    has it, else as the page's base letter and marks (Windows-1258 writes
    its tones as marks)."""
    out = []
    for ch in text:
        try:
            ch.encode(page)
            out.append(ch)
            continue
        except UnicodeEncodeError:
            pass
        parts = unicodedata.normalize("NFD", ch)
        base, marks = parts[0], parts[1:]
        forms = (unicodedata.normalize("NFC", base + "".join(kept)) + "".join(m for m in marks if m not in kept)
                 for n in range(len(marks) - 1, -1, -1) for kept in itertools.combinations(marks, n))
        for form in forms:
            try:
                form.encode(page)
                out.append(form)
                break
            except UnicodeEncodeError:
                continue
        else:
            raise ValueError("%r cannot be written in %s" % (ch, page))
    return "".join(out)


MARKS = ["marks.txt", "marks-1252.txt", "marks-utf16.txt"]
XML_TEXTS = ["doc-utf8.xml", "doc-1252.xml", "doc-utf16.xml"]


def plain(name):
    """Whether a text is plain text, its default tags taken out (a page is
    read by its text; a text named "kept-" is read with its tags as text)."""
    return not name.endswith(".htm") and not name.startswith("kept-")


CODE_PAGE = {1033: "cp1252", 1036: "cp1252", 1049: "cp1251", 1045: "cp1250", 1066: "cp1258", 1032: "cp1253",
             1054: "cp874", 1025: "cp1256", 2052: "gbk"}
# The languages whose letters may be written with combining marks: their
# texts are read as precomposed characters.
COMBINING = {1066, 1054}

# Alphabetical order, as the Common Locale Data Repository's root collation
# (the Unicode Collation Algorithm, Unicode Technical Standard #10, with
# CLDR's root table) and its tailorings order the words of this corpus:
# scripts Latin, then Cyrillic, then Han (Cyrillic first in Russian, whose
# tailoring reorders its script ahead); a letter first by its base letter,
# its accents and stroke only breaking ties; the ligatures as their two
# letters; the letters a language's alphabet adds after a base letter; Han
# characters by radical and stroke count (the Unihan database's kRSUnicode),
# then by code point.
CYRILLIC = "\u0410\u0411\u0412\u0413\u0490\u0414\u0415\u0404\u0416\u0417\u0418\u0406\u0419\u041a\u041b" \
           "\u041c\u041d\u041e\u041f\u0420\u0421\u0422\u0423\u0424\u0425\u0426\u0427\u0428\u0429\u042a" \
           "\u042b\u042c\u042d\u042e\u042f"
EXPANDED = {"\u0152": "OE", "\u0153": "oe", "\u00c6": "AE", "\u00e6": "ae", "\u00df": "ss",
            # "l" with a stroke: "l" and the stroke, which Unicode does not
            # decompose (U+0335, the short stroke overlay, stands for it).
            "\u0141": "L\u0335", "\u0142": "l\u0335"}
# The Polish alphabet: a, \u0105, b, c, \u0107, ... z, \u017a, \u017c.
ALPHABET_AFTER = {
    1045: {"\u0105": ("a", 1), "\u0107": ("c", 1), "\u0119": ("e", 1), "\u0142": ("l", 1), "\u0144": ("n", 1),
           "\u00f3": ("o", 1), "\u015b": ("s", 1), "\u017a": ("z", 1), "\u017c": ("z", 2)},
}
PUNCTUATION_ORDER = "-'#"
SCRIPTS_FIRST = {1049: ("cyrillic", "latin", "han")}
RADICAL_STROKE = {"\u4e2d": (2, 3), "\u6587": (67, 0), "\u6f22": (85, 11), "\u5b57": (39, 3),
                  "\U00020000": (1, 0), "\U0002000b": (1, 2)}


def collation_key(word, lcid):
    """A key whose order is the alphabetical order of words in the
    language: the letters without their accents, then the accents, then
    the case."""
    tailored = ALPHABET_AFTER.get(lcid, {})
    scripts = SCRIPTS_FIRST.get(lcid, ("latin", "cyrillic", "han"))
    primary, secondary, tertiary = [], [], []
    for ch in unicodedata.normalize("NFC", word):
        low = ch.lower()
        if low in tailored:
            base, rank = tailored[low]
            primary.append((scripts.index("latin"), ord(base), rank))
            secondary.append(())
            tertiary.append(ch != low)
            continue
        for part in EXPANDED.get(ch, ch):
            letters = unicodedata.normalize("NFD", part)
            base, marks = letters[0], tuple(ord(m) for m in letters[1:])
            if unicodedata.category(base).startswith("M"):
                secondary[-1] = secondary[-1] + (ord(base),)
                continue
            if not base.isalpha():
                # Punctuation and symbols weigh less than any letter, in
                # the root table's order ("-" before "'" before "#").
                primary.append((-1, PUNCTUATION_ORDER.index(base)))
                secondary.append(())
                tertiary.append(False)
                continue
            if "\u0400" <= base <= "\u04ff":
                primary.append((scripts.index("cyrillic"), CYRILLIC.index(base.upper()), 0))
            elif ord(base) >= 0x2e80:
                primary.append((scripts.index("han"),) + RADICAL_STROKE[base] + (ord(base),))
            else:
                primary.append((scripts.index("latin"), ord(base.lower()), 0))
            secondary.append(marks)
            tertiary.append(base != base.lower())
    return primary, secondary, tertiary


def ranked(items, key):
    """The items in the order of key, each with its rank: the number of
    smaller keys before it, so that items whose keys are equal (and which a
    sort may leave in any order) share one."""
    out = []
    rank = 0
    last = None
    for i, item in enumerate(sorted(items, key=key)):
        k = key(item)
        if i > 0 and k != last:
            rank = i
        last = k
        out.append((rank, item))
    return out

MIN_LENGTH = 3      # the minimum word length of the runs that set one


def run_text(texts, name, lcid):
    """A text as a run in language lcid reads it: an 8-bit text in the
    language's code page, whatever page it was written in; a page by its
    text."""
    text, data, mark, codec = texts[name]
    if not codec.startswith("utf"):
        # Taken as precomposed characters, as the reader converts them.
        text = unicodedata.normalize("NFC", data.decode(CODE_PAGE[lcid]))
    elif lcid in COMBINING:
        text = unicodedata.normalize("NFC", text)
    return page_text(text) if name.endswith(".htm") else text


def word_runs():
    """The word-list runs: (texts in reading order, language, minimum word
    length). Each 8-bit text with the small Unicode ones, in the language of
    its code page, read first, last, in the middle and in reverse order; two
    8-bit texts of different code pages in one run, either way round; the
    pages; and a minimum word length above 1 over texts whose characters are
    all of one UTF-16 unit."""
    runs = []
    for eight_bit, lcid in LANGUAGES.items():
        group = [eight_bit] + UNICODE_SMALL
        for order in (group, UNICODE_SMALL + [eight_bit], UNICODE_SMALL[:2] + [eight_bit] + UNICODE_SMALL[2:],
                      list(reversed(group))):
            runs.append((order, lcid, 1))
    two = ["latin.txt", "polish.txt"] + UNICODE_SMALL
    runs.append((two, 1045, 1))
    runs.append((list(reversed(two)), 1045, 1))
    runs.append((["page-utf8.htm", "page-1252.htm", "page-utf16.htm"], 1033, 1))
    runs.append((["vietnamese.txt", "utf8.txt", "one-e-acute.txt"], 1066, 1))
    runs.append((["latin.txt", "one-e-acute.txt", "page-1252.htm"], 1033, MIN_LENGTH))
    runs.append((["russian.txt", "big-1251.txt"], 1049, MIN_LENGTH))
    runs.append((MARKS, 1033, 1))
    runs.append((MARKS[:2], 1033, MIN_LENGTH))
    runs.append((XML_TEXTS, 1033, 1))
    # Words with marks, precomposed and not, and tags inside words.
    for lcid, texts in ((1066, ["vi-nfd-utf8.txt", "vi-nfc-utf16.txt", "vi-1258.txt"]),
                        (1036, ["fr-nfd-utf8.txt", "fr-nfc-utf8.txt", "fr-1252.txt"]),
                        (1032, ["el-nfd-utf16.txt", "el-1253.txt"]), (1054, ["th-utf8.txt", "th-874.txt"]),
                        (1025, ["ar-utf8.txt", "ar-1256.txt"]), (2052, ["zh-936.txt", "zh-utf8.txt"]),
                        (1033, ["tags-utf8.txt", "tags-utf16.txt"])):
        runs.append((texts, lcid, 1))
    return runs


def word_list_facts(texts, lines):
    """Word lists: each word with its frequency and the number of texts it
    is in, and the running words; a word shorter than the minimum length is
    neither listed nor a running word."""
    for order, lcid, least in word_runs():
        freq = {}
        ntexts = {}
        running = 0
        for name in order:
            seen = set()
            for _, _, w, number in tokens(run_text(texts, name, lcid), plain(name)):
                if len(w) < least:
                    continue
                u = "#" if number else w.upper()
                freq[u] = freq.get(u, 0) + 1
                running += 1
                if u not in seen:
                    seen.add(u)
                    ntexts[u] = ntexts.get(u, 0) + 1
        key = "+".join(order)
        lines.append("run\t%s\t%d\t%d" % (key, lcid, least))
        lines.append("running\t%s\t%d" % (key, running))
        # The alphabetical order of the scripts and languages collation_key
        # knows; the words of the others in any order (all of one rank).
        unordered = any(re.match(r"(vi|fr|el|th|ar|zh)-", name) for name in order)
        for rank, w in ranked(freq, lambda w: 0 if unordered else collation_key(w, lcid)):
            lines.append("words\t%s\t%d\t%s\t%d\t%d" % (key, rank, w, freq[w], ntexts[w]))


def key_word_facts(texts, outdir, lines):
    """Key words: an 8-bit text against Unicode ones as reference, Unicode
    texts against an 8-bit one, and 8-bit texts against 8-bit ones in three
    code pages (Windows-1251, 1250 and 1252), each side's frequencies written as a word list's text export
    (UTF-16LE with a mark, "word TAB frequency" lines) for the key-ness
    recount; the key-word database of the five runs' key-word files is
    recounted from the key-ness recount's key words, rows and order."""
    for study, ref in ((["latin.txt"], UNICODE_SMALL), (UNICODE_SMALL, ["russian.txt"]),
                       (["russian.txt"], ["big-1251.txt"]), (["polish.txt"], ["big-1250.txt"]),
                       (["latin.txt"], ["big-1252.txt"])):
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
    """Index pairs over the small Unicode texts: every word with each word of
    the PAIR_SPAN to its right within one text ("right"), and with those to
    its left as well ("both"), the two sides of one collocate adding up to
    one pair, scored over the positions counted round the word."""
    words = [[w.upper() for w in words_of(texts[name][0])] for name in UNICODE_SMALL]
    pfreq = {}
    for ws in words:
        for w in ws:
            pfreq[w] = pfreq.get(w, 0) + 1
    ptotal = sum(len(ws) for ws in words)
    lines.append("pairtexts\t%s\t%d" % ("+".join(UNICODE_SMALL), ptotal))
    for side, distances in (("right", range(1, PAIR_SPAN + 1)),
                            ("both", [d for d in range(-PAIR_SPAN, PAIR_SPAN + 1) if d != 0])):
        joint = {}
        for ws in words:
            for i, base in enumerate(ws):
                for d in distances:
                    if 0 <= i + d < len(ws):
                        joint[(base, ws[i + d])] = joint.get((base, ws[i + d]), 0) + 1
        # In the order of the pair list: word 1, then the joint count, then
        # the frequency of word 2, each ascending.
        for rank, (a, b) in ranked(joint, lambda ab: (collation_key(ab[0], 1033), joint[ab], pfreq[ab[1]])):
            j = joint[(a, b)]
            scores = pair_scores(pfreq[a], pfreq[b], j, ptotal, len(distances))
            lines.append("pair\t%s\t%d\t%s\t%s\t%d\t%d\t%d\t%s" % (side, rank, a, b, pfreq[a], pfreq[b], j,
                                                                    "\t".join("%.9g" % v for v in scores)))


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


def search_matches(pattern):
    """A search word as a test of a word: "*" stands for any letters (none
    too), case does not count."""
    rx = re.compile("".join(".*" if c == "*" else re.escape(c) for c in pattern.lower()) + r"\Z")
    return lambda w: rx.match(w.lower()) is not None


def percent_of(byte, size):
    """The place of a file byte in its file: byte * 100 / size, rounded to
    the nearest whole per cent, a half upwards."""
    return (byte * 200 + size) // (2 * size)


def hit_facts(gid, lcid, name, texts, found, hits, rereads, pattern, widened=False):
    """The hits of a search word in one text, each with the byte its word
    starts at (counted from hit to hit), its word number, its length in
    characters (the whole word's, wildcards or not, and the tags it ends
    on), its line and the line's midpoint; REREAD_PER_TEXT hits from all
    through the text also as their line widened by REREAD_WIDENING, the LINE
    characters round its midpoint; and what they gather of collocates and
    clusters."""
    text, data, mark, codec = texts[name]
    written = tokens(text, plain(name))
    if lcid in COMBINING:
        # Read precomposed (an 8-bit text read into UTF-16 for it): the
        # words and lines of the folded text, the bytes of the file's own.
        text = unicodedata.normalize("NFC", text)
    found_words = tokens(text, plain(name))
    assert len(found_words) == len(written), name
    # The words as the collocates take them: precomposed in a language
    # whose texts are read so, whatever the text's encoding.
    ws = [unicodedata.normalize("NFC", t[2]) if lcid in COMBINING else t[2] for t in found_words]
    source = LineSource(text, plain(name), codec)
    matches = search_matches(pattern)
    seen = set()
    done_chars = 0
    done_bytes = mark
    for j, (start, end, w, _) in enumerate(found_words):
        if not matches(w):
            continue
        done_bytes += len(texts[name][0][done_chars:written[j][0]].encode(codec))
        done_chars = written[j][0]
        hit = source.unit_of_char[start]
        length = source.unit_of_char[end] - hit
        line, midpoint = source.line(hit, length, LINE)
        if widened and source.codec:
            # The group's Unicode text turns its list to UTF-16: the line's
            # places count its letters, not its bytes.
            line, midpoint = source.line(hit, length, LINE, widened=True)
            length = end - start
        hits.append((w.upper(), name, "%s\t%d\t%d\t%d\t%d\t%d\t%s" % (
            name, done_bytes, j + 1, length, percent_of(done_bytes, len(data)), midpoint, line.rstrip(" "))))
        rereads.append((hit, length, done_bytes))
        found.add_clusters(ws, j)
        found.add_window(ws, j, name, seen)
    # Lines from all through the text, the last among them: most of their
    # wider lines start after the text's first byte.
    step = max(1, len(rereads) // REREAD_PER_TEXT)
    # (A double-byte text's wider line is cut by bytes, which the test's
    # reading of the line's characters does not follow.)
    chosen = [] if codec in DOUBLE_BYTE else rereads[::-step][:REREAD_PER_TEXT]
    rereads.clear()
    for hit, length, byte in chosen:
        centre, middle = source.line(hit, length, LINE + REREAD_WIDENING, LINE)
        rereads.append("reread\t%s\t%s\t%d\t%d\t%s" % (gid, name, byte, middle, centre.rstrip(" ")))


def collocate_facts(gid, lcid, names, texts, found, lines, node):
    """The six scores of each collocate (Dice, specific mutual information,
    MI3, z, log-likelihood, t), against the word list of the group's own
    texts; the clusters kept; the collocates by position and in total."""
    gfreq = {}
    grunning = 0
    for name in names:
        for w in words_of(run_text(texts, name, lcid), plain(name)):
            u = w.upper()
            gfreq[u] = gfreq.get(u, 0) + 1
            grunning += 1
    for c in sorted(found.total):
        scores = pair_scores(gfreq[node], gfreq[c], found.total[c], grunning, 2 * SPAN)
        lines.append("score\t%s\t%s\t%s" % (gid, c, "\t".join("%.9g" % v for v in scores)))
    kept = [c for c, n in found.clusters.items() if n >= CLUSTER_MIN]
    for rank, c in ranked(kept, lambda c: -found.clusters[c]):
        lines.append("cluster\t%s\t%d\t%s\t%d" % (gid, rank, c, found.clusters[c]))
    for (c, p) in sorted(found.count):
        lines.append("colloc\t%s\t%s\t%d\t%d" % (gid, c, p, found.count[(c, p)]))
    for rank, c in ranked(found.total, lambda c: -found.total[c]):
        lines.append("colltot\t%s\t%d\t%s\t%d\t%d\t%d\t%d" % (gid, rank, c, found.total[c], found.left.get(c, 0),
                                                              found.right.get(c, 0), found.texts[c]))


def concordance_facts(texts, lines):
    """The concordance of each group's search word over its texts of one
    language, and the collocates of "love"."""
    for gid, (lcid, names, pattern) in GROUPS.items():
        lines.append("group\t%s\t%d\t%s\t%s\t%s" % (gid, lcid, "+".join(names), pattern,
                                                  "kept" if any(n.startswith("kept-") for n in names) else "ignored"))
        found = Collocates()
        # A group with a Unicode text makes a UTF-16 list.
        widened = any(texts[n][3].startswith("utf") for n in names)
        hits = []
        rereads = []
        for name in names:
            read_again = []
            hit_facts(gid, lcid, name, texts, found, hits, read_again, pattern, widened)
            rereads += read_again
        # In the order of a sort by text name and word number; each with its
        # rank in the concordance's own order, by the hit's word.
        rank_of = {h: rank for rank, h in ranked(hits, lambda h: collation_key(h[0], lcid))}
        for h in sorted(hits, key=lambda h: (h[1], int(h[2].split("\t")[2]))):
            lines.append("hit\t%s\t%d\t%s" % (gid, rank_of[h], h[2]))
        lines += rereads
        if (pattern == "love" or gid in MARKED_GROUPS) and gid not in NO_COLLOCATES:
            collocate_facts(gid, lcid, names, texts, found, lines, pattern.upper())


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
