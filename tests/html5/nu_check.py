"""The html5 pages as the W3C's Nu Html Checker reads them: the pages of a
real tree (/usr/share/doc, its first folder alone and the whole tree), and
a small page of odd names and titles with each of its body lines deleted
in turn, as the window lets a user delete any line. Not one error.

Usage: nu_check.py ONDRILO_INDEX VNU_JAR"""
import os
import shutil
import subprocess
import sys
import tempfile

index, vnu = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp()
try:
    pages = []

    def page(name, args):
        path = os.path.join(work, name)
        run = subprocess.run([index, '--format=html5', '-q', '-o', path] + args, capture_output=True)
        if run.returncode not in (0, 3):
            sys.exit('%s: ondrilo-index ended with %d: %s' % (name, run.returncode, run.stderr.decode()))
        pages.append(path)
        return path

    page('doc-top.html', ['/usr/share/doc'])
    page('doc-tree.html', ['-r', '-w', '--relative', '/usr/share/doc'])
    page('doc-tree-sl.html', ['-r', '-w', '-f', '--language=sl', '/usr/share/doc'])

    tree = os.path.join(work, 'tree')
    files = {
        b'a b.html': b'<title lang="en">A &amp; B &nbsp; &bogus; 1 < 2</title>',
        b'bad\xe8name.htm': b'<TITLE>\xe8a\x9aa</TITLE>',
        b'ctrl\x01.txt': b'x',
        b'two\nlines\r.txt': b'z',
        b'x.svg': b'<svg><title>One</title><title>Two</title></svg>',
        b'sub & <more>/deep.xhtml': b'<?xml version="1.0" encoding="iso-8859-2"?><title>\xb9</title>',
        b'sub & <more>/"quoted".txt': b'y',
    }
    for name, bytes in files.items():
        path = os.path.join(tree.encode(), name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(bytes)
    small = page('small.html', ['-r', '--relative', '-H', 'Mine <em>&amp;</em> yours', '-b', 'back "1".gif', tree])

    # The body: the lines after the head's <main>, before the tail.
    with open(small, 'rb') as f:
        lines = f.read().split(b'\r\n')[:-1]
    first = lines.index(b'<main>') + 1
    last = next(i for i, line in enumerate(lines) if line.startswith(b'</main>'))
    if last - first < 6:
        sys.exit('the small page has %d body lines' % (last - first))
    for k in range(first, last):
        path = os.path.join(work, 'small-without-%d.html' % k)
        with open(path, 'wb') as f:
            f.write(b''.join(line + b'\r\n' for i, line in enumerate(lines) if i != k))
        pages.append(path)

    checked = subprocess.run(['java', '-jar', vnu, '--errors-only', '--also-check-svg'] + pages,
                             capture_output=True, text=True)
    if checked.returncode != 0 or checked.stderr.strip() or checked.stdout.strip():
        sys.exit('the Nu checker found errors:\n' + checked.stdout + checked.stderr)
    print('%d pages, no error' % len(pages))
finally:
    shutil.rmtree(work)
