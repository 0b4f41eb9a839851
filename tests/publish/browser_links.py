"""The links of a published page as its real client follows them: a tree
with names that break careless links gets its page from ondrilo-index
--relative, the page and the tree are copied together to another folder,
and headless Chromium opens the copy's page. Every link must lead to the
copy's file of the same place, with that file's content, and every file
of the tree must have its link.

Usage: browser_links.py ONDRILO_INDEX"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

index = sys.argv[1]
work = tempfile.mkdtemp()
try:
    orig = os.path.join(work, 'orig', 'web')
    names = [b'a b.htm', b'#1%.txt', b'what?.txt', 'č.txt'.encode(), b'\xe8.txt', b'c:d.txt',
             b'-x/mid.txt', b'-x/deep/low & more.txt', b'sub dir/%41.txt']
    for number, name in enumerate(names):
        path = os.path.join(orig.encode(), name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(b'<TITLE>file %d</TITLE>' % number)
    subprocess.run([index, '-r', '--relative', '-q', '-o', os.path.join(orig, 'index.html'), orig], check=True)

    copy = os.path.join(work, 'copy')
    shutil.copytree(os.path.join(work, 'orig'), copy, symlinks=True)
    page = 'file://' + urllib.parse.quote(os.path.join(copy, 'web', 'index.html'))
    # File pages may read other file pages only with this switch; the
    # harness reads the page's links as the browser resolved them and each
    # target's content through the browser.
    harness = os.path.join(work, 'harness.html')
    with open(harness, 'w') as f:
        f.write('''<html><body><script>
const frame = document.createElement('iframe');
frame.onload = () => {
  const found = [];
  for (const a of frame.contentDocument.links) {
    if (a.protocol !== 'file:') continue;
    const request = new XMLHttpRequest();
    request.open('GET', a.href, false);
    request.send();
    found.push([a.href, request.responseText]);
  }
  const out = document.createElement('pre');
  out.id = 'found';
  out.textContent = JSON.stringify(found);
  document.body.appendChild(out);
};
frame.src = %s;
document.body.appendChild(frame);
</script></body></html>''' % json.dumps(page))
    dom = subprocess.run(['chromium', '--headless', '--no-sandbox', '--disable-gpu', '--allow-file-access-from-files',
                          '--user-data-dir=' + os.path.join(work, 'profile'), '--virtual-time-budget=10000',
                          '--dump-dom', 'file://' + harness],
                         check=True, capture_output=True, text=True).stdout
    start = dom.index('<pre id="found">') + len('<pre id="found">')
    found = json.loads(dom[start:dom.index('</pre>', start)].replace('&amp;', '&').replace('&lt;', '<')
                       .replace('&gt;', '>').replace('&quot;', '"'))

    problems = []
    prefix = 'file://' + urllib.parse.quote(copy) + '/web/'
    reached = set()
    for href, content in found:
        if not href.startswith(prefix):
            problems.append('leads out of the copy: ' + href)
            continue
        relative = urllib.parse.unquote_to_bytes(href[len(prefix):])
        reached.add(relative)
        with open(os.path.join(orig.encode(), relative), 'rb') as f:
            if f.read().decode() != content:
                problems.append('wrong content behind ' + href)
    missing = set(names) - reached
    if missing:
        problems.append('no link reaches %s' % sorted(missing))
    if problems:
        sys.exit('\n'.join(problems))
    print('%d links, each to its file in the copy' % len(found))
finally:
    shutil.rmtree(work)
