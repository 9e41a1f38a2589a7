#!/usr/bin/env python3
"""The text of web pages as Python's own HTML parser reads them.

Reads a JSON list of pages on standard input and writes a JSON list of their
texts: the data the parser hands over (references decoded, comments, script
and style content left out), a line end at every <br> and <hr>, and at the
start or end of a block of text unless the line is empty; then runs of blanks
cut to one, CR LF line ends and at most two line ends in a row.

    python3 page_text_reference.py < pages.json
"""
import html.parser
import json
import re
import sys

LINE_TAGS = {'br', 'hr'}
BLOCKS = {
    'address', 'article', 'aside', 'blockquote', 'body', 'caption', 'center', 'dd', 'details',
    'dialog', 'dir', 'div', 'dl', 'dt', 'fieldset', 'figcaption', 'figure', 'footer', 'form',
    'frameset', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'head', 'header', 'hgroup', 'html', 'iframe',
    'legend', 'li', 'main', 'menu', 'nav', 'noscript', 'ol', 'optgroup', 'option', 'p', 'pre',
    'section', 'select', 'summary', 'table', 'tbody', 'td', 'textarea', 'tfoot', 'th', 'thead',
    'title', 'tr', 'ul',
}
NOT_TEXT = {'script', 'style'}


class PageText(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.in_raw_text = False

    def ends_line(self):
        return not self.parts or self.parts[-1].endswith(('\n', '\r'))

    def block_edge(self):
        if not self.ends_line():
            self.parts.append('\n')

    def handle_starttag(self, tag, attrs):
        if tag in NOT_TEXT:
            self.in_raw_text = True
        elif tag in LINE_TAGS:
            self.parts.append('\n')
        elif tag in BLOCKS:
            self.block_edge()

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        self.in_raw_text = False

    def handle_endtag(self, tag):
        if tag in NOT_TEXT:
            self.in_raw_text = False
        elif tag in BLOCKS:
            self.block_edge()

    def handle_data(self, data):
        if not self.in_raw_text and data:
            self.parts.append(data)


def at_most_two_line_ends(text):
    """Cuts every run of more than two line ends (CR LF, a lone CR or LF)
    to its first two."""
    out = []
    run = 0
    i = 0
    while i < len(text):
        end = '\r\n' if text.startswith('\r\n', i) else text[i] if text[i] in '\r\n' else ''
        if not end:
            out.append(text[i])
            run = 0
            i += 1
            continue
        run += 1
        if run <= 2:
            out.append(end)
        i += len(end)
    return ''.join(out)


def text_of(page):
    parser = PageText()
    parser.feed(page)
    parser.close()
    text = ''.join(parser.parts)
    text = re.sub(' {2,}', ' ', text)
    text = re.sub(r'(?<!\r)\n', '\r\n', text)
    return at_most_two_line_ends(text)


if __name__ == '__main__':
    pages = json.loads(sys.stdin.buffer.read().decode('utf-8'))
    sys.stdout.buffer.write(json.dumps([text_of(p) for p in pages]).encode('utf-8'))
