"""The html5 page in a real browser (Debian's Chromium, headless, driven
through its chromedriver by Selenium): a tree copied elsewhere with its
page from ondrilo-index --format=html5 --relative. Every link leads to its
file in the copy; the page loads nothing else and its script raises no
error; the filter hides what does not hold its text, the sort orders the
files within each folder, a folder's button folds its own files; body
text, links, visited links and the muted text stand at 4.5:1 or more in
light and in dark mode; nothing scrolls sideways at 360 or 1280 pixels.

Usage: browser_page.py ONDRILO_INDEX"""
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

index = sys.argv[1]
work = tempfile.mkdtemp()
problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def rgb(css):
    # "rgb(1, 2, 3)" or "#rrggbb" / "#rgb", as the browser or the style gives it.
    css = css.strip()
    if css.startswith('#'):
        digits = css[1:]
        if len(digits) == 3:
            digits = ''.join(c * 2 for c in digits)
        return tuple(int(digits[i:i + 2], 16) for i in (0, 2, 4))
    return tuple(int(float(v)) for v in css[css.index('(') + 1:css.index(')')].split(',')[:3])


try:
    orig = os.path.join(work, 'orig', 'web')
    # name: (bytes, modification time); titles that sort apart from names.
    files = {
        b'alpha.html': (b'<title>Zebra page</title>' + b'x' * 3000, 1700000000),
        b'beta.htm': (b'<title lang="en">apple notes</title>', 1790000000),
        b'gamma.txt': (b'g' * 50000, 1600000000),
        'č #1%.txt'.encode(): (b'plain', 1750000000),
        b'sub/one.html': (b'<title>Mango</title>', 1710000000),
        b'sub/two.txt': (b't' * 10, 1720000000),
        b'sub/deep/three.svg': (b'<svg><title>Kiwi</title></svg>', 1730000000),
        b'long/' + b'n' * 180 + b'.txt': (b'long name', 1740000000),
    }
    for name, (data, when) in files.items():
        path = os.path.join(orig.encode(), name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
        os.utime(path, (when, when))
    subprocess.run([index, '--format=html5', '-r', '--relative', '-q', '-H', 'Mine',
                    '-o', os.path.join(orig, 'index.html'), orig], check=True)
    copy = os.path.join(work, 'copy')
    shutil.copytree(os.path.join(work, 'orig'), copy, symlinks=True)
    page = 'file://' + urllib.parse.quote(os.path.join(copy, 'web', 'index.html'))

    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in ('--headless=new', '--disable-gpu', '--user-data-dir=' + os.path.join(work, 'profile')):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')  # Chromium refuses to run as root otherwise
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    try:
        driver.get(page)
        run = driver.execute_script

        # Every link leads to its file in the copy; nothing else is loaded.
        prefix = 'file://' + urllib.parse.quote(copy) + '/web/'
        reached = set()
        for href in run('return [...document.querySelectorAll("main a")].map(a => a.href)'):
            check(href.startswith(prefix), 'leads out of the copy: ' + href)
            relative = urllib.parse.unquote_to_bytes(href[len(prefix):])
            reached.add(relative)
            with open(os.path.join(copy.encode(), b'web', relative), 'rb') as f:
                check(f.read() == files[relative][0], 'wrong file behind ' + href)
        check(reached == set(files), 'no link reaches %s' % sorted(set(files) - reached))
        check(run('return performance.getEntriesByType("resource").length') == 0, 'the page loads something')

        def shown():
            # The files shown, folder by folder: [heading or None, [link texts]].
            return run('''const r = [];
                for (const e of document.querySelector("main").children) {
                    if (e.offsetParent === null) continue;
                    if (e.tagName === "H2") r.push([e.textContent.trim(), []]);
                    else { if (!r.length) r.push([null, []]); r[r.length - 1][1].push(e.querySelector("a").textContent); }
                }
                return r;''')

        listed = shown()
        check([h for h, _ in listed] == ['.', 'long', 'sub', 'sub/deep'], 'folders: %s' % listed)
        check(listed[0][1] == ['Zebra page', 'apple notes', 'gamma.txt', 'č #1%.txt'], 'listed: %s' % listed[0][1])

        # The filter: title or name, case ignored; folders left empty go.
        search = driver.find_element(By.CSS_SELECTOR, 'input[type=search]')
        search.send_keys('APPLE')
        check(shown() == [['.', ['apple notes']]], 'filtered by title: %s' % shown())
        search.clear()
        search.send_keys('two.t')
        check(shown() == [['sub', ['two.txt']]], 'filtered by name: %s' % shown())
        search.clear()
        search.send_keys('x')
        search.clear()
        run('document.querySelector("input[type=search]").dispatchEvent(new Event("input"))')
        check(shown() == listed, 'the filter emptied shows all: %s' % shown())

        # The sort orders the files within each folder.
        sort = Select(driver.find_element(By.TAG_NAME, 'select'))
        # The top folder's order, and the folder sub's.
        orders = {
            'n': (['alpha.html', 'beta.htm', 'č #1%.txt', 'gamma.txt'], ['Mango', 'two.txt']),
            't': (['apple notes', 'č #1%.txt', 'gamma.txt', 'Zebra page'], ['Mango', 'two.txt']),
            's': (['gamma.txt', 'Zebra page', 'apple notes', 'č #1%.txt'], ['Mango', 'two.txt']),
            'd': (['apple notes', 'č #1%.txt', 'Zebra page', 'gamma.txt'], ['two.txt', 'Mango']),
        }
        for value, (expected, below) in orders.items():
            sort.select_by_value(value)
            top = shown()[0][1]
            if value == 'n':
                names = run('''return [...document.querySelector("main").children].filter(e => e.dataset.size)
                    .slice(0, 4).map(p => (p.querySelector(".n") || p.querySelector("a")).textContent)''')
                check(names == expected, 'sorted by name: %s' % names)
            else:
                check(top == expected, 'sorted by %s: %s' % (value, top))
            check(shown()[2] == ['sub', below], 'sub sorted by %s: %s' % (value, shown()))
        sort.select_by_value('')
        check(shown() == listed, 'as listed again: %s' % shown())

        # A folder's button folds its own files, not those of the folders below.
        button = driver.find_element(By.XPATH, '//h2/button[normalize-space(text())="sub"]')
        button.click()
        check(button.get_attribute('aria-expanded') == 'false', 'folded button says %s' % button.get_attribute('aria-expanded'))
        check(shown()[2] == ['sub', []] and shown()[3] == ['sub/deep', ['Kiwi']], 'folded: %s' % shown())
        button.send_keys('\n')
        check(button.get_attribute('aria-expanded') == 'true' and shown() == listed, 'unfolded: %s' % shown())

        # Readable in light and dark; no sideways scrolling.
        for scheme in ('light', 'dark'):
            driver.execute_cdp_cmd('Emulation.setEmulatedMedia',
                                   {'features': [{'name': 'prefers-color-scheme', 'value': scheme}]})
            colours = run('''const s = e => getComputedStyle(e), root = s(document.documentElement);
                return {background: s(document.body).backgroundColor, text: s(document.body).color,
                        link: s(document.querySelector("main a")).color, visited: root.getPropertyValue("--v"),
                        muted: s(document.querySelector(".s")).color, heading: s(document.querySelector("h2 button")).color,
                        footer: s(document.querySelector("footer")).color}''')
            background = rgb(colours.pop('background'))
            for what, colour in colours.items():
                ratio = contrast(rgb(colour), background)
                check(ratio >= 4.5, '%s mode: %s at %.2f:1' % (scheme, what, ratio))
            for width in (360, 1280):
                driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                       {'width': width, 'height': 800, 'deviceScaleFactor': 1, 'mobile': width < 600})
                wide = run('return [document.documentElement.scrollWidth, document.documentElement.clientWidth]')
                check(wide[0] <= wide[1], '%s mode at %d px scrolls sideways: %s' % (scheme, width, wide))

        errors = [entry for entry in driver.get_log('browser') if entry['level'] == 'SEVERE']
        check(not errors, 'script errors: %s' % errors)
    finally:
        driver.quit()
    if problems:
        sys.exit('\n'.join(problems))
    print('%d files: links, filter, sort, folding, contrast and width as they should be' % len(files))
finally:
    shutil.rmtree(work)
