#!/usr/bin/env python3
"""Lists the library units (each .cpp of outside, spreadsheet, core, shell
and corpus) that the README's map does not name in backticks; exits 1 when
there is any."""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
readme = open(os.path.join(root, 'README.md'), encoding='utf-8').read()
start = readme.index('## Where the code lives')
end = readme.index('\n## ', start + 1)
named = set(re.findall(r'`([^`]+)`', readme[start:end]))
missing = []
for folder in ('outside', 'spreadsheet', 'core', 'shell', 'corpus'):
    for name in sorted(os.listdir(os.path.join(root, folder))):
        if name.endswith('.cpp') and name[:-4] not in named:
            missing.append(f'{folder}/{name}')
for unit in missing:
    print(unit)
sys.exit(1 if missing else 0)
