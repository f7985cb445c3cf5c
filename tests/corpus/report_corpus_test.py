#!/usr/bin/python3
"""Checks mivo-convert --report=json against counts of its own: every sample
file of midi/ and a file written by mido, listed in one run, must come back one
JSON object a line in list order; a file that converts with, per kind, the
number of values, the largest and how often each value occurs before and after
the rescale, as mido reads the file (the byte walker of convert_corpus_test.py
for the few files mido cannot read) and the square law gives them; a refused
file with its text and no kinds. The run writes nothing and exits with 1,
since some samples are refused.

Run by ctest:
  report_corpus_test.py --convert PATH/mivo-convert --corpus tests/corpus
                        --texts engine/TextsAndLimits.h
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest
from collections import Counter
from pathlib import Path

import mido

sys.path.insert(0, str(Path(__file__).resolve().parent))
from convert_corpus_test import (MIDO_CANNOT_READ, NOTE_ON, expected_failures,  # noqa: E402
                                 loudness_offsets, mido_levels, rescaled, texts_by_constant, write_mido_file)

OPTIONS = None  # set by main()
VALUES = 128


def counts_of(values):
    counted = Counter(values)
    return [counted[v] for v in range(VALUES)]


def expected_kinds(source):
    """Each kind's figures as the report must give them, counted without the program."""
    if source.name in MIDO_CANNOT_READ:
        data = source.read_bytes()
        levels = {kind: [data[at] for at in offsets] for kind, offsets in loudness_offsets(data).items()}
    else:
        levels = mido_levels(mido.MidiFile(source))
    kinds = {}
    for kind in ('volume', 'expression', 'note_on', 'note_off'):
        values = levels[kind]
        largest = max(values, default=0)
        kinds[kind] = {
            'count': len(values),
            'max': largest,
            'before': counts_of(values),
            'after': counts_of(rescaled(kind, v, largest) for v in values),
        }
    return kinds


class ReportCorpusTest(unittest.TestCase):
    def test_every_sample_is_reported_in_list_order_as_counted_without_the_program(self):
        texts = texts_by_constant(OPTIONS.texts)
        failures = expected_failures(OPTIONS.corpus / 'expected-failures.txt')
        with tempfile.TemporaryDirectory() as scratch:
            folder = Path(scratch)
            sources = sorted((OPTIONS.corpus / 'midi').glob('*.mid'))
            written = folder / 'written-by-mido.mid'
            write_mido_file(written)
            listed = [*sources, written]
            before = sorted(os.listdir(folder))
            result = subprocess.run([str(OPTIONS.convert), '--report=json', *map(str, listed)], capture_output=True)
            self.assertEqual(sorted(os.listdir(folder)), before, 'the report wrote a file')
            self.assertEqual(result.returncode, 1, 'some samples are refused')
            self.assertEqual(result.stderr, b'')
            lines = result.stdout.decode('utf-8').splitlines()
            self.assertEqual(len(lines), len(listed))
            for source, line in zip(listed, lines):
                with self.subTest(file=source.name):
                    report = json.loads(line)
                    self.assertEqual(list(report), ['path', 'result'] + (['kinds'] if not report['result'] else []))
                    self.assertEqual(report['path'], str(source))
                    if source.name in failures:
                        self.assertEqual(report['result'], texts[failures[source.name]])
                        continue
                    self.assertEqual(report['result'], '')
                    self.assertEqual(list(report['kinds']), ['volume', 'expression', 'note_on', 'note_off'])
                    self.assertEqual(report['kinds'], expected_kinds(source))
            # The file written by mido has quiet note-ons that stay audible.
            self.assertGreater(json.loads(lines[-1])['kinds'][NOTE_ON]['after'][1], 0)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--convert', type=Path, required=True)
    parser.add_argument('--corpus', type=Path, required=True)
    parser.add_argument('--texts', type=Path, required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == '__main__':
    main()
