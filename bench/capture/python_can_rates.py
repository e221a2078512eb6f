"""Times python-can's BLF and TRC readers and writers on the files the capture bench wrote.

Prints one line per measure: "<measure> <frames> <seconds>".
    python_can_rates.py <file.blf> <file.trc>
"""
import os
import sys
import tempfile
import time

import can


def timed(label, work):
    start = time.perf_counter()
    frames = work()
    print(f"{label} {frames} {time.perf_counter() - start:.6f}", flush=True)


def read_all(reader_type, path):
    def work():
        count = 0
        for _ in reader_type(path):
            count += 1
        return count
    return work


def write_all(writer_type, suffix, messages):
    def work():
        fd, path = tempfile.mkstemp(suffix=suffix)
        os.close(fd)
        try:
            writer = writer_type(path)
            for message in messages:
                writer.on_message_received(message)
            writer.stop()
        finally:
            os.unlink(path)
        return len(messages)
    return work


def main():
    blf, trc = sys.argv[1], sys.argv[2]
    timed("blf_read", read_all(can.BLFReader, blf))
    timed("trc_read", read_all(can.TRCReader, trc))
    # The writers get messages already made, so only the writing is timed.
    messages = list(can.BLFReader(blf))
    timed("blf_write", write_all(can.BLFWriter, ".blf", messages))
    timed("trc_write", write_all(can.TRCWriter, ".trc", messages))


if __name__ == "__main__":
    main()
