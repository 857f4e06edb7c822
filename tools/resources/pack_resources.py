#!/usr/bin/env python3
"""Packs the resource tree into the launcher's resources.zip.

Usage: pack_resources.py SOURCE_DIR OUT_ZIP

Every file below SOURCE_DIR becomes an entry below the top folder "resources/". Entries are
sorted, dated 1980-01-01 and carry fixed permissions, so the same tree always gives the same
bytes. The archive is written beside OUT_ZIP and renamed over it.
"""
import os
import sys
import zipfile

TOP = "resources"
DATE = (1980, 1, 1, 0, 0, 0)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, out = sys.argv[1], sys.argv[2]
    names = []
    for folder, dirs, files in os.walk(source):
        dirs.sort()
        for name in files:
            path = os.path.join(folder, name)
            names.append(os.path.relpath(path, source).replace(os.sep, "/"))
    names.sort()
    temporary = out + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name in names:
            info = zipfile.ZipInfo(TOP + "/" + name, DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            info.create_system = 3
            with open(os.path.join(source, name), "rb") as f:
                archive.writestr(info, f.read())
    os.replace(temporary, out)


if __name__ == "__main__":
    main()
