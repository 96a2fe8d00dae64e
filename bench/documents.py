# SPDX-License-Identifier: GPL-3.0-or-later
"""Test documents of a given size: lines of mixed Russian and Latin text of the lengths people
write (a few words to a long sentence), CR LF line ends. The same text is written twice: as
Windows-1251 bytes for YRN and as UTF-8 for the other editors. A one-line document holds the same
words without any line break, as a minified file, a log or a pasted paragraph can."""

import itertools
import os
import random

RUSSIAN = ("привет мир документ строка текст редактор шифр ключ файл сохранить открыть письмо "
           "договор сумма рублей счёт оплата поставка товара срок месяц неделя сегодня завтра "
           "вчера уважаемый коллега прошу направить копию отчёта за квартал ещё раз спасибо "
           "Москва Петербург Новосибирск ООО АО директор бухгалтер отдел кадров приказ").split()
LATIN = ("YRN Linux Qt e-mail PDF USB version 2.13 build release www.example.org info@example.org "
         "OK ID API key log file.txt report.doc invoice Nr. A-17 B-204 2026 UTF-8 CP1251").split()
PUNCTUATION = [",", ",", ";", ":", " —", "!", "?", "."]


def lines(seed=2026):
    """An endless stream of lines, the same for every seed."""
    rng = random.Random(seed)
    while True:
        words = []
        for _ in range(rng.choice((3, 6, 9, 12, 14, 16, 20))):
            word = rng.choice(LATIN) if rng.random() < 0.2 else rng.choice(RUSSIAN)
            if not words:
                word = word[:1].upper() + word[1:]
            elif rng.random() < 0.1:
                words[-1] += rng.choice(PUNCTUATION[:5])
            words.append(word)
        yield " ".join(words) + rng.choice(PUNCTUATION[-3:])


def text_of(size):
    """Whole lines, CR LF after each, up to `size` Windows-1251 bytes (one byte a character).
    A large document repeats a block of a few thousand lines: writing it stays quick."""
    block = [line + "\r\n" for line in itertools.islice(lines(), 20000)]
    parts, total = [], 0
    for line in itertools.cycle(block):
        if total + len(line) > size and parts:
            break
        parts.append(line)
        total += len(line)
    return "".join(parts)


def one_line_of(size):
    """The same words in one line of `size` Windows-1251 bytes, no line break at all."""
    return text_of(size + size // 8).replace("\r\n", " ")[:size]


def write(folder, name, size, one_line=False):
    """Writes the document of `size` bytes in both encodings; returns (cp1251 path, utf-8 path,
    the text)."""
    text = one_line_of(size) if one_line else text_of(size)
    paths = []
    for suffix, encoding in (("cp1251", "cp1251"), ("utf8", "utf-8")):
        path = os.path.join(folder, f"{name}-{suffix}.txt")
        with open(path, "wb") as f:
            f.write(text.encode(encoding))
        paths.append(path)
    return paths[0], paths[1], text
