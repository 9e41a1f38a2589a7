#!/usr/bin/env python3
"""Key words of a study word list against a reference word list, worked out
independently of the suite from the two lists' text exports.

usage: keyness_check.py STUDY.txt REFERENCE.txt STUDY_TOTAL REFERENCE_TOTAL
                        PROCEDURE MIN_FREQ MAX_P MAX_WANTED EXCLUDE_NEGATIVE
                        CUT_BY_SIGN

The exports are UTF-16LE with a byte-order mark, one "word TAB frequency"
line each. PROCEDURE is 0 for chi-square with Yates' correction, 1 for
log-likelihood. Key-ness is signed: negative when the word is relatively
rarer in the study list. The p value is that of a chi-square of one degree
of freedom. A word is kept when its study frequency is at least MIN_FREQ,
|key-ness| >= 1, p <= MAX_P and (with EXCLUDE_NEGATIVE 1) key-ness >= 0.
More than MAX_WANTED words are cut to the MAX_WANTED largest by signed
key-ness (CUT_BY_SIGN 1) or by its size (0).

Prints "word TAB study TAB reference TAB key-ness TAB must|tie" per kept
word, highest key-ness first; "tie" marks words whose key-ness equals the
one at the cut, of which only some can be kept.
"""
import math
import struct
import sys


def read_export(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\xff\xfe":
        sys.exit(path + ": no UTF-16LE byte-order mark")
    freqs = {}
    for line in data[2:].decode("utf-16-le").split("\r\n"):
        if not line:
            continue
        word, freq = line.rsplit("\t", 1)
        freqs[word] = int(freq)
    return freqs


def single(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def log_likelihood(a, b, c, d):
    e1 = c * (a + b) / (c + d)
    e2 = d * (a + b) / (c + d)
    total = 0.0
    for o, e in ((a, e1), (b, e2)):
        if o > 0:
            total += o * math.log(o / e)
    return 2.0 * total


def chi_square_yates(a, b, c, d):
    n = c + d
    diff = abs(a * (d - b) - (c - a) * b) - n / 2.0
    if diff <= 0:
        return 0.0
    return n * diff * diff / (c * d * (a + b) * ((c - a) + (d - b)))


def keyness(a, b, c, d, procedure):
    if a * d == b * c:
        return 0.0
    value = chi_square_yates(a, b, c, d) if procedure == 0 else log_likelihood(a, b, c, d)
    return single(value if a * d > b * c else -value)


def main():
    (study_path, ref_path, study_total, ref_total, procedure, min_freq, max_p, max_wanted, exclude_negative,
     cut_by_sign) = sys.argv[1:11]
    study, ref = read_export(study_path), read_export(ref_path)
    c, d = int(study_total), int(ref_total)
    procedure, min_freq, max_wanted = int(procedure), int(min_freq), int(max_wanted)
    max_p = single(float(max_p))
    kept = []
    for word, a in study.items():
        if a < min_freq:
            continue
        b = ref.get(word, 0)
        k = keyness(a, b, c, d, procedure)
        p = math.erfc(math.sqrt(abs(k) / 2.0))
        if abs(k) < 1.0 or p > max_p or (exclude_negative == "1" and k < 0):
            continue
        kept.append((word, a, b, k))
    flags = {}
    if len(kept) > max_wanted:
        size = (lambda e: e[3]) if cut_by_sign == "1" else (lambda e: abs(e[3]))
        kept.sort(key=size, reverse=True)
        edge = size(kept[max_wanted - 1])
        for e in kept:
            if size(e) == edge:
                flags[e[0]] = "tie"
        kept = [e for e in kept if size(e) >= edge]
    kept.sort(key=lambda e: e[3], reverse=True)
    for word, a, b, k in kept:
        print("%s\t%d\t%d\t%.9g\t%s" % (word, a, b, k, flags.get(word, "must")))


if __name__ == "__main__":
    main()
