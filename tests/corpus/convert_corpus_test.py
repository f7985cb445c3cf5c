#!/usr/bin/python3
"""Converts real MIDI files with mivo-convert and checks each output with readers
that share no code with the program: mido, and a small byte walker below that
knows where every loudness byte of a file lies.

For every file that converts, the output must hold the same tracks and messages
as the input, equal except for the rescaled values (note-on and note-off
velocity, the value of controllers 7 and 11); per kind, over the whole file,
each value v becomes (254*v*v + m*m) // (2*m*m) with m = max(1, largest v), and
a note-on that was not silent stays audible (at least 1). At the byte level the
output is the input with exactly those bytes replaced: same length, nothing
else touched. Files the program refuses must give their text and exit status 1
and write nothing. No input is ever modified.

Run by ctest:
  convert_corpus_test.py --convert PATH/mivo-convert --corpus tests/corpus
                         --texts engine/TextsAndLimits.h
"""

import argparse
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import mido

OPTIONS = None  # set by main()

NOTE_ON, NOTE_OFF, VOLUME, EXPRESSION = 'note_on', 'note_off', 'volume', 'expression'
KINDS = (VOLUME, EXPRESSION, NOTE_ON, NOTE_OFF)
CONTROLLER_KINDS = {7: VOLUME, 11: EXPRESSION}

# Files mido cannot read, and why; the byte walker still checks them.
MIDO_CANNOT_READ = {
    # mido lets a system-exclusive event set the running status, so the
    # channel data after it is misread as another one.
    'test-running-status-sysex.mid',
    # mido refuses the undefined system statuses F4, F5, F9 and FD.
    'test-illegal-message-all.mid',
    'test-illegal-message-f4.mid',
    'test-illegal-message-f5.mid',
    'test-illegal-message-f9.mid',
    'test-illegal-message-fd.mid',
}


def rescaled(kind, value, largest):
    """What the program must make of value when the largest of its kind is largest."""
    m = max(1, largest)
    new = (254 * value * value + m * m) // (2 * m * m)
    if kind == NOTE_ON and value != 0 and new == 0:
        return 1
    return new


# --- The byte walker -----------------------------------------------------------
# Standard MIDI File reading as a player does it, with the program's choice
# that only channel statuses (0x80-0xEF) set the running status: meta and
# system-exclusive events between channel events leave it as it was.

CHANNEL_DATA_BYTES = {0x8: 2, 0x9: 2, 0xA: 2, 0xB: 2, 0xC: 1, 0xD: 1, 0xE: 2}
SYSTEM_COMMON_DATA_BYTES = {0xF1: 1, 0xF2: 2, 0xF3: 1}  # the rest carry none


class WalkError(ValueError):
    pass


def read_quantity(data, at):
    """The variable-length quantity at data[at]: (value, offset after it)."""
    value = 0
    for i in range(4):
        if at + i >= len(data):
            raise WalkError(f'quantity at {at} runs past the end')
        byte = data[at + i]
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, at + i + 1
    raise WalkError(f'quantity at {at} has more than 4 bytes')


def channel_event_kind(status, first_data_byte):
    high = status >> 4
    if high == 0x9:
        return NOTE_ON
    if high == 0x8:
        return NOTE_OFF
    if high == 0xB:
        return CONTROLLER_KINDS.get(first_data_byte)
    return None


def walk_track(data, at, end, offsets):
    running = None
    while at < end:
        _, at = read_quantity(data, at)
        status = data[at]
        if status >= 0x80:
            at += 1
            if status < 0xF0:
                running = status
        elif running is None:
            raise WalkError(f'data byte at {at} with no status before it')
        else:
            status = running
        if status < 0xF0:
            kind = channel_event_kind(status, data[at])
            if kind:
                offsets[kind].append(at + 1)
            at += CHANNEL_DATA_BYTES[status >> 4]
        elif status == 0xFF:
            length, at = read_quantity(data, at + 1)
            at += length
        elif status in (0xF0, 0xF7):
            length, at = read_quantity(data, at)
            at += length
        else:
            at += SYSTEM_COMMON_DATA_BYTES.get(status, 0)
    if at != end:
        raise WalkError(f'the last event runs {at - end} bytes past its track')


def loudness_offsets(data):
    """Offsets of the loudness bytes of each kind, in file order."""
    if data[:4] != b'MThd':
        raise WalkError('no header')
    track_count = int.from_bytes(data[10:12], 'big')
    offsets = {kind: [] for kind in KINDS}
    at = 8 + int.from_bytes(data[4:8], 'big')
    tracks_read = 0
    while tracks_read < track_count:
        chunk, length = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], 'big')
        start, end = at + 8, at + 8 + length
        if end > len(data):
            raise WalkError(f'chunk at {at} runs past the end')
        if chunk == b'MTrk':
            walk_track(data, start, end, offsets)
            tracks_read += 1
        at = end
    return offsets


# --- mido's view -----------------------------------------------------------------

def message_kind(message):
    if message.type in (NOTE_ON, NOTE_OFF):
        return message.type
    if message.type == 'control_change':
        return CONTROLLER_KINDS.get(message.control)
    return None


def level_of(message):
    return message.value if message.type == 'control_change' else message.velocity


def with_level(message, level):
    field = 'value' if message.type == 'control_change' else 'velocity'
    return message.copy(**{field: level})


def mido_levels(midi):
    """The values of each kind, in file order, as mido reads them."""
    levels = {kind: [] for kind in KINDS}
    for track in midi.tracks:
        for message in track:
            kind = message_kind(message)
            if kind:
                levels[kind].append(level_of(message))
    return levels


# --- Fixtures and the program ---------------------------------------------------------

def texts_by_constant(header):
    """The program's texts, by the name of their constant."""
    pattern = re.compile(r'inline constexpr std::string_view (k\w+) = "([^"]*)";')
    return dict(pattern.findall(header.read_text(encoding='utf-8')))


def expected_failures(table):
    """{file name: constant name} from the table of refused files."""
    failures = {}
    for line in table.read_text(encoding='utf-8').splitlines():
        fields = line.split('#', 1)[0].split()
        if fields:
            failures[fields[0]] = fields[1]
    return failures


def write_mido_file(path):
    """A file written by mido, holding what the sample files lack: controllers
    7 and 11 whose largest value is below 127, quiet note-ons that must stay
    audible, a note-on of velocity 0, and text and system-exclusive events
    longer than 127 bytes (lengths of two bytes)."""
    Message, Meta = mido.Message, mido.MetaMessage
    conductor = mido.MidiTrack([
        Meta('track_name', name='Conductor'),
        Meta('text', text='t' * 200),
        Message('sysex', data=[0x41, 0x10] + [i % 128 for i in range(298)]),
        Meta('set_tempo', tempo=500000),
    ])
    melody = mido.MidiTrack([
        Message('control_change', channel=0, control=7, value=90),
        Message('control_change', channel=0, control=11, value=40),
        Message('control_change', channel=0, control=10, value=100),  # pan: untouched
        Message('program_change', channel=0, program=5),
    ])
    for i, velocity in enumerate([1, 2, 7, 8, 16, 64, 100, 110]):
        melody.append(Message('note_on', channel=0, note=60 + i, velocity=velocity, time=10))
        melody.append(Message('note_on', channel=0, note=60 + i, velocity=0, time=10))
        melody.append(Message('note_off', channel=0, note=60 + i, velocity=20 + i, time=0))
    melody += [
        Meta('lyrics', text='la ' * 60, time=5),
        Message('control_change', channel=1, control=7, value=0),
        Message('control_change', channel=1, control=7, value=30),
        Message('control_change', channel=1, control=11, value=64, time=3),
        Message('pitchwheel', channel=1, pitch=1000),
        Message('aftertouch', channel=1, value=90),
        Message('polytouch', channel=1, note=60, value=90),
        Message('note_off', channel=1, note=60, velocity=50, time=7),
    ]
    drums = mido.MidiTrack(
        Message('note_on', channel=9, note=36 + i % 3, velocity=30 + 10 * i, time=5) for i in range(9))
    midi = mido.MidiFile(type=1, ticks_per_beat=480)
    midi.tracks += [conductor, melody, drums]
    midi.save(path)


class MivoConvertTest(unittest.TestCase):
    def setUp(self):
        self.texts = texts_by_constant(OPTIONS.texts)
        self.failures = expected_failures(OPTIONS.corpus / 'expected-failures.txt')
        self.samples = sorted((OPTIONS.corpus / 'midi').glob('*.mid'))
        self.work = Path(tempfile.mkdtemp(prefix='mivo-corpus-'))
        self.addCleanup(shutil.rmtree, self.work)

    def convert(self, source):
        """Converts a copy of source in a directory of its own: (result, copy's path)."""
        folder = self.work / source.stem
        folder.mkdir()
        copy = folder / source.name
        shutil.copyfile(source, copy)
        result = subprocess.run([str(OPTIONS.convert), str(copy)], capture_output=True)
        self.assertEqual(copy.read_bytes(), source.read_bytes(), 'the input was modified')
        return result, copy

    def check_output(self, source):
        result, copy = self.convert(source)
        self.assertEqual((result.returncode, result.stdout.decode(), result.stderr.decode()),
                         (0, self.texts['kFinishedText'] + '\n', ''))
        output = copy.with_name('Mivo_' + copy.name)
        before, after = source.read_bytes(), output.read_bytes()
        offsets = loudness_offsets(before)
        largest = {kind: max((before[o] for o in offsets[kind]), default=1) for kind in KINDS}
        self.check_bytes(before, after, offsets, largest)
        self.check_messages(source, output, offsets, largest)

    def check_bytes(self, before, after, offsets, largest):
        """The output is the input with the loudness bytes rescaled, nothing else."""
        self.assertEqual(len(after), len(before))
        expected = bytearray(before)
        for kind in KINDS:
            for offset in offsets[kind]:
                expected[offset] = rescaled(kind, before[offset], largest[kind])
        wrong = [(i, hex(before[i]), hex(after[i]), hex(expected[i]))
                 for i in range(len(before)) if after[i] != expected[i]]
        self.assertEqual(wrong, [], '(offset, input, output, expected) of wrong bytes')

    def check_messages(self, source, output, offsets, largest):
        """mido sees the same tracks and messages, only the levels rescaled."""
        try:
            before = mido.MidiFile(source)
        except (OSError, EOFError, ValueError):
            if source.name in MIDO_CANNOT_READ:
                return
            raise
        after = mido.MidiFile(output)
        # The walker and mido agree on which values are loudness data.
        data = source.read_bytes()
        self.assertEqual(mido_levels(before), {k: [data[o] for o in offsets[k]] for k in KINDS})
        self.assertEqual((after.type, after.ticks_per_beat, len(after.tracks)),
                         (before.type, before.ticks_per_beat, len(before.tracks)))
        for number, (track_in, track_out) in enumerate(zip(before.tracks, after.tracks)):
            self.assertEqual(len(track_out), len(track_in), f'track {number}')
            for index, (old, new) in enumerate(zip(track_in, track_out)):
                where = f'track {number} message {index}: {old} -> {new}'
                kind = message_kind(old)
                if kind is None:
                    self.assertEqual(new, old, where)
                    continue
                self.assertEqual(with_level(new, level_of(old)), old, where)
                self.assertEqual(level_of(new), rescaled(kind, level_of(old), largest[kind]), where)

    def test_every_convertible_sample_is_rescaled_and_nothing_else(self):
        converted = [s for s in self.samples if s.name not in self.failures]
        self.assertTrue(converted)
        for source in converted:
            with self.subTest(file=source.name):
                self.check_output(source)

    def test_a_file_written_by_mido_is_rescaled_and_nothing_else(self):
        source = self.work / 'written-by-mido.mid'
        write_mido_file(source)
        data = source.read_bytes()
        # Proves the file holds what it is made for.
        self.assertIn(bytes([0xFF, 0x01, 0x81, 0x48]), data)  # 200-byte text
        self.assertIn(bytes([0xF0, 0x82, 0x2D]), data)  # 301-byte system exclusive
        self.check_output(source)
        after = mido.MidiFile(self.work / source.stem / ('Mivo_' + source.name))
        levels = mido_levels(after)
        # Velocities 1, 2, 7 and 8 (each followed by a velocity 0) under a largest 110.
        self.assertEqual(levels[NOTE_ON][:8], [1, 0, 1, 0, 1, 0, 1, 0], 'quiet notes stay audible')
        self.assertEqual(max(levels[VOLUME]), 127)
        self.assertEqual(max(levels[EXPRESSION]), 127)

    def test_one_file_after_another_and_the_default_jobs_write_the_same_bytes(self):
        folder = self.work / 'together'
        folder.mkdir()
        copies = [folder / s.name for s in self.samples if s.name not in self.failures]
        for copy in copies:
            shutil.copyfile(OPTIONS.corpus / 'midi' / copy.name, copy)
        outputs = {}
        for jobs in (['--jobs', '1'], []):
            for output in folder.glob('Mivo_*'):
                output.unlink()
            result = subprocess.run([str(OPTIONS.convert), *jobs, *map(str, copies)], capture_output=True)
            self.assertEqual(result.stdout.decode(), self.texts['kFinishedText'] + '\n', jobs)
            outputs[tuple(jobs)] = {c.name: c.with_name('Mivo_' + c.name).read_bytes() for c in copies}
        self.assertEqual(outputs[()], outputs[('--jobs', '1')])

    def test_refused_samples_give_their_text_and_write_nothing(self):
        for name, constant in self.failures.items():
            with self.subTest(file=name):
                result, copy = self.convert(OPTIONS.corpus / 'midi' / name)
                # The text alone on standard output; standard error names the file.
                self.assertEqual((result.returncode, result.stdout.decode(), result.stderr.decode()),
                                 (1, self.texts[constant] + '\n', f'mivo-convert: {copy}: {self.texts[constant]}\n'))
                self.assertEqual(list(copy.parent.iterdir()), [copy], 'an output was written')


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--convert', type=Path, required=True, help='the mivo-convert program')
    parser.add_argument('--corpus', type=Path, required=True, help='folder of midi/ and expected-failures.txt')
    parser.add_argument('--texts', type=Path, required=True, help='engine/TextsAndLimits.h')
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
