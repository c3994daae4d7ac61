"""Runs the real editor under a private X server and drives it like a user.

Each EditorSession starts its own Xvfb, lays out a scratch working directory like
build/ (bin/, resource/, textures/) with config and state folders of its own, so no
window layout from other runs interferes, starts bin/app there, and offers screenshots,
pixel reads, xdotool input and a polite close.
"""

import os
import select
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

APP = os.environ.get("EDITOR_APP", "")
BUILD_DIR = os.environ.get("EDITOR_BUILD_DIR", "")
CLOSE_WINDOW = os.environ.get("EDITOR_CLOSE_WINDOW", "")
DROP_FILES = os.environ.get("EDITOR_DROP_FILES", "")
SCREEN_W, SCREEN_H = 1280, 1024
# While the editor keeps drawing (a key held, a load running), frames to wait after input
# before its effect is surely on the screen (see wait_frames), and after the window appears
# before the panel has its first layout.
SETTLE_FRAMES = 4
FIRST_FRAMES = 8
ARTIFACTS = os.environ.get("EDITOR_E2E_ARTIFACTS", os.path.join(tempfile.gettempdir(), "editor-e2e"))


class XServer:
    """A private Xvfb on a display number it picks itself. Xvfb takes the first number whose
    lock and socket it can claim and reports it through -displayfd, so servers started at
    the same moment, by this run or by others on the machine, never pick the same one."""

    def __init__(self, timeout=30.0):
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                # Without key repeat (-r): keys are held across frames, which on a busy
                # machine may last longer than the repeat delay, and a repeat landing
                # after Control is let go types the key's letter into a field.
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
                 "-nolisten", "tcp", "-noreset", "-r"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            number = self._read_display_number(read_end, timeout)
        finally:
            os.close(read_end)
        if number is None:
            self.stop()
            raise RuntimeError("no Xvfb could be started")
        self.display = f":{number}"

    @staticmethod
    def _read_display_number(fd, timeout):
        """The number Xvfb writes once it is ready for clients, or None."""
        text = b""
        deadline = time.time() + timeout
        while not text.endswith(b"\n"):
            left = deadline - time.time()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return None
            chunk = os.read(fd, 64)
            if not chunk:
                return None  # the server exited
            text += chunk
        return int(text.strip())

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# The editor's own folder inside the XDG config and state folders.
USER_FOLDER_NAME = "scene-editor"


def write_files(folder, files):
    """Writes {relative path: bytes} below folder, making the folders on the way."""
    for relative, data in (files or {}).items():
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)


def make_workdir(extra_files=None):
    """A scratch folder laid out like build/: the app runs in bin/."""
    root = tempfile.mkdtemp(prefix="editor-e2e-")
    for assets in ("resource", "textures"):
        shutil.copytree(os.path.join(BUILD_DIR, assets), os.path.join(root, assets))
    os.makedirs(os.path.join(root, "bin"))
    write_files(os.path.join(root, "bin"), extra_files)
    return root


class EditorSession:
    """app and cwd, when given, replace the built program and the scratch bin/ it starts in;
    args are the program's command-line arguments. extra_files go into the working
    directory, config_files into the editor's config folder (such as an "imgui.ini" of a
    window layout)."""

    def __init__(self, extra_env=None, extra_files=None, display=True, app=None, cwd=None, args=None,
                 config_files=None):
        self.xserver = XServer()
        self.root = make_workdir(extra_files)
        self.cwd = cwd or os.path.join(self.root, "bin")
        self.env = dict(os.environ)
        self.env["DISPLAY"] = self.xserver.display
        self.env.pop("XAUTHORITY", None)
        # Settings and state go to folders of the session's own, so no run sees another's
        # window layout, recent files or recovery files, nor the user's.
        self.config_dir = os.path.join(self.root, "config")
        self.state_dir = os.path.join(self.root, "state")
        self.env["XDG_CONFIG_HOME"] = self.config_dir
        self.env["XDG_STATE_HOME"] = self.state_dir
        # The editor's own config folder: where its window layout is kept.
        self.user_config_dir = os.path.join(self.config_dir, USER_FOLDER_NAME)
        write_files(self.user_config_dir, config_files)
        # Where the editor writes where it drew its widgets, so tests press them by name.
        self.widget_map_path = os.path.join(self.root, "widgets.txt")
        self.env["EDITOR_WIDGET_MAP"] = self.widget_map_path
        if not display:
            self.env.pop("DISPLAY")
        self.env.update(extra_env or {})
        self.stderr_path = os.path.join(self.root, "stderr.txt")
        self._stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen([app or APP, *(args or [])], cwd=self.cwd, env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=self._stderr)
        self.window = None
        self._marks = 0  # the last input mark written (see wait_frames)

    # -- life cycle ----------------------------------------------------------

    def wait_for_window(self, timeout=30.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("the editor exited early: " + self.stderr())
            found = self.xdotool("search", "--name", "^Simple example$", check=False).split()
            if found:
                self.window = found[0]
                # The first frames build the panel's layout; wait until they are on screen.
                self.wait_frames(FIRST_FRAMES)
                return self.window
            time.sleep(0.1)
        raise RuntimeError("no editor window appeared")

    def window_number_properties(self, *names):
        """CARDINAL properties the editor sets on its window, read in the order given by one
        xprop, each None while it is unset."""
        result = subprocess.run(["xprop", "-id", self.window, *names], env=self.env,
                                capture_output=True, text=True)
        values = {}
        for line in result.stdout.splitlines():
            name, _, value = line.partition("(CARDINAL) = ")
            if value.strip().isdigit():
                values[name] = int(value)
        return [values.get(name) for name in names]

    def window_number_property(self, name):
        """A CARDINAL property the editor sets on its window, or None while it is unset."""
        return self.window_number_properties(name)[0]

    def frame_number(self):
        """How many frames the editor has put on the screen, from the "_EDITOR_FRAME"
        property it sets on its window after every buffer swap; None before the first."""
        return self.window_number_property("_EDITOR_FRAME")

    def wait_loads(self, timeout=120.0):
        """Waits until no file is loading ("_EDITOR_LOADING", set after the swaps where it
        changes), then until the frames after it show the load's result. A load's reading
        runs on its own thread, so on a busy machine it may take any number of frames."""
        deadline = time.time() + timeout
        while self.window_number_property("_EDITOR_LOADING") == 1:
            if self.process.poll() is not None:
                raise RuntimeError("the editor exited: " + self.stderr())
            if time.time() > deadline:
                raise RuntimeError(f"a load was still running after {timeout} s")
            time.sleep(0.02)
        self.wait_frames()

    def wait_frames(self, frames=SETTLE_FRAMES, timeout=60.0):
        """Waits until the editor has taken in the input sent so far and shows its effect.

        The editor draws only when something changes: after the frames an input asks for it
        waits, idle. A new mark written into "_EDITOR_INPUT_MARK" reaches it behind the
        input, and it answers with that mark in "_EDITOR_IDLE_MARK" once it has handled
        every event before the mark, drawn their frames and found nothing left to draw. While
        it keeps drawing instead (a key or button held, a load running), `frames` more
        frames do: input is taken in by the next frame's event poll and Dear ImGui shows its
        effect a frame or two later, so the default settles a click, a key or a drag on any
        machine speed. A count given in seconds (a float) is taken as the default."""
        frames = SETTLE_FRAMES if isinstance(frames, float) else frames
        self._marks += 1
        subprocess.run(["xprop", "-id", self.window, "-f", "_EDITOR_INPUT_MARK", "32c", "-set",
                        "_EDITOR_INPUT_MARK", str(self._marks)], env=self.env, check=True)
        deadline = time.time() + timeout
        start = None
        while True:
            if self.process.poll() is not None:
                raise RuntimeError("the editor exited: " + self.stderr())
            now, answered = self.window_number_properties("_EDITOR_FRAME", "_EDITOR_IDLE_MARK")
            if answered == self._marks:
                return now
            if now is not None:
                if start is None:
                    start = now
                elif now >= start + frames:
                    return now
            if time.time() > deadline:
                raise RuntimeError(f"the editor neither went idle nor drew {frames} frames in {timeout} s (at {now})")
            time.sleep(0.01)

    def request_close(self):
        """Asks the window to close as a window manager would, and nothing more."""
        subprocess.run([CLOSE_WINDOW, self.window], env=self.env, check=True)

    def close(self, timeout=20.0, unsaved_answer="Don't Save"):
        """Closes the window as a window manager would; returns the exit status. An editor
        with unsaved changes asks first ("Unsaved changes"): the question is answered with
        unsaved_answer, which by default lets the changes go."""
        self.request_close()
        deadline = time.time() + timeout
        while self.process.poll() is None and time.time() < deadline:
            if "question/" + unsaved_answer in self.widgets():
                return self.click_widget_to_exit("question/" + unsaved_answer, max(1.0, deadline - time.time()))
            time.sleep(0.05)
        return self.wait_exit(max(1.0, deadline - time.time()))

    def click_widget_to_exit(self, key, timeout=20.0):
        """Clicks a widget whose press ends the editor; returns the exit status. The
        click waits for no frame after it, as there may be none."""
        self.move_to(*self.widget_centre(key))
        self.xdotool("click", "1")
        return self.wait_exit(timeout)

    def wait_exit(self, timeout=20.0):
        try:
            return self.process.wait(timeout=timeout)
        finally:
            self._stderr.close()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self._stderr.closed:
            self._stderr.close()
        self.xserver.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def stderr(self):
        if not self._stderr.closed:
            self._stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    # -- X queries and input -------------------------------------------------

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(args)} failed: {result.stderr}")
        return result.stdout

    def window_geometry(self):
        """(x, y, width, height) of the editor window on the screen."""
        out = subprocess.run(["xwininfo", "-id", self.window], env=self.env, capture_output=True,
                             text=True, check=True).stdout
        values = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":")[1])
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
                values["Height"])

    def window_name(self):
        return self.xdotool("getwindowname", self.window).strip()

    def move_to(self, x, y):
        """Moves the pointer to window coordinates."""
        wx, wy, _, _ = self.window_geometry()
        self.xdotool("mousemove", str(wx + x), str(wy + y))
        self.wait_frames(2)  # a frame sees the pointer over its target before any press

    def click(self, x, y, button=1):
        self.move_to(x, y)
        self.xdotool("click", str(button))
        self.wait_frames()

    def double_click(self, x, y):
        """Two clicks on one spot that Dear ImGui 1.86 takes for a double click. It reads the
        button once a frame, so two clicks inside one frame would be one, and a second press
        in the frame after the one that saw the first would be the first button still held:
        between them a frame must see the button up. Three frames after the first click one
        surely has (the first click lands in the next frame or the one after); the second
        then follows within Dear ImGui's 0.3 s."""
        self.move_to(x, y)
        self.xdotool("click", "1")
        self.wait_frames(3)
        self.xdotool("click", "1")
        self.wait_frames()

    def double_click_widget(self, key, until=None, attempts=3):
        """A double click on the widget. With `until`, the key of the widget it brings, the
        double click is tried again while that widget stays away: on a loaded machine the
        two clicks can fall further apart than Dear ImGui's 0.3 s and count as two single
        clicks, which select and are harmless to repeat."""
        for _ in range(attempts if until is not None else 1):
            self.double_click(*self.widget_centre(key))
            if until is None or until in self.widgets():
                return
        self.widget(until)  # fails naming the widgets drawn instead

    def ctrl_click(self, x, y):
        """A click with Control held, which turns a drag field into a text input. (A double
        click does too, but Dear ImGui 1.86 merges two clicks that fall within one frame, so
        on a slow machine it was seen as one.)"""
        self.move_to(x, y)
        self.xdotool("keydown", "ctrl")
        self.wait_frames()
        self.xdotool("click", "1")
        self.wait_frames()
        self.xdotool("keyup", "ctrl")
        self.wait_frames()

    def type_text(self, text):
        # One character at a time, each held until a frame has seen it: Dear ImGui 1.86
        # takes at most one character per key per frame.
        for character in text:
            self.xdotool("type", "--delay", "0", character)
            self.wait_frames(2)
        self.wait_frames()

    def key(self, *keys):
        # Held across frames: Dear ImGui 1.86 samples key state once per frame, so a press
        # and release inside one frame would go unseen.
        for key in keys:
            self.xdotool("keydown", key)
            self.wait_frames()
            self.xdotool("keyup", key)
            self.wait_frames()

    def drop(self, *paths):
        """Drops files (relative to the working directory) on the window, as a file manager would."""
        absolute = [os.path.join(self.cwd, path) for path in paths]
        subprocess.run([DROP_FILES, self.window, *absolute], env=self.env, check=True, timeout=30)
        self.wait_frames(0.8)

    def scroll(self, x, y, notches):
        """Positive notches roll the wheel forward (button 4)."""
        self.move_to(x, y)
        button = "4" if notches > 0 else "5"
        for _ in range(abs(notches)):
            self.xdotool("click", button)
        self.wait_frames()

    def middle_drag(self, x0, y0, x1, y1, steps=20, holding=None):
        self.drag(x0, y0, x1, y1, button=2, steps=steps, holding=holding)

    def drag(self, x0, y0, x1, y1, button=1, steps=20, holding=None):
        """Presses button at (x0, y0), moves to (x1, y1) in steps and lets go; with
        holding (a key such as "shift"), that key is held down throughout."""
        self.move_to(x0, y0)
        if holding:
            self.xdotool("keydown", holding)
            self.wait_frames()
        self.xdotool("mousedown", str(button))
        self.wait_frames()  # the editor reads the buttons once a frame
        for i in range(1, steps + 1):
            self.move_to(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        self.xdotool("mouseup", str(button))
        self.wait_frames()
        if holding:
            self.xdotool("keyup", holding)
            self.wait_frames()

    # -- widgets by name ----------------------------------------------------

    def widgets(self):
        """{key: (x0, y0, x1, y1)} of the widgets the editor drew in its last frame whose
        layout changed (see the editor's widget map), in window coordinates."""
        try:
            with open(self.widget_map_path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return {}
        found = {}
        for line in lines[1:]:
            key, *numbers = line.split("\t")
            if len(numbers) == 4:
                found[key] = tuple(int(n) for n in numbers)
        return found

    def widget(self, key, timeout=30.0):
        """The rectangle of the widget drawn under key, waiting for it to be drawn."""
        deadline = time.time() + timeout
        while True:
            found = self.widgets().get(key)
            if found is not None:
                return found
            if self.process.poll() is not None:
                raise RuntimeError("the editor exited: " + self.stderr())
            if time.time() > deadline:
                raise RuntimeError(f"no widget {key!r} was drawn; drawn: {sorted(self.widgets())}")
            time.sleep(0.02)

    def widget_centre(self, key):
        x0, y0, x1, y1 = self.widget(key)
        return ((x0 + x1) // 2, (y0 + y1) // 2)

    def click_widget(self, key, button=1):
        self.click(*self.widget_centre(key), button=button)

    # -- screenshots ---------------------------------------------------------

    def screenshot(self, name):
        """Saves the window as ARTIFACTS/name.png and returns a Screenshot of it."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name + ".png")
        subprocess.run(["import", "-window", self.window, path], env=self.env, check=True,
                       capture_output=True)
        return Screenshot(path)


class Screenshot:
    """The pixels of a PNG, read through ImageMagick.

    Each pixel is kept as one integer (red in the low byte), so a row is a list that
    Python searches and counts at C speed: a pixel-by-pixel loop over the scene took
    1.6 s of CPU a look, time taken from the editor the test is waiting for."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as png:
            header = png.read(24)
        if header[12:16] != b"IHDR":
            raise ValueError(f"{path} is not a PNG")
        self.width, self.height = struct.unpack(">II", header[16:24])
        # Alpha off: every pixel ends in 255, so equal integers are equal colours.
        self.data = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "rgba:-"],
                                   capture_output=True, check=True).stdout
        self._words = memoryview(self.data).cast("I")
        if len(self._words) != self.width * self.height:
            raise ValueError(f"{path}: {len(self._words)} pixels read for {self.width} x {self.height}")

    def pixel(self, x, y):
        offset = 4 * (y * self.width + x)
        return tuple(self.data[offset:offset + 3])

    def _rows(self, box):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        for y in range(y0, y1):
            yield y, x0, self._words[y * self.width + x0:y * self.width + x1].tolist()

    @staticmethod
    def _colour_test(predicate):
        """predicate on an (r, g, b) tuple, asked once per distinct colour."""
        known = {}

        def accepts(word):
            if word not in known:
                known[word] = bool(predicate((word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF)))
            return known[word]
        return accepts

    def count(self, predicate, box=None):
        accepts = self._colour_test(predicate)
        return sum(row.count(word) for _, _, row in self._rows(box) for word in set(row) if accepts(word))

    def bounding_box(self, predicate, box=None):
        """Smallest (x0, y0, x1, y1) holding every pixel the predicate accepts, or None."""
        accepts = self._colour_test(predicate)
        found = None
        for y, x0, row in self._rows(box):
            words = [word for word in set(row) if accepts(word)]
            if not words:
                continue
            reversed_row = row[::-1]
            first = x0 + min(row.index(word) for word in words)
            last = x0 + len(row) - min(reversed_row.index(word) for word in words)
            if found is None:
                found = [first, y, last, y + 1]
            else:
                found = [min(found[0], first), found[1], max(found[2], last), y + 1]
        return tuple(found) if found else None

    def changed_pixels(self, other, box):
        """How many pixels of box differ from the same pixels of other."""
        changed = 0
        for (_, _, row), (_, _, other_row) in zip(self._rows(box), other._rows(box)):
            if row != other_row:
                changed += sum(1 for a, b in zip(row, other_row) if a != b)
        return changed


def close_to(expected, tolerance=2):
    return lambda rgb: all(abs(a - b) <= tolerance for a, b in zip(rgb, expected))


BACKGROUND = (0, 128, 128)
is_background = close_to(BACKGROUND)


class EditorTestCase(unittest.TestCase):
    """A test that starts editors, each stopped with its X server when the test ends, and
    closes them as a user would."""

    def start(self, **kwargs):
        """Starts an editor and waits for its window. Files named on the command line are
        read on the loader thread, so their objects may arrive any number of frames after the
        window's first ones: the start waits for them too, as a user would see them."""
        session = EditorSession(**kwargs)
        self.addCleanup(session.stop)
        session.wait_for_window()
        if kwargs.get("args"):
            session.wait_loads()
        return session

    def finish(self, session):
        """Closes the window: the editor exits 0 and reported no GL error on the way."""
        self.assertEqual(0, session.close())
        self.assertNotIn("ERROR", session.stderr())
