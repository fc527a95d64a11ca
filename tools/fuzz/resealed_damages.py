#!/usr/bin/env python3
"""Counts how resealed structural damages of saved models end.

    resealed_damages.py <qvt> <seed-dir> <work-dir> [damages-per-model] [seed]

<seed-dir> holds save files that "!@SAVE" wrote (see README.md).  For each
one the undamaged file is restored and fitted first; then single words of
its structure (the header counts, the group table, the integer group table,
the matrix tables, the two words that head each record of case data, and
the interval blocks) are overwritten with a neighbouring value, 0, small
counts, a large power of two or a fraction, the file is sealed again (its
checksum made good, as by hand), restored and fitted.  Each run ends:

  refused   error 201, the file is damaged;
  error     another error the program reports (its code and message);
  same      completed with the undamaged estimates and fit figures;
  OTHER     completed with other figures (the fault this tool looks for);
  CUT       no error and no complete report, a crash or a time-out.

The words left out are choices a script makes freely and a file made by
hand may make too: the option cells, the values of the matrices, the bound
records' values, the labels and the report switches (NO, RS, SE).  Not part
of CI: a few thousand damages take minutes.
"""
import os
import random
import struct
import subprocess
import sys
import zlib

REC = 8
# Group-table columns (jobbase/tabnames.hpp) that a script sets freely: the
# report switches (NO 12, RS 17, SE 36), the fit value (15, rebuilt by each
# fit), the title and variable-label slots (27, 25), the weight form (16),
# the DI option (32), the kept word (35); and the sample size (1) of a
# group of matrix data.
FREE_COLUMNS = {12, 15, 16, 17, 25, 27, 32, 35, 36}


def rd(b, rec):
    return b[(rec - 1) * REC:(rec - 1) * REC + REC]


def x(b, k):
    return struct.unpack('<d', rd(b, 15 + k))[0]


def ival(b, rec):
    return struct.unpack('<i', rd(b, rec)[:4])[0]


def reseal(b):
    b = bytearray(b)
    crc = zlib.crc32(bytes(b[:-REC])) & 0xFFFFFFFF
    b[-REC:] = struct.pack('<I', crc) + b'\0\0\0\0'
    return bytes(b)


def run(qvt, work, data):
    with open(os.path.join(work, 'm.bin'), 'wb') as f:
        f.write(data)
    try:
        p = subprocess.run([qvt], input=b'Restored model\n Get m.bin\nEnd\n', cwd=work,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        return p.returncode, p.stdout.decode('latin-1')
    except subprocess.TimeoutExpired:
        return -1, ''


def figures(report):
    """The last estimates and the fit figures, as save_restore_all.sh takes them."""
    out, on, est = [], False, False
    for line in report.split('\n'):
        if line.startswith(' QV PARAMETER ESTIMATES'):
            out, on, est = [], True, True
        if line.startswith(' This problem used'):
            on = False
        if line.startswith(' Your model has'):
            est = False
        if not on:
            continue
        if est or line.startswith((' Your model has', ' Chi-squared fit', ' Degrees of freedom',
                                   ' -2 times log-likelihood', ' The Least Squares', ' User defined',
                                   ' Akaike', ' RMSEA', ' Probability')):
            out.append(line)
    return '\n'.join(out)


def ending(rc, report, good):
    if 'error code is  201' in report and 'damaged' in report:
        return 'refused'
    if 'We have a problem whose error code is' in report:
        return 'error'
    if rc == 0 and ' TOTAL ' in report:
        return 'same' if figures(report) == good else 'OTHER'
    return 'CUT'


def structural_records(b):
    """Record numbers of the structural words of a saved model."""
    nx, ns, niw = ival(b, 2), ival(b, 14), ival(b, 15)
    ng = int(x(b, 1))
    recs = [2, 13, 14, 15]
    for k in range(43):
        if k in FREE_COLUMNS:
            continue
        for g in range(1, ng + 1):
            # The sample size of matrix data is the data line's; that of
            # records derives from them.
            if k == 1 and x(b, 1 + 11 * ng + g) not in (10, 12, 13, 14):
                continue
            recs.append(15 + 1 + k * ng + g)
    ix0 = nx + 4 * ns + 15
    recs += [ix0 + 2 + k * ng + g for k in range(11) for g in range(1, ng + 1)]
    for g in range(1, ng + 1):
        B = int(x(b, 1 + 7 * ng + g))
        if B < 1:
            continue
        # Type, rows, columns, address and label words of the declared
        # letters, the IC/CS word and the formula slots.
        for L in range(26):
            if x(b, B + L) != 99:
                recs += [15 + B + blk + L for blk in (0, 26, 52, 78, 104)]
        recs += [15 + B + 130 + k for k in range(30)]
        # The records: count, per-case area, and each record's length and
        # pattern flag (its codes and values are the data).
        P = int(x(b, 1 + 34 * ng + g))
        if P >= 4:
            n = int(x(b, P - 1))
            recs += [15 + P - 1, 15 + P - 3]
            pos = P
            for _ in range(max(n, 0)):
                m = int(x(b, pos))
                recs += [15 + pos, 15 + pos + 1]
                pos += 2 * m + 2
        for col in (42, 10):
            a = int(x(b, 1 + col * ng + g))
            if 1 <= a <= nx - 2 and col == 42:
                recs += [15 + a, 15 + a + 1, 15 + a + 2]
        ci = ival(b, ix0 + 2 + 6 * ng + g)
        if ci >= 1:
            n = int(x(b, ci))
            recs += [15 + ci] + [15 + ci + 1 + 4 * k for k in range(n)]
    last = len(b) // REC
    return sorted({r for r in recs if 1 <= r < last})


def describe(b, rec):
    """Which word record rec holds, for the report of a damage."""
    nx, ns = ival(b, 2), ival(b, 14)
    if rec <= 15:
        return f'header record {rec}'
    k = rec - 15
    ix0 = nx + 4 * ns + 15
    if rec > ix0:
        i = rec - ix0
        ng = int(x(b, 1))
        if 3 <= i <= 2 + 11 * ng:
            return f'IX({i}): integer group table column {(i - 3) // ng} group {(i - 3) % ng + 1}'
        return f'IX({i})'
    if k > nx:
        return f'label record {rec}'
    ng = int(x(b, 1))
    if 2 <= k <= 1 + 43 * ng:
        return f'X({k}): group table column {(k - 2) // ng} group {(k - 2) % ng + 1}'
    for g in range(1, ng + 1):
        B = int(x(b, 1 + 7 * ng + g))
        if B <= k < B + 162:
            w = k - B
            if w < 130:
                return f'X({k}): group {g} matrix {chr(65 + w % 26)} ' + ['type', 'rows', 'columns', 'address', 'labels'][w // 26]
            return f'X({k}): group {g} matrix table word {w}'
    return f'X({k})'


def values(old, is_int):
    v = [old + 1, old - 1, 0, 1, 2, 3, 2 * old, old // 2 if is_int else old / 2, -1, 2 ** 27, 2 ** 30]
    if not is_int:
        v += [old + 0.5]
    return [w for w in v if w != old]


def main():
    qvt, seeds, work = sys.argv[1], sys.argv[2], sys.argv[3]
    per_model = int(sys.argv[4]) if len(sys.argv) > 4 else 150
    rng = random.Random(int(sys.argv[5]) if len(sys.argv) > 5 else 20261213)
    os.makedirs(work, exist_ok=True)
    totals = {}
    models = 0
    for name in sorted(os.listdir(seeds)):
        with open(os.path.join(seeds, name), 'rb') as f:
            good_bytes = f.read()
        rc, rep = run(qvt, work, good_bytes)
        if rc != 0 or ' TOTAL ' not in rep:
            print(f'{name}: the undamaged file does not restore; left out')
            continue
        models += 1
        good = figures(rep)
        recs = structural_records(good_bytes)
        tried = set()
        counts = {}
        for _ in range(per_model):
            rec = rng.choice(recs)
            header_int = rec <= 15 or rec > 15 + ival(good_bytes, 2) + 4 * ival(good_bytes, 14)
            if header_int:
                old = ival(good_bytes, rec)
                w = rng.choice(values(old, True))
                if not -2 ** 31 <= w < 2 ** 31:
                    continue
                new = struct.pack('<i', w) + b'\0\0\0\0'
            else:
                old = struct.unpack('<d', rd(good_bytes, rec))[0]
                w = rng.choice(values(old, False))
                new = struct.pack('<d', w)
            if (rec, new) in tried:
                continue
            tried.add((rec, new))
            b = bytearray(good_bytes)
            b[(rec - 1) * REC:rec * REC] = new
            rc, rep = run(qvt, work, reseal(bytes(b)))
            e = ending(rc, rep, good)
            counts[e] = counts.get(e, 0) + 1
            if e in ('OTHER', 'CUT'):
                print(f'{name}: record {rec} ({describe(good_bytes, rec)}) {old!r} -> {w!r}: {e}')
        print(f'{name}: ' + ', '.join(f'{k} {v}' for k, v in sorted(counts.items())))
        for k, v in counts.items():
            totals[k] = totals.get(k, 0) + v
    print(f'models {models}; damages {sum(totals.values())}: ' +
          ', '.join(f'{k} {v}' for k, v in sorted(totals.items())))


if __name__ == '__main__':
    main()
