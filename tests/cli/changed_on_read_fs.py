#!/usr/bin/python3
"""A FUSE file system for ondrilo-index's tests: one folder of eight pages,
f0.htm to f7.htm, each titled "old", kept in the kernel's caches for an
hour. The first read of f5.htm is answered with its old bytes, and from
then on the server tells of a new f5.htm, of the same size, titled "NEW",
changed a second later: another machine's change to a file on a share,
made once it was read.

changed_on_read_fs.py MOUNTPOINT MARKERS

Writes MARKERS/mounted once the file system is there. Runs until it is
unmounted or killed.
"""
import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class ChangedOnRead(Operations):
    def __init__(self, markers):
        self.markers = markers
        self.pages = {"/f%d.htm" % i: b"<TITLE>old</TITLE>" for i in range(8)}
        self.times = {name: time.time() - 60 for name in self.pages}
        self.guard = threading.Lock()

    def init(self, path):
        with open(os.path.join(self.markers, "mounted"), "w") as f:
            f.write("mounted")

    def getattr(self, path, fh=None):
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2)
        with self.guard:
            if path not in self.pages:
                raise FuseOSError(errno.ENOENT)
            t = self.times[path]
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=len(self.pages[path]), st_mtime=t,
                        st_ctime=t, st_ino=int(path[2]) + 10)

    def readdir(self, path, fh):
        return [".", ".."] + [name[1:] for name in sorted(self.pages)]

    def open(self, path, flags):
        if path not in self.pages:
            raise FuseOSError(errno.ENOENT)
        return 0

    def read(self, path, size, offset, fh):
        with self.guard:
            data = self.pages[path][offset:offset + size]
            if path == "/f5.htm" and self.pages[path] != b"<TITLE>NEW</TITLE>":
                self.pages[path] = b"<TITLE>NEW</TITLE>"
                self.times[path] += 1
        return data


if __name__ == "__main__":
    FUSE(ChangedOnRead(sys.argv[2]), sys.argv[1], foreground=True, nothreads=False, ro=True, attr_timeout=3600,
         entry_timeout=3600, use_ino=True)
