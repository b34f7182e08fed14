"""Pictures of the game's windows: taking one with ImageMagick's import, and reading it back as
grey rows to find the lines and columns of text the window shows."""
import shutil
import subprocess

from e2e_base import E2EFailure, check


def import_binary():
    for name in ("import-im6.q16", "import"):
        path = shutil.which(name)
        if path:
            return path
    raise E2EFailure("ImageMagick's import is not installed")


def convert_binary():
    for name in ("convert-im6.q16", "/usr/bin/convert", "convert"):
        path = shutil.which(name)
        if path:
            return path
    raise E2EFailure("ImageMagick's convert is not installed")


def capture_window(env, window, path):
    """Saves X window `window` (on env's DISPLAY) as the image file path; returns path."""
    subprocess.run([import_binary(), "-window", window, path], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def read_gray(path):
    """(width, height, rows of 0..255 grey values) of an image, via ImageMagick's PGM output."""
    raw = subprocess.run([convert_binary(), path, "-colorspace", "Gray", "-depth", "8", "pgm:-"],
                         stdout=subprocess.PIPE, check=True).stdout
    fields = []
    pos = 0
    while len(fields) < 4:  # P5, width, height, maxval (comments are not written by convert)
        while raw[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    pos += 1
    check(fields[0] == b"P5", "not a binary PGM")
    width, height = int(fields[1]), int(fields[2])
    pixels = raw[pos:pos + width * height]
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def dark_rows(rows, x0, x1, y0, y1, threshold=110):
    """Indices of the rows in [y0, y1) with at least one pixel darker than threshold in
    columns [x0, x1)."""
    return [y for y in range(y0, y1) if min(rows[y][x0:x1]) < threshold]


def text_lines(rows, x0, x1, y0, y1, max_gap=2):
    """Runs of dark rows (lines of text) in a region, gaps of up to max_gap rows bridged (an
    anti-aliased capital's bar can stand apart): [(first, last)]."""
    lines = []
    for y in dark_rows(rows, x0, x1, y0, y1):
        if lines and y <= lines[-1][1] + 1 + max_gap:
            lines[-1][1] = y
        else:
            lines.append([y, y])
    return [tuple(l) for l in lines]


def text_columns(rows, y0, y1, min_gap=10, threshold=110):
    """Runs of columns holding dark pixels within rows [y0, y1], split where at least min_gap
    columns are clear (wider than a space between words): [(first x, last x)]."""
    width = len(rows[0])
    dark = [x for x in range(width) if min(rows[y][x] for y in range(y0, y1 + 1)) < threshold]
    runs = []
    for x in dark:
        if runs and x < runs[-1][1] + min_gap:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return [tuple(r) for r in runs]
