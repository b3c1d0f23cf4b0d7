#!/usr/bin/env bash
# Start-up to the first painted group on a real X server with a window manager (Xvfb + openbox,
# on a display of its own): the real program on a profile of 50 groups of 110 endpoints, with
# and without /DEBUG=MAX, against the minimal Qt program of bench/reference that shows a
# maximized window with 110 plain tiles. Each is measured from outside the process, from the
# launch to the line "first group painted" on its standard error (KONVEL_MARK_FIRST_PAINT=1),
# in turns, RUNS times (the order of the three turns rotates from one round to the next). Each
# ratio is the median over the rounds of the ratio within a round: the three runs of a round lie
# a second apart, so a shared machine's slow spells cancel out of it, where the ratio of the
# overall medians keeps them. Both go to BUILD/bench-results/startup_window.json.
#
#   bench/startup-window.sh [BUILD [RUNS]]     (default build-bench, 21 runs)
#
# KONVEL_STARTUP_CPUS=N runs everything (the X server and window manager too) on the first N CPUs
# only, as on a smaller machine, and writes startup_window_cpus<N>.json instead.
#
# Needs Xvfb and openbox; the stations of the profile are on a port nobody serves.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-21}
cmake --build "$build" --target konvel bench_minimal_window >/dev/null
mkdir -p "$build/bench-results"

exec python3 - "$build" "$runs" <<'PYEOF'
import json, os, selectors, shutil, signal, statistics, subprocess, sys, tempfile, time

build, runs = sys.argv[1], int(sys.argv[2])
out = os.path.join(build, "bench-results", "startup_window.json")
cpus = int(os.environ.get("KONVEL_STARTUP_CPUS", "0") or 0)
if cpus > 0:
    os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:cpus])
    out = os.path.join(build, "bench-results", f"startup_window_cpus{cpus}.json")
world = tempfile.mkdtemp(prefix="konvel-startup.")
procs = []

def group_xml(number):
    def endpoint(tag, name, mode):
        return (f'<{tag} name="{name}" mode="{mode}" visible="1"><address>127.0.0.1</address>'
                f'<port>9</port></{tag}>')
    xml = f'<group name="Group {number}"><sources>'
    for i in range(1, 11):
        xml += endpoint("source", f"S{i}", "onderanet35" if i % 2 else "rcssplitmaster")
    xml += '</sources><destinations><destination name="Net" visible="1">'
    for p in range(1, 10):
        xml += f'<destination name="P{p}" visible="1">'
        for i in range(1, 11):
            xml += endpoint("destination", f"D{p * 100 + i}", "onderanet35" if i % 2 else "rcssplitslave")
        xml += "</destination>"
    return xml + "</destination></destinations></group>"

try:
    env = dict(os.environ)
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
        env[name] = os.path.join(world, name)
    env["XDG_CONFIG_DIRS"] = os.path.join(world, "etc-xdg")
    profile = os.path.join(env["XDG_DATA_HOME"], "Quillon", "Ondera Network v3", "Tools", "Konvel",
                           "Profiles", "Startup")
    os.makedirs(profile)
    for g in range(1, 51):
        with open(os.path.join(profile, f"Group{g:02d}.xml"), "w") as f:
            f.write(group_xml(g))

    # A display of its own, numbered by the server.
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    procs.append(xvfb)
    os.close(write_fd)
    display = ""
    while not display.endswith("\n"):
        chunk = os.read(read_fd, 16).decode()
        if not chunk:
            raise SystemExit("Xvfb did not start")
        display += chunk
    env["DISPLAY"] = ":" + display.strip()
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("WAYLAND_DISPLAY", None)
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs.append(wm)
    time.sleep(1.0)

    env["KONVEL_MARK_FIRST_PAINT"] = "1"
    env["KONVEL_HEADLESS_OPERATOR"] = "1"
    konvel = os.path.join(build, "konvel")
    programs = {
        "minimal": [os.path.join(build, "bench", "bench_minimal_window")],
        "konvel": [konvel, "/Profile=Startup"],
        "konvel_debug": [konvel, "/Profile=Startup", "/DEBUG=MAX"],
    }

    def once(command):
        shutil.rmtree(os.path.join(env["XDG_STATE_HOME"]), ignore_errors=True)
        start = time.monotonic()
        p = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = None
        try:
            # Lines as they come, for at most a minute: a program that never paints ends the run.
            waiting = selectors.DefaultSelector()
            waiting.register(p.stderr, selectors.EVENT_READ)
            deadline = start + 60
            pending = ""
            while seconds is None and time.monotonic() < deadline:
                if not waiting.select(timeout=max(0.0, deadline - time.monotonic())):
                    break
                chunk = os.read(p.stderr.fileno(), 4096).decode(errors="replace")
                if not chunk:
                    break
                pending += chunk
                if "first group painted\n" in pending:
                    seconds = time.monotonic() - start
        finally:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if seconds is None:
            raise SystemExit(f"no first paint from {command}")
        return seconds

    for name, command in programs.items():
        once(command)  # warm the file cache
    times = {name: [] for name in programs}
    names = list(programs)
    for round_number in range(runs):
        shift = round_number % len(names)
        for name in names[shift:] + names[:shift]:
            times[name].append(once(programs[name]))
            time.sleep(0.2)

    medians = {name: statistics.median(values) * 1000 for name, values in times.items()}
    def paired(over, under):
        return statistics.median(a / b for a, b in zip(times[over], times[under]))
    result = {
        "runs": runs,
        "cpus": len(os.sched_getaffinity(0)),
        "median_ms": medians,
        "all_ms": {name: [round(v * 1000, 1) for v in values] for name, values in times.items()},
        "ratio_to_minimal": paired("konvel", "minimal"),
        "debug_ratio": paired("konvel_debug", "konvel"),
        "ratio_of_medians_to_minimal": medians["konvel"] / medians["minimal"],
        "ratio_of_medians_debug": medians["konvel_debug"] / medians["konvel"],
    }
    with open(out, "w") as f:
        json.dump(result, f, indent=1)
    print(f"minimal Qt program   {medians['minimal']:.0f} ms")
    print(f"konvel               {medians['konvel']:.0f} ms (ratio within rounds {result['ratio_to_minimal']:.2f}, "
          f"of medians {result['ratio_of_medians_to_minimal']:.2f})")
    print(f"konvel /DEBUG=MAX    {medians['konvel_debug']:.0f} ms ({result['debug_ratio']:.2f} x without, "
          f"of medians {result['ratio_of_medians_debug']:.2f})")
finally:
    for p in reversed(procs):
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
    shutil.rmtree(world, ignore_errors=True)
PYEOF
