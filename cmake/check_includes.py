"""Holds the source tree to its layering; run by the build (target include_rules).

Each folder of src/ is a layer and may include only its own headers and those of the
layers below it; a few system headers are off limits to the lower layers, so that bytes
and data never reach for GL or a window. A source file and its header count as one unit,
and no units may include each other, directly or round several. Prints every breach and
exits 1 when there is any.

    python3 cmake/check_includes.py SRC_DIR
"""
import os
import re
import sys

# The layers each layer may include, its own among them.
ALLOWED = {
    "formats": {"formats"},
    "gl": {"formats", "gl"},
    "scene": {"formats", "gl", "scene"},
    "filedialog": {"filedialog"},
    "app": {"formats", "gl", "scene", "filedialog", "app"},
}

GL_HEADERS = ("glad/", "GL/")
WINDOW_HEADERS = ("GLFW/", "imgui", "backends/")
# System headers a layer must not include: the scene holds gl's handles but makes no GL
# call, and the dialog is drawn with ImGui but knows nothing of GL.
FORBIDDEN_SYSTEM = {
    "formats": GL_HEADERS + WINDOW_HEADERS,
    "gl": WINDOW_HEADERS,
    "scene": GL_HEADERS + WINDOW_HEADERS,
    "filedialog": GL_HEADERS + ("GLFW/",),
    "app": (),
}

INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(unit):
    return unit.split("/", 1)[0]


def read_units(src):
    """Maps each unit ("app/ui/control_panel") to its includes: (quoted units, system headers, file)."""
    units = {}
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            unit = os.path.splitext(os.path.relpath(path, src))[0].replace(os.sep, "/")
            entry = units.setdefault(unit, [])
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if match:
                        entry.append((match.group(1), match.group(2), f"{path}:{number}"))
    return units


def layer_breaches(units):
    breaches = []
    for unit, includes in units.items():
        layer = layer_of(unit)
        if layer not in ALLOWED:
            breaches.append(f"src/{unit}: in no known layer (add its folder to cmake/check_includes.py)")
            continue
        for kind, header, where in includes:
            if kind == '"':
                target = layer_of(header)
                if target not in ALLOWED[layer]:
                    breaches.append(f"{where}: {layer} may not include {header} ({target} is above it)")
            elif header.startswith(FORBIDDEN_SYSTEM[layer]):
                breaches.append(f"{where}: {layer} may not include <{header}>")
    return breaches


def cycles(units):
    """The groups of units that include each other (Tarjan's strongly connected components)."""
    edges = {
        unit: sorted({os.path.splitext(h)[0] for kind, h, _ in includes if kind == '"'} - {unit})
        for unit, includes in units.items()
    }
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(start):
        # Iterative, so a long chain of includes cannot exhaust Python's stack.
        work = [(start, iter(edges[start]))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            unit, targets = work[-1]
            advanced = False
            for target in targets:
                if target not in edges:
                    continue
                if target not in index:
                    index[target] = low[target] = counter[0]
                    counter[0] += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(edges[target])))
                    advanced = True
                    break
                if target in on_stack:
                    low[unit] = min(low[unit], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[unit])
            if low[unit] == index[unit]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == unit:
                        break
                if len(group) > 1:
                    found.append(sorted(group))

    for unit in sorted(edges):
        if unit not in index:
            visit(unit)
    return found


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else "src"
    units = read_units(src)
    breaches = layer_breaches(units)
    breaches += ["units that include each other: " + " <-> ".join(group) for group in cycles(units)]
    for breach in breaches:
        print(breach, file=sys.stderr)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
