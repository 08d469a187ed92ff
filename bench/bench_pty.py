"""A bare pseudo-terminal for the bench: starts a program on an 80 x 25 pty,
sends it keys one at a time and watches what it writes back, with the time of
every byte. No terminal is emulated: the figures are bytes and times."""

import errno
import fcntl
import os
import select
import signal
import struct
import termios
import time

COLUMNS = 80
ROWS = 25


class Session:
    """One program running on its own pty."""

    def __init__(self, argv, env=None):
        self.started = time.perf_counter()
        self.pid, self.fd = os.forkpty()
        if self.pid == 0:
            self._child(argv, env)
        self._set_size()
        flags = fcntl.fcntl(self.fd, fcntl.F_GETFL)
        fcntl.fcntl(self.fd, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        self.output = bytearray()
        self.last_byte_at = self.started
        self.status = None

    @staticmethod
    def _child(argv, env):
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
            full = dict(os.environ)
            full.update(env or {})
            os.execvpe(argv[0], argv, full)
        finally:
            os._exit(127)

    def _set_size(self):
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))

    def _read_ready(self, timeout):
        """Reads what is waiting (after up to timeout seconds); returns the
        count of bytes read, or -1 once the program has closed the pty."""
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not ready:
            return 0
        try:
            data = os.read(self.fd, 65536)
        except OSError as error:
            if error.errno == errno.EAGAIN:
                return 0
            return -1  # EIO: the program has gone
        if not data:
            return -1
        self.last_byte_at = time.perf_counter()
        self.output += data
        return len(data)

    def wait_for(self, needle, timeout, since=0):
        """Reads until needle appears in the output after offset since;
        returns the time of the read that completed it, or None."""
        deadline = time.perf_counter() + timeout
        while self.output.find(needle, max(since - len(needle), 0)) < 0:
            left = deadline - time.perf_counter()
            if left <= 0 or self._read_ready(min(left, 0.05)) < 0:
                return None
        return self.last_byte_at

    def wait_quiet(self, quiet, limit=60.0, since=0.0):
        """Reads until no byte has come for quiet seconds, counted from the
        last byte or from since, whichever is later (or until limit)."""
        deadline = time.perf_counter() + limit
        while True:
            now = time.perf_counter()
            left = max(self.last_byte_at, since) + quiet - now
            if left <= 0 or now > deadline:
                return
            if self._read_ready(left) < 0:
                return

    def send(self, data):
        """Writes data whole, reading output meanwhile so that neither side
        blocks the other; returns the time the first byte went."""
        sent_at = time.perf_counter()
        view = memoryview(data)
        while view:
            _, writable, _ = select.select([], [self.fd], [], 0.05)
            if writable:
                try:
                    view = view[os.write(self.fd, view):]
                except BlockingIOError:
                    pass
            self._read_ready(0)
        return sent_at

    def key(self, data, quiet):
        """Sends one key alone and waits for quiet; returns (bytes written
        back, seconds from the key to the last byte, or 0 without output)."""
        self.wait_quiet(quiet)
        before = len(self.output)
        sent_at = self.send(data)
        self.wait_quiet(quiet, since=sent_at)
        count = len(self.output) - before
        return count, (self.last_byte_at - sent_at) if count else 0.0

    def ended_after(self, keys, timeout=30.0):
        """Sends the keys that end the program and waits for its end, reading
        what it writes meanwhile; returns the seconds from the keys to the
        moment its parent could see it gone (what a shell waits for before
        its prompt), or None when it did not end in time."""
        sent_at = self.send(keys)
        deadline = sent_at + timeout
        while time.perf_counter() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                ended = time.perf_counter()
                self.status = status
                os.close(self.fd)
                return ended - sent_at
            self._read_ready(0.0005)
        self.finish()
        return None

    def finish(self, keys=b"", timeout=10.0):
        """Sends the keys that end the program, waits for it, kills it when
        it does not end; returns its wait status."""
        if keys:
            self.send(keys)
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
                break
            self._read_ready(0.02)
        else:
            os.kill(self.pid, signal.SIGKILL)
            _, self.status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return self.status
