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
  FREE      completed with other figures, where the damaged word is one a
            script or the data set freely and the damaged file is one Qv
            writes for another script (free_word() says which);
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
            a = x(b, 1 + col * ng + g)
            if col == 42 and 1 <= a <= nx - 2 and a == int(a):
                a = int(a)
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


# The declared matrix types and the words they store (jobbase's NELEM):
# none for ZE, ID, IZ, ZI and UN, a diagonal matrix its rows, subdiagonal
# and standardised ones rows(rows-1)/2, symmetric and lower ones
# rows(rows+1)/2, a full one rows times columns.
def nelem(t, r, c):
    return {1: 0, 2: 0, 3: 0, 4: 0, 11: 0, 5: r, 6: r * (r - 1) // 2, 7: r * (r - 1) // 2,
            8: r * (r + 1) // 2, 9: r * c, 10: r * (r + 1) // 2}.get(t)


def last_records(b):
    """The record numbers of the length word of each group's last record."""
    ng, out = int(x(b, 1)), set()
    for g in range(1, ng + 1):
        P = int(x(b, 1 + 34 * ng + g))
        if P < 4:
            continue
        pos, last = P, None
        for _ in range(max(int(x(b, P - 1)), 0)):
            last = pos
            pos += 2 * int(x(b, pos)) + 2
        if last is not None:
            out.add(15 + last)
    return out


def free_word(b, rec, new):
    """Why the damaged word is one a script or the data set freely, or None.

    A matrix's type made another type of the same storage (a FU 1 x 1 made
    SY, an ST made SD, an ID made ZI), or the columns of a type whose storage counts rows
    only (DI, SD, ST, SY, LO): the declarations read rows and columns for
    every type, so a script declares that matrix so; so too the rows of a
    type that stores no elements (ZE, ID, IZ, ZI, UN).  A group's fit code made
    the other of the two user-defined codes (value 7, summed over rows 8),
    or maximum likelihood for generalised least squares or back (the
    options word GL), which the options line chooses, or one of the group's
    options words SAMEMEA, SAMECOV, SAMEWEI and SU set or cleared.  The group's requests of output files
    cleared (the report then names none).  The length of a group's last record made
    smaller: its codes, values and the words behind it (a selection leaves
    words of its own there) then read as a record of other data.  A matrix
    whose words are all zero (fixed, with values 0) made smaller by its
    type or order: the zeros it leaves are the first storage of a zero
    matrix that a script declares, then declares again.  No word
    elsewhere in the file derives any of them."""
    ng = int(x(b, 1))
    k = rec - 15
    nx, ns = ival(b, 2), ival(b, 14)
    i = rec - (nx + 4 * ns + 15)
    if 3 <= i <= 2 + 11 * ng and (i - 3) // ng in (3, 4, 5, 8) and {ival(b, rec), new} == {0, 1}:
        return "an options word of the group (SAMEMEA, SAMECOV, SAMEWEI, SU)"
    if 2 <= k <= 1 + 43 * ng and (k - 2) // ng == 11:
        if {x(b, k), new} == {7.0, 8.0}:
            return 'the other user-defined fit code'
        if {x(b, k), new} == {2.0, 5.0}:
            return 'maximum likelihood for generalised least squares or back'
        return None
    if 2 <= k <= 1 + 43 * ng and (k - 2) // ng == 26 and new == 0:
        return "the group's output-file requests cleared"
    if rec in last_records(b) and 1 <= new < x(b, k) and new == int(new):
        return "the last record's length made smaller"
    for g in range(1, ng + 1):
        B = int(x(b, 1 + 7 * ng + g))
        if B < 1 or not B <= k < B + 78:
            continue
        w = k - B
        L = w % 26
        t, r, c = int(x(b, B + L)), int(x(b, B + 26 + L)), int(x(b, B + 52 + L))
        if nelem(t, r, c) is None or new != int(new):
            return None
        if w < 26 and nelem(int(new), r, c) == nelem(t, r, c):
            return 'a type of the same storage'
        a, n = int(x(b, B + 78 + L)), nelem(t, r, c)
        shape = [t, r, c]
        shape[w // 26] = int(new)
        m = nelem(*shape)
        if m is not None and 0 <= m < n and all(x(b, a + i) == 0.0 for i in range(2 * n)):
            return 'a matrix of zeros made smaller: a zero matrix declared again'
        if 52 <= w < 78 and t != 9 and new >= 0:
            return 'columns its type does not store'
        if 26 <= w < 52 and nelem(t, r, c) == 0 and new >= 1:
            return 'rows its type does not store'
        return None
    return None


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
            why = free_word(good_bytes, rec, w) if e == 'OTHER' else None
            if why:
                e = 'FREE'
            counts[e] = counts.get(e, 0) + 1
            if e in ('OTHER', 'CUT', 'FREE'):
                print(f'{name}: record {rec} ({describe(good_bytes, rec)}) {old!r} -> {w!r}: {e}'
                      + (f' ({why})' if why else ''))
        print(f'{name}: ' + ', '.join(f'{k} {v}' for k, v in sorted(counts.items())))
        for k, v in counts.items():
            totals[k] = totals.get(k, 0) + v
    print(f'models {models}; damages {sum(totals.values())}: ' +
          ', '.join(f'{k} {v}' for k, v in sorted(totals.items())))


if __name__ == '__main__':
    main()
