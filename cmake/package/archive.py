#!/usr/bin/env python3
"""Writes an archive of a folder that depends on nothing but the folder's
names, contents, symbolic links and executable bits: entries sorted by
name, every time SOURCE_DATE_EPOCH (in UTC), owner and group root (0),
directories 0755, files 0755 if their owner may run them, else 0644.

  archive.py tgz|zip FOLDER OUT [--prefix NAME]
  archive.py source FOLDER OUT --prefix NAME --manifest MANIFEST

The archive holds FOLDER's tree under NAME/ (default: FOLDER's own name).
A source tarball (a .tar.gz) holds instead the files MANIFEST names, read
from FOLDER, each with the mode MANIFEST gives it, their folders, and
MANIFEST itself: nothing else of FOLDER, and nothing of its modes.
"""
import argparse
import gzip
import io
import os
import stat
import sys
import tarfile
import time
import zipfile


def epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if not value:
        sys.exit("archive.py: SOURCE_DATE_EPOCH is not set")
    return int(value)


def walk(folder):
    """(relative name, full path) of every entry below folder, sorted, directories before their contents."""
    entries = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        rel_root = os.path.relpath(root, folder)
        for name in sorted(dirs) + sorted(files):
            path = os.path.join(root, name)
            rel = name if rel_root == "." else rel_root + "/" + name
            entries.append((rel, path))
    return sorted(entries)


def mode_of(st):
    if stat.S_ISDIR(st.st_mode):
        return 0o755
    return 0o755 if st.st_mode & stat.S_IXUSR else 0o644


def tar_members(folder, prefix, mtime):
    """tarfile.TarInfo and data for every entry, the prefix folder first."""
    top = tarfile.TarInfo(prefix)
    top.type, top.mode = tarfile.DIRTYPE, 0o755
    members = [(top, None)]
    for rel, path in walk(folder):
        st = os.lstat(path)
        info = tarfile.TarInfo(prefix + "/" + rel)
        if stat.S_ISLNK(st.st_mode):
            info.type, info.linkname, info.mode = tarfile.SYMTYPE, os.readlink(path), 0o777
            data = None
        elif stat.S_ISDIR(st.st_mode):
            info.type, info.mode = tarfile.DIRTYPE, 0o755
            data = None
        else:
            with open(path, "rb") as f:
                data = f.read()
            info.size, info.mode = len(data), mode_of(st)
        members.append((info, data))
    for info, _ in members:
        info.mtime, info.uid, info.gid, info.uname, info.gname = mtime, 0, 0, "root", "root"
    return members


def source_members(folder, prefix, manifest, mtime):
    """tarfile.TarInfo and data for each file MANIFEST names ("0644 PATH" or
    "0755 PATH" lines), its folders and MANIFEST, under prefix."""
    with open(manifest, "rb") as f:
        manifest_data = f.read()
    files = {"MANIFEST": (0o644, manifest_data)}
    for line in manifest_data.decode().splitlines():
        mode, _, rel = line.partition(" ")
        if mode not in ("0644", "0755"):
            continue  # a comment, the commit or the release's time
        if rel in files or rel.startswith("/") or ".." in rel.split("/"):
            sys.exit(f"archive.py: {manifest}: {rel} is listed twice or not below the sources")
        path = os.path.join(folder, rel)
        if not os.path.lexists(path) or not stat.S_ISREG(os.lstat(path).st_mode):
            sys.exit(f"archive.py: {path}, which {manifest} lists, is missing or not a regular file")
        with open(path, "rb") as f:
            files[rel] = (int(mode, 8), f.read())
    names = {prefix: None}
    for rel, (mode, data) in files.items():
        parts = rel.split("/")
        for depth in range(1, len(parts)):
            names.setdefault(prefix + "/" + "/".join(parts[:depth]), None)
        names[prefix + "/" + rel] = (mode, data)
    members = []
    for name in sorted(names):
        info = tarfile.TarInfo(name)
        entry = names[name]
        if entry is None:
            info.type, info.mode, data = tarfile.DIRTYPE, 0o755, None
        else:
            info.mode, data = entry
            info.size = len(data)
        info.mtime, info.uid, info.gid, info.uname, info.gname = mtime, 0, 0, "root", "root"
        members.append((info, data))
    return members


def write_tgz(members, out):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for info, data in members:
            tar.addfile(info, io.BytesIO(data) if data is not None else None)
    with open(out, "wb") as f:
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, compresslevel=9, mtime=0) as gz:
            gz.write(raw.getvalue())


def write_zip(members, out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for info, data in members:
            date_time = time.gmtime(max(info.mtime, 315532800))[:6]  # zip counts from 1980
            if info.isdir():
                entry = zipfile.ZipInfo(info.name + "/", date_time)
                entry.external_attr = (stat.S_IFDIR | info.mode) << 16 | 0x10
                data = b""
            elif info.issym():
                entry = zipfile.ZipInfo(info.name, date_time)
                entry.external_attr = (stat.S_IFLNK | 0o777) << 16
                data = info.linkname.encode()
            else:
                entry = zipfile.ZipInfo(info.name, date_time)
                entry.external_attr = (stat.S_IFREG | info.mode) << 16
            entry.create_system = 3  # Unix, whatever system writes it
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kind", choices=["tgz", "zip", "source"])
    parser.add_argument("folder")
    parser.add_argument("out")
    parser.add_argument("--prefix")
    parser.add_argument("--manifest")
    args = parser.parse_args()
    mtime = epoch()
    prefix = args.prefix or os.path.basename(os.path.normpath(args.folder))
    if args.kind == "source":
        if not args.manifest:
            sys.exit("archive.py: a source tarball needs --manifest")
        members = source_members(args.folder, prefix, args.manifest, mtime)
    else:
        members = tar_members(args.folder, prefix, mtime)
    (write_zip if args.kind == "zip" else write_tgz)(members, args.out)


if __name__ == "__main__":
    main()
