#!/usr/bin/env python3
"""Checks the resources built into Morvanta Helper.exe: the manifest's text, icon group 1 with
seven PNG images of the sizes the dialogs and Windows' lists ask for, and the version block's
strings. Run by CTest on the windows build: check_resources.py <exe> <version>. Extracts each
resource with wrestool (icoutils)."""
import struct
import subprocess
import sys

exe, version = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def resource(kind, name):
    return subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", f"--name={name}", exe],
                          check=True, capture_output=True).stdout


manifest = resource(24, 1).decode("utf-8")
for needed in [
        'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
        'processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"',
        '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>',
        '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>',
        '>true/pm</dpiAware>',
        '>PerMonitorV2, PerMonitor</dpiAwareness>',
        f'version="{version}.0"',
]:
    check(needed in manifest, f"manifest lacks {needed}")

# The group: a header, then one 14-byte entry per image naming its icon resource.
group = resource(14, 1)
reserved, kind, count = struct.unpack_from("<HHH", group, 0)
check(kind == 1, "icon group 1 is not an icon group")
sizes = []
for i in range(count):
    width, height, colours, _, planes, bits, size, ident = struct.unpack_from(
        "<BBBBHHIH", group, 6 + 14 * i)
    check(bits == 32, f"image {ident} has {bits} bits per pixel")
    image = resource(3, ident)
    check(image[:8] == b"\x89PNG\r\n\x1a\n", f"image {ident} is not stored as PNG")
    png_width, png_height, depth, colour_type = struct.unpack_from(">IIBB", image, 16)
    check(png_width == png_height, f"image {ident} is not square")
    check(colour_type == 6 and depth == 8, f"image {ident} is not 8-bit RGBA")
    check((width or 256) == png_width, f"image {ident}: group says {width}, PNG {png_width}")
    sizes.append(png_width)
check(sorted(sizes) == [16, 24, 32, 48, 64, 128, 256], f"icon sizes {sorted(sizes)}")

# The version block: UTF-16 key/value pairs; the fixed part holds the numbers.
block = resource(16, 1)
text = block.decode("utf-16-le", errors="replace")
major, minor, patch = (int(part) for part in version.split("."))
fixed = block.find(struct.pack("<I", 0xFEEF04BD))
check(fixed >= 0, "version block has no fixed part")
if fixed >= 0:
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", block, fixed + 8)
    want = ((major << 16) | minor, patch << 16)
    check((file_ms, file_ls) == want, "fixed file version")
    check((product_ms, product_ls) == want, "fixed product version")
for key, value in [("CompanyName", "Morvanta"), ("FileDescription", "Morvanta Helper"),
                   ("FileVersion", version), ("InternalName", "morvanta-helper"),
                   ("OriginalFilename", "Morvanta Helper.exe"),
                   ("ProductName", "Morvanta Helper"), ("ProductVersion", version)]:
    start = text.find(key + "\0")
    check(start >= 0, f"version block lacks {key}")
    if start >= 0:
        rest = text[start + len(key):].lstrip("\0")
        check(rest.split("\0", 1)[0] == value, f"{key} is {rest.split(chr(0), 1)[0]!r}")

for failure in failures:
    print("FAILED:", failure)
print(f"{len(failures) == 0 and 'resources as expected' or 'resources differ'}")
sys.exit(1 if failures else 0)
