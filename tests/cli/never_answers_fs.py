#!/usr/bin/python3
"""A FUSE file system for ondrilo-index's tests: one folder of pages, one of
which, never.htm, never answers a read, as a hung share or a file that is
downloaded on read may not.

never_answers_fs.py MOUNTPOINT MARKERS [NAME]

Writes MARKERS/mounted once the file system is there, and MARKERS/asked
once never.htm's read was asked for. NAME, never.htm by default, names the
file that never answers (0never.htm comes first in name order, before the
a000.htm to a031.htm beside it). The folder lists it first, so a reader
that reads in the listing's order comes to it first. Runs until it is
unmounted or killed.
"""
import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class NeverAnswers(Operations):
    def __init__(self, markers, never):
        self.markers = markers
        self.never = "/" + never
        self.pages = {self.never: b"<TITLE>never</TITLE>"}
        for i in range(32):
            self.pages["/a%03d.htm" % i] = b"<TITLE>a%d</TITLE>" % i
        self.forever = threading.Event()
        self.now = time.time()

    def mark(self, name):
        with open(os.path.join(self.markers, name), "w") as f:
            f.write(name)

    def init(self, path):
        self.mark("mounted")

    def destroy(self, path):
        self.forever.set()

    def getattr(self, path, fh=None):
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_mtime=self.now, st_ctime=self.now)
        if path in self.pages:
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=len(self.pages[path]),
                        st_mtime=self.now, st_ctime=self.now)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", ".."] + [name[1:] for name in self.pages]

    def open(self, path, flags):
        if path not in self.pages:
            raise FuseOSError(errno.ENOENT)
        return 0

    def read(self, path, size, offset, fh):
        if path == self.never:
            self.mark("asked")
            self.forever.wait()
            raise FuseOSError(errno.EIO)
        return self.pages[path][offset:offset + size]


if __name__ == "__main__":
    never = sys.argv[3] if len(sys.argv) > 3 else "never.htm"
    FUSE(NeverAnswers(sys.argv[2], never), sys.argv[1], foreground=True, nothreads=False, ro=True, direct_io=False)
