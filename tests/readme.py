#!/usr/bin/env python3
"""Runs the commands the README shows, so that every one of them is known to work.

Each shell block of README.md says, in an HTML comment on the line before
it, how it is checked:

  <!-- ci -->              every command of the block is a line of .ci/run,
                           which CI runs
  <!-- run -->             the block is run here, in a copy of the sources,
  <!-- run needs=a,b -->   in order with the other blocks marked so; left
                           out, with a note, where a program it needs is
                           missing (libc++: where clang++ cannot use it)
  <!-- file: PATH -->      (any block) its text is the file PATH of the copy,
                           written before the blocks are run

A shell block with no such comment fails the check. The blocks run with
bash -e in the copy's root, the prefix /opt/olk moved into the work folder.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

FENCE = re.compile(r'^```(\w*)\s*$')
MARK = re.compile(r'^<!--\s*(ci|run|file:)\s*(.*?)\s*-->\s*$')


def blocks(text):
    """Yields (line number, language, mark, mark argument, body) for each fenced block."""
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        start = i
        mark = arg = None
        j = i - 1
        if j >= 0:
            mm = MARK.match(lines[j])
            if mm:
                mark, arg = mm.group(1), mm.group(2)
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith('```'):
            body.append(lines[i])
            i += 1
        i += 1
        yield start + 1, m.group(1), mark, arg, '\n'.join(body) + '\n'


def commands(body):
    """The commands of a shell block: its lines without comments, continuations joined."""
    out, cur = [], ''
    for line in body.splitlines():
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        if '"' not in line and "'" not in line:
            line = re.sub(r'\s+#.*$', '', line)
        if line.endswith('\\'):
            cur += line[:-1] + ' '
            continue
        out.append((cur + line).strip())
        cur = ''
    return out


def have(need):
    """Whether a program is on PATH; libc++ when clang++ compiles with it."""
    if need == 'libc++':
        if shutil.which('clang++') is None:
            return False
        r = subprocess.run(['clang++', '-stdlib=libc++', '-std=c++17', '-x', 'c++', '-fsyntax-only', '-'],
                           input='#include <string>\n', text=True, capture_output=True)
        return r.returncode == 0
    return shutil.which(need) is not None


def copy_sources(source, dest):
    ignore = shutil.ignore_patterns('build', '.git', '__pycache__')
    shutil.copytree(source, dest, ignore=ignore, symlinks=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--source', required=True, help='the project\'s sources')
    ap.add_argument('--work', required=True, help='a folder to run in, emptied first')
    ap.add_argument('--readme', default='README.md')
    ap.add_argument('--check-only', action='store_true', help='check the marks and the CI lines, run nothing')
    args = ap.parse_args()

    readme = os.path.join(args.source, args.readme)
    ci_lines = {line.strip() for line in open(os.path.join(args.source, '.ci', 'run'), encoding='utf-8')}
    failures = []
    files, runs = [], []
    for line, lang, mark, arg, body in blocks(open(readme, encoding='utf-8').read()):
        where = f'{args.readme}:{line}'
        if mark == 'file:':
            files.append((arg, body))
        if lang != 'sh':
            continue
        if mark == 'ci':
            for cmd in commands(body):
                if cmd not in ci_lines:
                    failures.append(f'{where}: "{cmd}" is not a line of .ci/run')
        elif mark == 'run':
            needs = []
            m = re.match(r'needs=(\S+)', arg or '')
            if m:
                needs = m.group(1).split(',')
            runs.append((where, needs, body))
        elif mark != 'file:':
            failures.append(f'{where}: a shell block that says neither <!-- ci --> nor <!-- run -->')
    if failures:
        print('\n'.join(failures))
        return 1
    print(f'{len(runs)} blocks to run, {len(files)} files; every CI block is in .ci/run')
    if args.check_only:
        return 0

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    src = os.path.join(work, 'src')
    copy_sources(args.source, src)
    for path, body in files:
        full = os.path.join(src, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write(body)
    prefix = os.path.join(work, 'opt', 'olk')
    env = dict(os.environ)
    for name in ('PKG_CONFIG_PATH', 'LD_LIBRARY_PATH', 'CMAKE_PREFIX_PATH', 'CXXFLAGS', 'LDFLAGS'):
        env.pop(name, None)
    for where, needs, body in runs:
        missing = [n for n in needs if not have(n)]
        if missing:
            print(f'-- {where}: left out, {", ".join(missing)} not found')
            continue
        script = body.replace('/opt/olk', prefix)
        print(f'-- {where}:\n{script}', flush=True)
        r = subprocess.run(['bash', '-e', '-o', 'pipefail', '-c', script], cwd=src, env=env)
        if r.returncode != 0:
            print(f'{where}: the block failed with exit code {r.returncode}')
            return 1
    print('every block ran')
    return 0


if __name__ == '__main__':
    sys.exit(main())
