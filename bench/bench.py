#!/usr/bin/env python3
"""Benchmarks of the panel, each beside a reference measured in the same run.

Run it through bench/run.sh, which builds and provides an X server and a
window manager. Prints a table: medians with their ranges over several
interleaved runs. Start-up is what the X server reports (x_watch: the
window's mapping and the first drawing into it, no polling), against the
panel's window made plainly (reference_window) and the bare frame
(minimal_frame), with the memory, in the C and the cs_CZ.UTF-8 locale.
"""

import argparse
import ctypes
import os
import platform
import select
import shutil
import statistics
import subprocess
import tempfile
import termios
import time
import tty

BITS_PER_BYTE = 10                    # start bit, 8 data bits, stop bit at 9600 baud

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
DISPLAY = x11.XOpenDisplay(None)
if not DISPLAY:
    raise SystemExit("bench: no X display (run bench/run.sh)")


def now_ms():
    return time.monotonic_ns() / 1e6


def windows_of(pid, name=None):
    cmd = ["xdotool", "search", "--onlyvisible", "--pid", str(pid)]
    if name:
        cmd += ["--name", name]
    out = subprocess.run(cmd, capture_output=True, text=True).stdout.split()
    return [int(w) for w in out]


def wait_window(pid, name=None, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = windows_of(pid, name)
        if found:
            return found[0]
        time.sleep(0.002)
    raise SystemExit("bench: no window from pid %d" % pid)


def client_origin(wid):
    info = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, text=True).stdout
    x = int(info.split("Absolute upper-left X:")[1].split()[0])
    y = int(info.split("Absolute upper-left Y:")[1].split()[0])
    return x, y


def close_window(pid, wid):
    """Asks the window manager to close the window; returns the time from
    the window leaving the screen (unmapped or gone) to the process's end."""
    subprocess.run(["wmctrl", "-i", "-c", hex(wid)])
    while True:
        try:
            ended, _ = os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            ended = pid
        if ended == pid:
            return 0.0   # ended before the window was seen leaving
        info = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, text=True)
        if info.returncode != 0 or "IsViewable" not in info.stdout:
            break
        time.sleep(0.001)
    gone = now_ms()
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    return now_ms() - gone


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class House:
    """A pseudo-terminal as the house; our own hold on its terminal side."""

    def __init__(self):
        self.master, self.device = os.openpty()
        tty.setraw(self.device)
        attrs = termios.tcgetattr(self.device)
        attrs[0] |= termios.IXON
        termios.tcsetattr(self.device, termios.TCSANOW, attrs)
        self.path = os.ttyname(self.device)

    def drain(self):
        while select.select([self.master], [], [], 0.05)[0]:
            os.read(self.master, 4096)

    def read_until(self, count, timeout=5.0):
        """Reads `count` bytes; returns the time the last one arrived."""
        got = b""
        end = time.monotonic() + timeout
        while len(got) < count:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise SystemExit("bench: the house got %d of %d bytes" % (len(got), count))
            got += os.read(self.master, 4096)
        return now_ms(), got


class Facts:
    """The panel's own tables, from velmo-facts: the message length and where
    the upload button stands."""

    def __init__(self, build):
        tool = os.path.join(build, "velmo-facts")
        self.message_length = len(subprocess.run([tool, "message"], capture_output=True, check=True).stdout)
        layout = subprocess.run([tool, "layout"], capture_output=True, text=True, check=True).stdout
        for line in layout.splitlines():
            name, *numbers = line.split()
            if name == "WxButton8":
                x, y, width, height = (int(n) for n in numbers)
                self.upload_button = (x + width // 2, y + height // 2)

    def wire_ms(self):
        return self.message_length * BITS_PER_BYTE * 1000 / 9600


FACTS = None


def start_panel(velmo, house):
    env = dict(os.environ, VELMO_COM1=house.path, LC_ALL="C")
    panel = subprocess.Popen([velmo], env=env, stderr=subprocess.DEVNULL)
    wid = wait_window(panel.pid, "^Velmo")
    time.sleep(0.5)  # placed and settled
    x, y = client_origin(wid)
    xtst.XTestFakeMotionEvent(DISPLAY, -1, x + FACTS.upload_button[0], y + FACTS.upload_button[1], 0)
    x11.XFlush(DISPLAY)
    time.sleep(0.2)
    return panel, wid


def click():
    """Presses and releases the left button; returns the time of the release,
    which is when a button reports its click."""
    xtst.XTestFakeButtonEvent(DISPLAY, 1, 1, 0)
    x11.XFlush(DISPLAY)
    time.sleep(0.05)
    t0 = now_ms()
    xtst.XTestFakeButtonEvent(DISPLAY, 1, 0, 0)
    x11.XFlush(DISPLAY)
    return t0


def bench_upload(velmo, runs):
    house = House()
    panel, wid = start_panel(velmo, house)
    message = None
    uploads, printfs = [], []
    for _ in range(runs):
        house.drain()
        t0 = click()
        t1, got = house.read_until(FACTS.message_length)
        message = got
        uploads.append(t1 - t0)
        time.sleep(0.1)

        house.drain()
        t0 = now_ms()
        subprocess.Popen(["sh", "-c", 'printf "%s" "$1" > "$2"', "sh", message.decode(), house.path])
        t1, _ = house.read_until(FACTS.message_length)
        printfs.append(t1 - t0)
        time.sleep(0.1)
    close_window(panel.pid, wid)
    return uploads, printfs


def bench_stopped(velmo, runs):
    house = House()
    panel, wid = start_panel(velmo, house)
    os.write(house.master, b"\x13")
    times = []
    for _ in range(runs):
        t0 = click()
        while len(windows_of(panel.pid)) < 2:
            if now_ms() - t0 > 30000:
                raise SystemExit("bench: no message box on the stopped line")
            time.sleep(0.002)
        times.append(now_ms() - t0)
        time.sleep(0.2)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
        while len(windows_of(panel.pid)) >= 2:
            time.sleep(0.01)
        time.sleep(0.2)
    close_window(panel.pid, wid)
    return times


LOCALES = ("C", "cs_CZ.UTF-8")


def watched_start(path, build, locale):
    """Starts the program under the X server's eye (x_watch): returns the
    process, its window, and the ms from the start to the window's mapping
    and to the first drawing into it."""
    watch = subprocess.Popen([os.path.join(build, "bench", "x_watch")], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
    if watch.stdout.readline().strip() != "ready":
        raise SystemExit("bench: x_watch did not start")
    t0 = now_ms()
    proc = subprocess.Popen([path], env=dict(os.environ, LC_ALL=locale), stderr=subprocess.DEVNULL)
    watch.stdin.write("%d\n" % proc.pid)
    watch.stdin.flush()
    mapped = watch.stdout.readline().split()
    drawn = watch.stdout.readline().split()
    watch.wait()
    if len(mapped) != 3 or mapped[0] != "map" or len(drawn) != 2 or drawn[0] != "draw":
        raise SystemExit("bench: no window from %s" % path)
    return proc, int(mapped[2]), float(mapped[1]) - t0, float(drawn[1]) - t0


def bench_startup(programs, runs, build):
    """Interleaved runs of each program in each locale: the time to the
    window's mapping and to its first drawing, as the X server reports them,
    peak RSS, and the time from the window leaving the screen to the
    process's end."""
    results = {(name, locale): {"map": [], "draw": [], "rss": [], "end": []}
               for name, _ in programs for locale in LOCALES}
    for _ in range(runs):
        for locale in LOCALES:
            for name, path in programs:
                proc, wid, mapped, drawn = watched_start(path, build, locale)
                time.sleep(0.5)
                result = results[(name, locale)]
                result["map"].append(mapped)
                result["draw"].append(drawn)
                # The process that has the window (velmo on Linux runs the
                # window's program in its own place: the same process).
                result["rss"].append(peak_rss_kib(proc.pid) / 1024)
                result["end"].append(close_window(proc.pid, wid))
                time.sleep(0.2)
    return results


def bench_command_upload(programs, runs):
    """velmo --upload to a pseudo-terminal, start to end of the process,
    interleaved with the shell's reference: stty and cat of the same bytes
    to the same device. Returns each program's times and the reference's."""
    house = House()
    env = dict(os.environ, VELMO_COM1=house.path, LC_ALL="C")
    # The bytes the reference sends: what the first upload delivered.
    subprocess.run([programs[0][1], "--upload"], env=env, check=True, stderr=subprocess.DEVNULL)
    _, message = house.read_until(FACTS.message_length)
    with tempfile.NamedTemporaryFile(prefix="velmo-bench-message-", delete=False) as file:
        file.write(message)
    reference = ["sh", "-c", 'stty -F "$1" 9600 cs8 -parenb -cstopb raw && cat "$2" > "$1"', "sh", house.path,
                 file.name]
    times = {name: [] for name, _ in programs}
    times["reference"] = []
    runs_of = [(name, [path, "--upload"]) for name, path in programs] + [("reference", reference)]
    for _ in range(runs):
        for name, command in runs_of:
            house.drain()
            t0 = now_ms()
            status = subprocess.run(command, env=env, stderr=subprocess.DEVNULL).returncode
            t1 = now_ms()
            if status != 0:
                raise SystemExit("bench: %s ended with status %d" % (command[0], status))
            house.read_until(FACTS.message_length)
            times[name].append(t1 - t0)
    os.unlink(file.name)
    return times


def bench_save(build, runs):
    """Saves of the settings file in a fresh folder under the user's
    temporary folder, against plain unsynced writes of the same text."""
    with tempfile.TemporaryDirectory(prefix="velmo-bench-") as folder:
        out = subprocess.run([os.path.join(build, "bench", "settings_save"), folder, str(runs * 10)],
                             capture_output=True, text=True, check=True).stdout
        fs = subprocess.run(["stat", "-f", "-c", "%T", folder], capture_output=True, text=True).stdout.strip()
    saves = [float(line.split()[1]) for line in out.splitlines() if line.startswith("save ")]
    plains = [float(line.split()[1]) for line in out.splitlines() if line.startswith("plain ")]
    return saves, plains, fs


def remembered_settings(velmo):
    """A settings folder of the benchmark's own, holding the file one upload
    from the command line leaves: every panel of the run starts by reading
    it, as a user's panel does."""
    folder = tempfile.mkdtemp(prefix="velmo-bench-settings-")
    os.environ["XDG_CONFIG_HOME"] = folder
    house = House()
    subprocess.run([velmo, "--upload"], env=dict(os.environ, VELMO_COM1=house.path), check=True,
                   stderr=subprocess.DEVNULL)
    house.read_until(FACTS.message_length)
    path = os.path.join(folder, "velmo", "settings.ini")
    if not os.path.getsize(path):
        raise SystemExit("bench: no settings file at %s" % path)
    return folder, path


def summary(values, unit):
    return "%.1f %s (%.1f to %.1f)" % (statistics.median(values), unit, min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--compare", metavar="VELMO",
                        help="another velmo (an older build) to measure beside this one's command line and start-up")
    args = parser.parse_args()
    global FACTS
    FACTS = Facts(args.build)
    velmo = os.path.join(args.build, "velmo")
    minimal = os.path.join(args.build, "bench", "minimal_frame")
    reference = os.path.join(args.build, "bench", "reference_window")

    settings_folder, settings_file = remembered_settings(velmo)
    commands = [("velmo", velmo)] + ([("compared", args.compare)] if args.compare else [])
    command_uploads = bench_command_upload(commands, args.runs)
    uploads, printfs = bench_upload(velmo, args.runs)
    stopped = bench_stopped(velmo, max(3, args.runs // 3))
    startup = bench_startup([("velmo", velmo), ("reference", reference), ("minimal", minimal)] +
                            ([("compared", args.compare)] if args.compare else []), args.runs, args.build)
    saves, plains, save_fs = bench_save(args.build, args.runs)
    settings_bytes = os.path.getsize(settings_file)
    shutil.rmtree(settings_folder)

    share = statistics.median(uploads) / FACTS.wire_ms() * 100

    def ratio(what, locale, yardstick, name="velmo"):
        return (statistics.median(startup[(name, locale)][what]) /
                statistics.median(startup[(yardstick, locale)][what]))

    cpu = "?"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    print("machine: %s, %d cores, Linux %s; %s" % (cpu, os.cpu_count(), platform.release(),
                                                   time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())))
    print("runs: %d each (stopped line: %d); median (min to max)" % (args.runs, len(stopped)))
    print()
    def overhead(name):
        """The program's time over the reference run beside it, each pair."""
        return [a - b for a, b in zip(command_uploads[name], command_uploads["reference"])]

    overhead_goal = FACTS.wire_ms() * 0.10
    rows = []
    for name, path in commands:
        extra = overhead(name)
        extra_share = statistics.median(extra) / FACTS.wire_ms() * 100
        label = "" if name == "velmo" else " (%s)" % path
        rows += [
            ("velmo --upload%s to a pty, start to end" % label, summary(command_uploads[name], "ms"),
             "stty + cat of the same %d bytes: " % FACTS.message_length + summary(command_uploads["reference"], "ms"),
             ""),
            ("--upload's overhead over the reference%s, share of the %.0f ms wire time" % (label, FACTS.wire_ms()),
             summary(extra, "ms") + ", %.1f %%" % extra_share, "",
             "at most 10 %% (%.1f ms): %s" % (overhead_goal, "met" if statistics.median(extra) <= overhead_goal
                                               else "NOT met")),
        ]
    rows += [
        ("click to last byte at the house (pty)", summary(uploads, "ms"),
         "printf of the same %d bytes from sh: " % FACTS.message_length + summary(printfs, "ms"), ""),
        ("software overhead, share of the %.0f ms wire time" % FACTS.wire_ms(), "%.2f %%" % share, "", "under 2 %: " +
         ("met" if share < 2 else "NOT met")),
        ("click to message box, stopped line", summary(stopped, "ms"), "specified design: %d ms" % (FACTS.message_length * 1000),
         "at most 1100 ms: median %s, slowest %s" % ("met" if statistics.median(stopped) <= 1100 else "NOT met",
                                                     "met" if max(stopped) <= 1100 else "NOT met")),
    ]
    for what, label, unit in (("map", "start to the window's mapping", "ms"),
                              ("draw", "start to the window's first drawing", "ms"),
                              ("rss", "peak resident memory", "MiB")):
        for locale in LOCALES:
            to_reference = ratio(what, locale, "reference")
            rows.append((
                "%s, %s%s" % (label, locale, ", reading a settings file of %d bytes" % settings_bytes
                              if what == "map" and locale == "C" else ""),
                summary(startup[("velmo", locale)][what], unit),
                "reference window: %s, ratio %.2f; minimal frame: %s, ratio %.2f" % (
                    summary(startup[("reference", locale)][what], unit), to_reference,
                    summary(startup[("minimal", locale)][what], unit), ratio(what, locale, "minimal")),
                "at most 1.05x the reference window: %s" % ("met" if to_reference <= 1.05 else "NOT met")))
    rows += [
        ("window off the screen to the process's end, C", summary(startup[("velmo", "C")]["end"], "ms"),
         "reference window: " + summary(startup[("reference", "C")]["end"], "ms") + "; minimal frame: " +
         summary(startup[("minimal", "C")]["end"], "ms"), ""),
        ("one save of the settings file (%d saves, %s)" % (len(saves), save_fs), summary(saves, "ms"),
         "the same text written without a sync: " + summary(plains, "ms"), ""),
    ]
    if args.compare:
        rows += [
            ("start to the window's first drawing, C (%s)" % args.compare,
             summary(startup[("compared", "C")]["draw"], "ms"), "", ""),
            ("window off the screen to the process's end, C (%s)" % args.compare,
             summary(startup[("compared", "C")]["end"], "ms"), "", ""),
        ]
    print("| measure | velmo | reference | goal |")
    print("|---|---|---|---|")
    for row in rows:
        print("| %s |" % " | ".join(row))


if __name__ == "__main__":
    main()
