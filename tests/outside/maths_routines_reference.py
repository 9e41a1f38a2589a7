#!/usr/bin/env python3
"""Recomputes the pinned statistics of the maths routines from their
textbook definitions, with nothing but the standard library.

Prints one "name value" line per statistic (full precision), then one
"pair" line per 2 x 2 table of the table below: its name, f1, f2, joint, N,
window and the six association scores (MI, MI3, t, z, log-likelihood,
Dice), 0 standing for a score that is not defined for the counts; then one
"passpair" line per word pair of each text of PASS_TEXTS as the association
pass over an index counts it: the text (words joined by "_"), the span,
1 when both sides of the base word are counted, the two words, f1, f2,
joint, N and the six scores. Exits with
status 1 when a value does not round to its pinned figure. The C++ test of
the maths routines runs this script and compares its own results with the
printed values.
"""
import math
import sys


def log_likelihood_two_cells(a, b, c, d):
    e1 = c * (a + b) / (c + d)
    e2 = d * (a + b) / (c + d)
    total = 0.0
    for o, e in ((a, e1), (b, e2)):
        if o > 0:
            total += o * math.log(o / e)
    value = 2.0 * total
    return value if a * d > b * c else -value if a * d < b * c else 0.0


def yates_chi_square(a, b, c, d):
    # 2 x 2 table: study (a, c - a), reference (b, d - b).
    n = c + d
    k11, k12, k21, k22 = a, c - a, b, d - b
    diff = abs(k11 * k22 - k12 * k21) - n / 2.0
    value = n * diff * diff / ((k11 + k12) * (k21 + k22) * (k11 + k21) * (k12 + k22))
    return value if a * d > b * c else -value


def p_value(x):
    return math.erfc(math.sqrt(abs(x) / 2.0))


def smi(f1, f2, j, n):
    return math.log2(j * n / (f1 * f2))


def mi3(f1, f2, j, n):
    return math.log2(j ** 3 * n / (f1 * f2))


def t_score(f1, f2, j, n):
    return (j - f1 * f2 / n) / math.sqrt(j)


def z_score(f1, f2, j, n, window):
    p = f2 / (n - f1)
    e = p * f1 * window
    return (j - e) / math.sqrt(e * (1.0 - p))


def log_likelihood_pair(f1, f2, j, n):
    observed = [j, f1 - j, f2 - j, n - f1 - f2 + j]
    rows = [f1, f1, n - f1, n - f1]
    cols = [f2, n - f2, f2, n - f2]
    total = 0.0
    for o, r, c in zip(observed, rows, cols):
        if o > 0:
            total += o * math.log(o / (r * c / n))
    return 2.0 * total


def dice(shared, a, b):
    return 2.0 * shared / (a + b)


def window_table(f1, f2, j, n, window):
    """The positions in the windows around word 1 (row 1, f1 x window of
    them) against the rest (row 2), word 2 (column 1) against the rest:
    [[O11, O12], [O21, O22]], or None when a cell would be negative. A
    token in the windows of two nodes counts for each, so the joint count
    may exceed f2: column 1 is then the joint count."""
    r1 = f1 * window
    c1 = max(f2, j)
    cells = [[j, r1 - j], [c1 - j, n - r1 - c1 + j]]
    if min(min(row) for row in cells) < 0:
        return None
    return cells


def windowed_log_likelihood(f1, f2, j, n, window):
    cells = window_table(f1, f2, j, n, window)
    if cells is None:
        return None
    rows = [sum(row) for row in cells]
    cols = [cells[0][c] + cells[1][c] for c in range(2)]
    total = 0.0
    for r in range(2):
        for c in range(2):
            o = cells[r][c]
            if o > 0:
                total += o * math.log(o / (rows[r] * cols[c] / n))
    return 2.0 * total


def windowed_dice(f1, f2, j, window):
    return 2.0 * j / (f1 * window + f2)


def z_or_none(f1, f2, j, n, window):
    p = f2 / (n - f1)
    if p >= 1.0:
        return None
    return z_score(f1, f2, j, n, window)


def pair_scores(f1, f2, j, n, window):
    if j <= 0:
        return [None] * 6
    return [smi(f1, f2, j, n), mi3(f1, f2, j, n), t_score(f1, f2, j, n),
            z_or_none(f1, f2, j, n, window), windowed_log_likelihood(f1, f2, j, n, window),
            windowed_dice(f1, f2, j, window)]


# name, f1 (node), f2 (collocate), joint, N, window (positions counted around
# each node occurrence: the span, twice the span on both sides)
PAIRS = [
    ("textbook", 100, 50, 10, 10000, 10),
    ("plain_table", 100, 50, 10, 10000, 1),
    ("right_hand_span", 100, 50, 10, 10000, 5),
    ("joint_above_node", 30, 900, 45, 20000, 10),
    ("frequent_node_and_collocate", 7830, 62000, 11613, 790000, 10),
    ("joint_above_collocate", 2500, 206, 219, 38000, 5),
    ("avoidance", 2000, 1500, 40, 38000, 5),
    ("fixed_phrase", 12, 14, 20, 50000, 10),
    ("node_own_row", 40, 40, 52, 10000, 10),
    ("z_undefined", 600, 500, 5, 1000, 2),
    ("no_joint", 100, 50, 0, 10000, 10),
    ("windows_beyond_the_text", 2000, 5, 10, 10000, 10),
    ("joint_beyond_the_windows", 10, 500, 200, 10000, 10),
]


def pair_position(x, y, n):
    x, y = min(x, y), max(x, y)
    return x * n - x * (x + 1) // 2 + (y - x - 1)


def mean_and_sd(values):
    m = sum(values) / len(values)
    return m, math.sqrt(sum((v - m) ** 2 for v in values) / (len(values) - 1))


def kmeans_centres(rows, k):
    """Farthest-first seeding from row 0, Lloyd iterations, clusters in
    first-row order."""
    def dist(a, b):
        return sum((x - y) ** 2 for x, y in zip(a, b))
    centres = [list(rows[0])]
    while len(centres) < k:
        far = max(range(len(rows)), key=lambda r: (min(dist(rows[r], c) for c in centres), -r))
        centres.append(list(rows[far]))
    assign = None
    while True:
        new = [min(range(k), key=lambda c: (dist(row, centres[c]), c)) for row in rows]
        if new == assign:
            break
        assign = new
        for c in range(k):
            members = [rows[r] for r in range(len(rows)) if assign[r] == c]
            if members:
                centres[c] = [sum(col) / len(members) for col in zip(*members)]
    order = []
    for c in assign:
        if c not in order:
            order.append(c)
    return [centres[c] for c in order]


F1, F2, JOINT, N, SPAN = 100, 50, 10, 10000, 5

values = {
    "ll_100_10000_100_100000": log_likelihood_two_cells(100, 100, 10000, 100000),
    "chi_100_10000_100_100000": yates_chi_square(100, 100, 10000, 100000),
    "ll_0_10000_50_100000": log_likelihood_two_cells(0, 50, 10000, 100000),
    "ll_equal_rates": log_likelihood_two_cells(10, 100, 10000, 100000),
    "p_3.8415": p_value(3.8415),
    "p_6.6349": p_value(6.6349),
    "p_10.8276": p_value(10.8276),
    "smi": smi(F1, F2, JOINT, N),
    "mi3": mi3(F1, F2, JOINT, N),
    "t": t_score(F1, F2, JOINT, N),
    "z": z_score(F1, F2, JOINT, N, SPAN * 2),
    "ll_pair": log_likelihood_pair(F1, F2, JOINT, N),
    "dice": dice(JOINT, F1, F2),
    "pos_0_1": pair_position(0, 1, 3),
    "pos_0_2": pair_position(0, 2, 3),
    "pos_1_2": pair_position(1, 2, 3),
}
mean, sd = mean_and_sd([12, 8])
values["mean_12_8"] = mean
values["sd_12_8"] = sd
centres = kmeans_centres([(0, 0), (0, 2), (10, 10), (10, 12), (20, 0), (22, 0)], 3)
for i, centre in enumerate(centres):
    for j, v in enumerate(centre):
        values["kmeans_%d_%d" % (i, j)] = v

pinned = {
    "ll_100_10000_100_100000": (221.38, 2),
    "chi_100_10000_100_100000": (400.79, 2),
    "ll_0_10000_50_100000": (-9.53, 2),
    "ll_equal_rates": (0.0, 2),
    "p_3.8415": (0.05, 4),
    "p_6.6349": (0.01, 4),
    "p_10.8276": (0.001, 4),
    "smi": (4.3219, 4),
    "mi3": (10.9658, 4),
    "t": (3.0042, 4),
    "z": (2.2080, 4),
    "ll_pair": (43.8137, 4),
    "dice": (0.1333, 4),
    "pos_0_1": (0, 0),
    "pos_0_2": (1, 0),
    "pos_1_2": (2, 0),
    "mean_12_8": (10.0, 4),
    "sd_12_8": (2.8284, 4),
    "kmeans_0_0": (0, 4), "kmeans_0_1": (1, 4),
    "kmeans_1_0": (10, 4), "kmeans_1_1": (11, 4),
    "kmeans_2_0": (21, 4), "kmeans_2_1": (0, 4),
}

# Texts of one sentence each and the span of the association pass over them.
PASS_TEXTS = [("a b c b a c d b", 3), ("a b a b c a b d a b", 2), ("x y x x y z", 1)]


def pass_pairs(text, span, both_sides):
    """(base, collocate) -> joint: every collocate within span words of an
    occurrence of the base, to its right and, when both_sides, to its left."""
    words = text.split()
    joint = {}
    for i, base in enumerate(words):
        offsets = list(range(1, span + 1))
        if both_sides:
            offsets += [-d for d in range(1, span + 1)]
        for d in offsets:
            if 0 <= i + d < len(words):
                key = (base, words[i + d])
                joint[key] = joint.get(key, 0) + 1
    freq = {w: words.count(w) for w in set(words)}
    return joint, freq, len(words)


pinned_pairs = {
    # MI, MI3, t, z, log-likelihood, Dice to 4 places; None: not defined
    "textbook": (4.3219, 10.9658, 3.0042, 2.2080, 4.4683, 0.0190),
    "plain_table": (4.3219, 10.9658, 3.0042, 13.3944, 43.8137, 0.1333),
    "avoidance": (-0.9809, 9.6630, -6.1581, -18.8497, 647.2857, 0.0070),
    "fixed_phrase": (12.5393, 21.1831, 4.4714, 108.9278, 244.8191, 0.2985),
    "z_undefined": (-5.9069, -1.2630, -131.9280, None, None, 0.0059),
}

failed = False
for name, f1, f2, j, n, window in PAIRS:
    scores = pair_scores(f1, f2, j, n, window)
    print("pair %s %d %d %d %d %d %s" % (name, f1, f2, j, n, window,
                                        " ".join("%.12g" % (0.0 if v is None else v) for v in scores)))
    if name in pinned_pairs:
        for v, pin in zip(scores, pinned_pairs[name]):
            if (v is None) != (pin is None) or (pin is not None and round(v, 4) != round(pin, 4)):
                print("MISMATCH pair %s: %s, pinned %s" % (name, scores, pinned_pairs[name]), file=sys.stderr)
                failed = True
                break
for text, span in PASS_TEXTS:
    for both in (0, 1):
        joint, freq, n = pass_pairs(text, span, both)
        window = span * 2 if both else span
        for (w1, w2), j in sorted(joint.items()):
            scores = pair_scores(freq[w1], freq[w2], j, n, window)
            print("passpair %s %d %d %s %s %d %d %d %d %s" % (
                text.replace(" ", "_"), span, both, w1, w2, freq[w1], freq[w2], j, n,
                " ".join("%.12g" % (0.0 if v is None else v) for v in scores)))
for name, value in values.items():
    print("%s %.12g" % (name, value))
    expected, places = pinned[name]
    if round(value, places) != round(expected, places):
        print("MISMATCH %s: %.6f, pinned %s" % (name, value, expected), file=sys.stderr)
        failed = True
sys.exit(1 if failed else 0)
