"""What an install of the editor holds, relative to its prefix, for the tests of the
installed tree and of the Debian package."""

import os

APPLICATION_ID = os.environ.get("EDITOR_APPLICATION_ID", "")
PROGRAM_NAME = os.environ.get("EDITOR_PROGRAM_NAME", "")
SCENE_MIME_TYPE = os.environ.get("EDITOR_SCENE_MIME_TYPE", "")
VERSION = os.environ.get("EDITOR_VERSION", "")
BUILD_DIR = os.environ.get("EDITOR_BUILD_DIR", "")
CMAKE = os.environ.get("EDITOR_CMAKE", "cmake")
CPACK = os.environ.get("EDITOR_CPACK", "cpack")

PROGRAM = f"bin/{PROGRAM_NAME}"
DESKTOP_ENTRY = f"share/applications/{APPLICATION_ID}.desktop"
METAINFO = f"share/metainfo/{APPLICATION_ID}.metainfo.xml"
MIME_ENTRY = f"share/mime/packages/{APPLICATION_ID}.xml"
MANUAL_PAGE = f"share/man/man1/{PROGRAM_NAME}.1.gz"
ICON_SIZES = (48, 128, 256)
ICONS = [f"share/icons/hicolor/scalable/apps/{APPLICATION_ID}.svg"] + [
    f"share/icons/hicolor/{size}x{size}/apps/{APPLICATION_ID}.png" for size in ICON_SIZES]
ASSETS = [f"share/{PROGRAM_NAME}/resource/{name}" for name in (
    "vs.vert", "fs.frag", "sphere.obj", "cube.obj", "cylinder.obj", "torus.obj", "cone.obj",
    # What the view draws over the scene: the selection's outline, the handles and the
    # axis indicator, and the ground grid.
    "outline_mask.vert", "outline_mask.frag", "outline_edge.vert", "outline_edge.frag",
    "overlay.vert", "overlay.frag", "grid.vert", "grid.frag")] + [
    f"share/{PROGRAM_NAME}/textures/sun.png"]
DOCUMENTS = [f"share/doc/{PROGRAM_NAME}/copyright", f"share/doc/{PROGRAM_NAME}/changelog.gz"]

INSTALLED_FILES = [PROGRAM, DESKTOP_ENTRY, METAINFO, MIME_ENTRY, MANUAL_PAGE, *ICONS, *ASSETS, *DOCUMENTS]


def png_size(path):
    """(width, height) from a PNG's header."""
    with open(path, "rb") as png:
        header = png.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise ValueError(f"{path} is not a PNG")
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def desktop_entry_values(path):
    """The [Desktop Entry] group's keys and values."""
    values = {}
    group = None
    with open(path, encoding="utf-8") as entry:
        for line in entry.read().splitlines():
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, _, value = line.partition("=")
                values[key.strip()] = value.strip()
    return values
