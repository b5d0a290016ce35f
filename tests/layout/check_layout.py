#!/usr/bin/env python3
"""The layout rules of app/ and gui/, checked on the includes:

- headers of the program are named from the repository root ("app/stays/QuickCheckIn.h");
- an area of app/ uses core/ and the areas below it, never one above it
  (core < operators, masterdata < cards < stays < pms; sim, admin and setup may use any);
- app/ never includes gui/, and no window runs SQL itself (no QSqlQuery in gui/);
- no bare result code or card-kind number is compared with in app/ or gui/.
"""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')
RANK = {'core': 0, 'operators': 1, 'masterdata': 1, 'cards': 2, 'stays': 3, 'pms': 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
BARE_CODE = re.compile(r'[!=]= -1[0-9]\b|[!=]= -[2-9]\b|Kind\[0\] [!=]= [0-9]')

problems = []
for top in ('app', 'gui'):
    for folder, _, files in os.walk(os.path.join(ROOT, top)):
        for name in files:
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, ROOT)
            text = open(path, encoding='utf-8').read()
            parts = rel.split(os.sep)
            area = parts[1] if top == 'app' and len(parts) > 2 else None
            for inc in INCLUDE.findall(text):
                if re.match(r'(core|stays|cards|masterdata|operators)/', inc):
                    problems.append(f'{rel}: "{inc}" is named from a target folder, not from the root')
                if top == 'app' and inc.startswith('gui/'):
                    problems.append(f'{rel}: the logic includes the window "{inc}"')
                m = re.match(r'app/(\w+)/', inc)
                if area in RANK and m and m.group(1) in RANK and RANK[m.group(1)] > RANK[area]:
                    problems.append(f'{rel}: area {area} uses area {m.group(1)}, which is above it')
                if area in RANK and m and m.group(1) in ('sim', 'admin', 'setup'):
                    problems.append(f'{rel}: area {area} uses area {m.group(1)}')
            if top == 'gui' and re.search(r'\bQSqlQuery\b', text):
                problems.append(f'{rel}: a window runs SQL itself')
            for n, line in enumerate(text.splitlines(), 1):
                if BARE_CODE.search(line) and not line.lstrip().startswith('//'):
                    problems.append(f'{rel}:{n}: a bare result code or card kind: {line.strip()}')

for p in problems:
    print(p)
print(f'{len(problems)} layout problem(s)')
sys.exit(1 if problems else 0)
