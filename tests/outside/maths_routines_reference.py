#!/usr/bin/env python3
"""Recomputes the pinned statistics of the maths routines from their
textbook definitions, with nothing but the standard library.

Prints one "name value" line per statistic (full precision) and exits with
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

failed = False
for name, value in values.items():
    print("%s %.12g" % (name, value))
    expected, places = pinned[name]
    if round(value, places) != round(expected, places):
        print("MISMATCH %s: %.6f, pinned %s" % (name, value, expected), file=sys.stderr)
        failed = True
sys.exit(1 if failed else 0)
