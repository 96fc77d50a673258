"""Runs DOS programs in DOSBox on a virtual X display, for tests.

A run: a folder that DOSBox mounts as C:, a batch file that DOSBox calls at
start and after which it exits, keys typed into its window with xdotool,
screenshots with xwd, and the text on them read with the machine's own font
(screen_text.py). Every wait polls for a condition with a timeout, so a
loaded machine only makes a run slower, not wrong.

    run = DosBoxRun(folder, "RUN.BAT", cycles=20000)
    run.start()
    screen = run.wait_for_text("Launching", timeout=20)
    run.key("ctrl+Tab")
    run.wait_for(lambda s: s.line(50).startswith("tty2"), "tty2 on display")
    run.key("alt+x")
    run.wait_for_exit()
    run.stop()

Every run of STATEDMP.COM writes a machine state (machine_state.py); the
first one of a run gives the font that the screen reading needs
(run.use_font_of(path)).
"""

import atexit
import os
import shutil
import subprocess
import tempfile
import time

from machine_state import MachineState
from screen_text import Screen, glyph_table

CONVERT = "convert"


class RunFailed(Exception):
    pass


class DosBoxRun:
    def __init__(self, folder, batch, cycles=20000, log=None, serial1=None, cputype="pentium_slow", serial=None):
        self.folder = os.path.abspath(folder)
        self.cputype = cputype  # DOSBox's processor: 386, 486_slow, pentium_slow (the one with RDTSC), auto
        # DOSBox's [serial] settings by port ("serial1": "nullmodem ..."); the
        # others keep their defaults (serial1 and serial2 dummy, 3 and 4 off).
        self.serial = dict(serial or {})
        if serial1:
            self.serial["serial1"] = serial1
        self.batch = batch
        self.cycles = cycles
        self.work = tempfile.mkdtemp(prefix="vthost-dosbox-")
        self.log = log or (lambda text: print(text, flush=True))
        self.xvfb = None
        self.dosbox = None
        self.dosbox_log = None
        self.display = None
        self.window = None
        self.glyphs = None
        self.last_screen = None
        self.shots = 0

    # ---- starting and stopping ------------------------------------------------
    def write_config(self):
        config = os.path.join(self.work, "dosbox.conf")
        with open(config, "w") as out:
            out.write(f"""[sdl]
fullscreen=false
output=surface
usescancodes=true
[dosbox]
machine=svga_s3
memsize=16
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype={self.cputype}
cycles=fixed {self.cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[dos]
xms=true
ems=false
umb=true
{"[serial]" + "".join(chr(10) + name + "=" + value for name, value in sorted(self.serial.items())) if self.serial else ""}
[autoexec]
mount c "{self.folder}"
c:
call {self.batch}
exit
""")
        return config

    def start(self, timeout=60):
        # Whatever ends the test (a failed wait, a fault in the test itself),
        # DOSBox and its display end with it.
        atexit.register(self._end_processes)
        config = self.write_config()
        # Without its window DOSBox has run nothing yet, so a DOSBox that
        # could not open the display, or still has no window when the time
        # is up, is ended and started again on a new display.
        attempts = 4
        for attempt in range(attempts):
            self.dosbox = None
            try:
                self._start_display(timeout)
                self._start_dosbox(config)
                self.window = self.wait(self._find_window_while_running, timeout, "the DOSBox window")
                break
            except RunFailed as failure:
                said = self._dosbox_log_tail()
                no_display = "Couldn't open X11 display" in said or "No available video device" in said
                ended_otherwise = self.dosbox is not None and not self.running() and not no_display
                if attempt == attempts - 1 or ended_otherwise:
                    raise RunFailed(f"{failure}\n{said}") from None
                self.log(f"no DOSBox window on {self.display} ({str(failure).splitlines()[0]}); "
                         "starting it again on a new display")
                self._end_processes()
        self.log(f"DOSBox on {self.display}, window {self.window}, cycles {self.cycles}, cputype {self.cputype}")

    def _start_dosbox(self, config):
        if self.dosbox_log is not None:
            self.dosbox_log.close()
        self.dosbox_log = open(os.path.join(self.work, "dosbox.log"), "w")
        # A home of its own: DOSBox writes its user configuration there at
        # start, and runs side by side must not share that file.
        # X11 and nothing else: where SDL cannot reach the display it would
        # fall back to drawing as text on the log (aalib), with no window
        # ever to find; so it ends, and the run starts again.
        environment = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11",
                           HOME=self.work)
        environment.pop("WAYLAND_DISPLAY", None)
        self.dosbox = subprocess.Popen(["dosbox", "-conf", config, "-noconsole"], env=environment,
                                       stdout=self.dosbox_log, stderr=subprocess.STDOUT, cwd=self.work)

    def _start_display(self, timeout):
        display_file = os.path.join(self.work, "display")
        # -noreset: a server that resets whenever its last client leaves
        # refuses the clients that come meanwhile; SDL opens the display,
        # closes it and opens it again at once, and xdotool and xwd come
        # and go all the time.
        with open(display_file, "w") as display_out, open(os.path.join(self.work, "xvfb.log"), "a") as xlog:
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(display_out.fileno()), "-screen", "0",
                                          "1024x768x24", "-nolisten", "tcp", "-noreset"],
                                         pass_fds=(display_out.fileno(),), stdout=xlog, stderr=xlog)
        self.wait(lambda: os.path.getsize(display_file) > 0, timeout, "the virtual display")
        self.display = ":" + open(display_file).read().strip()

    def _find_window(self):
        found = subprocess.run(["xdotool", "search", "--name", "DOSBox"], env=self._x(),
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def _find_window_while_running(self):
        if not self.running():
            raise RunFailed(f"DOSBox ended at start (status {self.dosbox.returncode})\n{self._dosbox_log_tail()}")
        return self._find_window()

    def _dosbox_log_tail(self):
        if self.dosbox_log is None:
            return ""
        try:
            self.dosbox_log.flush()
            return "DOSBox said:\n" + "".join(open(os.path.join(self.work, "dosbox.log")).readlines()[-15:])
        except OSError:
            return ""

    def _x(self):
        return dict(os.environ, DISPLAY=self.display)

    def running(self):
        return self.dosbox is not None and self.dosbox.poll() is None

    def wait_for_exit(self, timeout=120):
        """Waits until DOSBox has ended (the batch file ran to its end);
        True then. Given up, the failure shows the screen as it is then."""
        try:
            return self.wait(lambda: not self.running(), timeout, "DOSBox to end")
        except RunFailed:
            screen = self.screenshot() if self.running() else None
            if screen is None:
                raise
            raise RunFailed(f"timed out after {timeout} s waiting for DOSBox to end\nthe screen then "
                            f"({screen.width}x{screen.height}):\n{screen.dump()}") from None

    def stop(self, keep=False):
        """Ends DOSBox and the display (whatever is still running) and
        removes the work folder unless `keep`."""
        self._end_processes()
        if self.dosbox_log is not None:
            self.dosbox_log.close()
        if not keep:
            shutil.rmtree(self.work, ignore_errors=True)

    def _end_processes(self):
        for process in (self.dosbox, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    # ---- keys ---------------------------------------------------------------
    def key(self, *keys):
        """Presses and releases each key (xdotool names: alt+x, ctrl+Tab,
        shift+alt+Tab, Return, a, ...), one after another."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self._x(), check=False,
                       capture_output=True)
        subprocess.run(["xdotool", "key", "--delay", "60"] + list(keys), env=self._x(), check=True)

    def hold(self, keys, seconds):
        """Presses the keys (xdotool names) in order, keeps them down for
        `seconds` (the keyboard repeats the last one meanwhile), and leaves
        them to be let go with release."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self._x(), check=False,
                       capture_output=True)
        subprocess.run(["xdotool", "keydown", "--delay", "60"] + list(keys), env=self._x(), check=True)
        time.sleep(seconds)

    def release(self, keys):
        """Lets go of the keys, in order."""
        subprocess.run(["xdotool", "keyup", "--delay", "60"] + list(keys), env=self._x(), check=True)

    def type(self, text):
        """Types text character by character (DOSBox's US layout names the keys)."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self._x(), check=False,
                       capture_output=True)
        subprocess.run(["xdotool", "type", "--delay", "60", text], env=self._x(), check=True)

    # ---- the screen ---------------------------------------------------------
    def use_font_of(self, state_path, timeout=60):
        """Reads the screen with the font in a machine state, once the file
        is complete."""
        def load():
            try:
                return MachineState(state_path)
            except (OSError, ValueError):
                return None
        state = self.wait(load, timeout, "the machine state " + os.path.basename(state_path))
        self.glyphs = glyph_table(state.font)
        return state

    def machine_state(self, file_name):
        """A machine state that STATEDMP.COM wrote into the mounted folder."""
        return MachineState(os.path.join(self.folder, file_name))

    def screenshot(self, path=None):
        """The window now, as a PNG file and as text (with a font loaded)."""
        self.shots += 1
        path = path or os.path.join(self.work, f"screen-{self.shots}.png")
        xwd = subprocess.run(["xwd", "-silent", "-id", self.window], env=self._x(), capture_output=True)
        if xwd.returncode != 0:
            return None
        subprocess.run([CONVERT, "xwd:-", path], input=xwd.stdout, check=True)
        self.last_screen = Screen(path, self.glyphs or glyph_table(bytes(2048)))
        self.last_screen.path = path
        return self.last_screen

    def wait_for(self, condition, what, timeout=60):
        """Takes screenshots until condition(screen) holds; returns that screen."""
        def look():
            if not self.running():
                raise RunFailed(f"DOSBox ended while waiting for {what}")
            screen = self.screenshot()
            return screen if screen is not None and condition(screen) else None
        return self.wait(look, timeout, what)

    def wait_for_still(self, condition, what, rows=50, timeout=60):
        """wait_for, then screenshots until two in a row read the same on
        the rows above `rows` (the status row's markers move on their own):
        a screenshot taken while DOSBox draws the window can show a row
        half drawn. Returns the last screen, on which condition holds."""
        previous = self.wait_for(condition, what, timeout)

        def settled():
            nonlocal previous
            screen = self.wait_for(condition, what, timeout)
            if screen.text[:rows] == previous.text[:rows]:
                return screen
            previous = screen
            return None
        return self.wait(settled, timeout, f"{what}, the same on two screenshots in a row")

    def wait_for_text(self, text, timeout=60, row=None):
        """Waits until the text shows (on the given row, or on any)."""
        if row is None:
            return self.wait_for(lambda s: s.find(text) is not None, repr(text), timeout)
        return self.wait_for(lambda s: row < s.rows and text in s.text[row], f"{text!r} on row {row}", timeout)

    # ---- waiting ------------------------------------------------------------
    def wait(self, condition, timeout, what, interval=0.1):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                screen = ""
                if self.last_screen is not None:
                    screen = f"\nlast screen ({self.last_screen.width}x{self.last_screen.height}):\n" + \
                             self.last_screen.dump()
                raise RunFailed(f"timed out after {timeout} s waiting for {what}{screen}")
            time.sleep(interval)


def dos_drive(prefix, programs):
    """A new folder for drive C: with each program copied in under its DOS
    name; `programs` holds (path, DOS name) pairs. Returns the folder."""
    folder = tempfile.mkdtemp(prefix=prefix)
    for program, name in programs:
        shutil.copy(program, os.path.join(folder, name))
    return folder


def dos_text_file(path, lines):
    """Writes a DOS text file (CR LF line ends), e.g. a batch file."""
    with open(path, "w", newline="\r\n") as out:
        for line in lines:
            out.write(line + "\n")
