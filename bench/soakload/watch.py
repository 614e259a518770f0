#!/usr/bin/python3
"""The soak's host side: runs the program, samples it and checks its trees (host namespace).

    watch.py PROGRAM WORK COUNTS_JSON MINUTES T0_FILE PORTS_FILE IFNAME

Starts PROGRAM (with TAVRO_TREE_DUMP, so that it dumps its trees on WORK/trees.txt.req), writes PORTS_FILE with
its UDP ports and T0_FILE with the start, samples RSS, descriptors, threads and CPU every 10 s,
and 5 s before every step compares each tree's present rows with the plan's live set (allowing
the ageing times) and looks for names listed twice. Writes WORK/samples.csv, WORK/checks.json,
WORK/summary.txt and WORK/soak.png; prints the summary; exits 1 when a check failed.
"""
import csv
import json
import os
import signal
import subprocess
import sys
import time

import plan as soakplan

TREES = {"treeView": "dante", "aesdevs_treeView": "aes", "vctrl_treeView": "ctl",
         "aesstreams_treeView": "sap"}
TITLE = {"aes": "AES67 devices", "ctl": "control devices", "dante": "Dante devices",
         "sap": "AES67 streams"}
SAMPLE_S = 10
CHECK_BEFORE_STEP_S = 5
STALL_LIMIT_MS = 50.0
HZ = os.sysconf("SC_CLK_TCK")


def proc_sample(pid):
    with open(f"/proc/{pid}/status") as f:
        st = dict(line.split(":", 1) for line in f if ":" in line)
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # The GUI thread's time on a CPU and waiting for one (ns), as the scheduler counts it.
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        run_ns, wait_ns = map(int, f.read().split()[:2])
    return {"rss_kb": int(st["VmRSS"].split()[0]), "threads": int(st["Threads"]),
            "gui_run_ns": run_ns, "gui_wait_ns": wait_ns,
            "fds": len(os.listdir(f"/proc/{pid}/fd")),
            "cpu_s": (int(fields[11]) + int(fields[12])) / HZ}


class Program:
    def __init__(self, program, work, ifname):
        self.work = work
        home = os.path.join(work, "home")
        cfg = os.path.join(home, "data", "Velmar Dude")
        os.makedirs(cfg, exist_ok=True)
        with open(f"/sys/class/net/{ifname}/ifindex") as f:
            index = f.read().strip()
        with open(os.path.join(cfg, "Tavro Control Panel (2.0).ini"), "w") as f:
            f.write(f"[network]\ninterface={index}\n")
        self.dump = os.path.join(work, "trees.txt")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home,
                   QT_QPA_PLATFORM="offscreen", TAVRO_TREE_DUMP=self.dump)
        self.err = open(os.path.join(work, "program.err"), "w")
        cpus = os.environ.get("PROGRAM_CPUS")
        self.proc = subprocess.Popen(([f"taskset", "-c", cpus] if cpus else []) + [program],
                                     env=env, stdout=self.err, stderr=self.err)

    def alive(self):
        return self.proc.poll() is None

    def trees(self, timeout=15.0):
        """(worst stall ms, its unix time, the worst part of a late tick the program took in
        ms, {tree kind: [(name, present)]}) or None when it does not answer."""
        try:
            os.remove(self.dump)
        except FileNotFoundError:
            pass
        open(self.dump + ".req", "w").close()
        limit = time.time() + timeout
        while not os.path.exists(self.dump):
            if time.time() > limit or not self.alive():
                return None
            time.sleep(0.05)
        stall, stall_at, own, rows = 0.0, 0.0, 0.0, {k: [] for k in TREES.values()}
        with open(self.dump, encoding="utf-8", errors="replace") as f:
            for line in f.read().splitlines():
                parts = line.split("\t")
                if parts[0] == "stall":
                    stall = float(parts[1])
                    stall_at = float(parts[2]) / 1000 if len(parts) > 2 else 0.0
                    own = float(parts[3]) if len(parts) > 3 else stall
                elif parts[0] in TREES and len(parts) >= 3:
                    rows[TREES[parts[0]]].append((parts[2], parts[1] == "1"))
        return stall, stall_at, own, rows

    def udp_ports(self):
        out = subprocess.run(["ss", "-uanpH"], capture_output=True, text=True).stdout
        ports = set()
        for line in out.splitlines():
            if f"pid={self.proc.pid}," in line:
                local = line.split()[3]
                ports.add(int(local.rsplit(":", 1)[1]))
        return sorted(ports)

    def stop(self):
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode


class Expectation:
    """What the plan says of every name ever used, by kind."""

    def __init__(self, counts):
        self.plan = soakplan.Plan(counts)
        self.names = {k: {m.name: (True, 0.0, None) for m in self.plan.by_kind[k]}
                      for k in soakplan.KINDS}
        self.steps = 0

    def advance(self, now):
        while self.steps + 1 < 10 ** 6 and (self.steps + 1) * soakplan.STEP_S <= now:
            at = (self.steps + 1) * soakplan.STEP_S
            for c in self.plan.step(at):
                m = c.member
                if c.what == "back":
                    self.names[m.kind][m.name] = (True, at, None)
                else:
                    self.names[m.kind][m.name] = (False, at, c.what)
            self.steps += 1

    def check(self, kind, rows, now):
        present = [n for n, p in rows if p]
        listed = {}
        for n, _ in rows:
            listed[n] = listed.get(n, 0) + 1
        shown = set(present)
        must, must_not, live = set(), set(), 0
        for n, (is_live, at, how) in self.names[kind].items():
            if is_live:
                live += 1
                if now - at >= soakplan.DISCOVERY_S:
                    must.add(n)
            elif now - at >= soakplan.AGEING_S[(kind, how)]:
                must_not.add(n)
        return {"live": live, "present": len(shown), "rows": len(rows),
                "missing": sorted(must - shown), "stale": sorted(shown & must_not),
                "unknown": sorted(shown - set(self.names[kind])),
                "twice": sorted(n for n, c in listed.items() if c > 1)}


def udp_counters():
    """The Udp line of /proc/net/snmp (this namespace) as a dict."""
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Udp:")]
    return dict(zip(rows[0][1:], map(int, rows[1][1:])))


def reference(path, start, end):
    """The sleeper's worst lateness between START and END (unix times), in ms."""
    worst = 0.0
    try:
        with open(path) as f:
            for line in f:
                at, late = map(float, line.split())
                if start - 0.5 <= at <= end + 0.5:
                    worst = max(worst, late)
    except (OSError, ValueError):
        pass
    return worst


def plot(samples, path, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    t = [s["t"] / 60 for s in samples]
    fig, ax = plt.subplots(3, 1, figsize=(9, 7), sharex=True)
    ax[0].plot(t, [s["rss_kb"] / 1024 for s in samples])
    ax[0].set_ylabel("RSS (MiB)")
    ax[1].plot(t, [s["fds"] for s in samples], label="descriptors")
    ax[1].plot(t, [s["threads"] for s in samples], label="threads")
    ax[1].set_ylabel("count")
    ax[1].legend(loc="lower right")
    ax[2].plot(t, [s["cpu_pct"] for s in samples], label="CPU")
    ax[2].plot(t, [s["stall_ms"] for s in samples], label="worst GUI stall (ms)")
    ax[2].plot(t, [s["own_ms"] for s in samples], label="its own part (ms)")
    ax[2].plot(t, [s["sleeper_ms"] for s in samples], ":", label="bare sleeper's lateness (ms)")
    ax[2].set_ylabel("% of a core / ms")
    ax[2].set_xlabel("minutes")
    ax[2].legend(loc="upper right")
    fig.suptitle(title.replace(", 10 %", ",\n10 %"), fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=90)


def main():
    program, work, counts_json, minutes, t0_file, ports_file, ifname = sys.argv[1:8]
    counts, minutes = json.loads(counts_json), int(minutes)
    prog = Program(program, work, ifname)
    # Up once its event loop answers a dump; the workers get a few seconds to settle.
    up = None
    for _ in range(6):
        up = prog.trees(timeout=10)
        if up is not None or not prog.alive():
            break
    if up is None:
        print(f"soak: the program did not come up (exit {prog.proc.poll()})")
        return 2
    time.sleep(3)
    with open(ports_file + ".tmp", "w") as f:
        f.write("\n".join(str(p) for p in prog.udp_ports()) + "\n")
    os.rename(ports_file + ".tmp", ports_file)
    prog.trees()  # the stall measure starts afresh with the devices
    ref_file = os.path.join(work, "sleeper.txt")
    cpus = os.environ.get("PROGRAM_CPUS")
    sleeper = subprocess.Popen(([f"taskset", "-c", cpus] if cpus else []) + [
        sys.executable, os.path.join(os.path.dirname(__file__), "sleeper.py"), ref_file])
    udp0 = udp_counters()
    t0 = time.time()
    with open(t0_file + ".tmp", "w") as f:
        f.write(f"{time.time_ns()}\n")
    os.rename(t0_file + ".tmp", t0_file)

    expect = Expectation(counts)
    samples, checks, faults = [], [], []
    last = proc_sample(prog.proc.pid)
    last_t = 0.0
    events = [(k * SAMPLE_S, "sample") for k in range(1, minutes * 60 // SAMPLE_S + 1)]
    events += [((k + 1) * soakplan.STEP_S - CHECK_BEFORE_STEP_S, "check") for k in range(minutes)]
    events.sort()
    live_csv = open(os.path.join(work, "samples.csv"), "w", newline="", buffering=1)
    worst_stall, worst_at, worst_own = 0.0, 0.0, 0.0
    for at, what in events:
        time.sleep(max(0.0, t0 + at - time.time()))
        now = time.time() - t0
        if not prog.alive():
            faults.append(f"the program ended at {now:.0f} s with {prog.proc.returncode}")
            break
        dump = prog.trees()
        if dump is None:
            faults.append(f"no tree dump within 15 s at {now:.0f} s (hang?)")
            if not prog.alive():
                faults.append(f"the program ended with {prog.proc.returncode}")
            break
        stall, stall_at, own, rows = dump
        if stall > worst_stall:
            worst_stall, worst_at = stall, stall_at - t0
        worst_own = max(worst_own, own)
        if what == "sample":
            cur = proc_sample(prog.proc.pid)
            cpu = 100.0 * (cur["cpu_s"] - last["cpu_s"]) / max(1e-3, now - last_t)
            gui_run = (cur["gui_run_ns"] - last["gui_run_ns"]) / 1e6
            gui_wait = (cur["gui_wait_ns"] - last["gui_wait_ns"]) / 1e6
            samples.append(dict(cur, t=round(now, 1), cpu_pct=round(cpu, 1), stall_ms=stall,
                                own_ms=own,
                                gui_run_ms=round(gui_run), gui_wait_ms=round(gui_wait),
                                stall_at=round(stall_at - t0, 2),
                                sleeper_ms=reference(ref_file, t0 + last_t, t0 + now)))
            if len(samples) == 1:
                live = csv.DictWriter(live_csv, fieldnames=list(samples[0]))
                live.writeheader()
            live.writerow(samples[-1])
            last, last_t = cur, now
            continue
        expect.advance(now)
        result = {"t": round(now, 1), "minute": round(now / 60), "stall_ms": stall}
        for kind in soakplan.KINDS:
            r = expect.check(kind, rows[kind], now)
            result[kind] = r
            bad = {k: v for k, v in r.items() if isinstance(v, list) and v}
            if bad:
                faults.append(f"minute {result['minute']}: {TITLE[kind]}: " + "; ".join(
                    f"{k} {len(v)} ({', '.join(v[:6])}{' ...' if len(v) > 6 else ''})"
                    for k, v in bad.items()))
        checks.append(result)
    udp1 = udp_counters()
    rc = prog.stop()
    sleeper.kill()
    sleeper.wait()

    live_csv.close()
    with open(os.path.join(work, "checks.json"), "w") as f:
        json.dump(checks, f, indent=1)
    lines = [f"soak of {minutes} min: {counts['aes']} AES67 + {counts['ctl']} control + "
             f"{counts['dante']} Dante devices, {counts['sap']} SAP streams, 10 % of each "
             f"leaving and coming back every minute"]
    if samples:
        base_min = 5 if minutes > 5 else 1
        base = next((s for s in samples if s["t"] >= base_min * 60 - 1), samples[0])
        end = samples[-1]
        growth = 100.0 * (end["rss_kb"] - base["rss_kb"]) / base["rss_kb"]
        lines.append(f"  RSS: {samples[0]['rss_kb'] / 1024:.1f} MiB at 10 s, "
                     f"{base['rss_kb'] / 1024:.1f} MiB at minute {base_min}, "
                     f"{end['rss_kb'] / 1024:.1f} MiB at the end, max "
                     f"{max(s['rss_kb'] for s in samples) / 1024:.1f} MiB; growth from minute "
                     f"{base_min} to the end {growth:+.1f} % (goal < 5 %)")
        for key, label in (("fds", "descriptors"), ("threads", "threads")):
            vals = [s[key] for s in samples]
            lines.append(f"  {label}: first {vals[0]}, at minute {base_min} {base[key]}, "
                         f"last {vals[-1]}, min {min(vals)}, max {max(vals)}")
        if minutes > 5 and growth >= 5.0:
            faults.append(f"RSS grew {growth:+.1f} % from minute {base_min} to the end")
        # Sockets opened for a while during churn come and go; what stays counts.
        last_minute = [s for s in samples if s["t"] >= samples[-1]["t"] - 60]
        for key, label in (("fds", "descriptors"), ("threads", "threads")):
            if min(s[key] for s in last_minute) > base[key] + 2:
                faults.append(f"{label} rose from {base[key]} at minute {base_min} to at least "
                              f"{min(s[key] for s in last_minute)} throughout the last minute")
        cpus = sorted(s["cpu_pct"] for s in samples)
        lines.append(f"  CPU: median {cpus[len(cpus) // 2]:.1f} %, max {cpus[-1]:.1f} % of one "
                     f"core (10 s samples)")
    lines.append(f"  worst GUI stall (10 ms timer lateness): {worst_stall:.1f} ms at "
                 f"{worst_at:.1f} s (goal <= {STALL_LIMIT_MS:.0f} ms)")
    lines.append(f"  worst part of a late GUI tick the program took (GUI thread outside its event "
                 f"loop's poll or waiting for a CPU): {worst_own:.1f} ms (goal <= "
                 f"{STALL_LIMIT_MS:.0f} ms; the rest is the machine waking the thread late)")
    over = [s for s in samples if s["stall_ms"] > STALL_LIMIT_MS]
    both = [s for s in over if s["sleeper_ms"] > STALL_LIMIT_MS]
    if samples:
        lines.append(f"  10 s windows with a GUI stall over {STALL_LIMIT_MS:.0f} ms: {len(over)} of "
                     f"{len(samples)}; in {len(both)} of them a bare 10 ms sleeper on the same "
                     f"cores was late over {STALL_LIMIT_MS:.0f} ms too (the machine); sleeper's "
                     f"worst {max(s['sleeper_ms'] for s in samples):.0f} ms")
        for s in over:
            lines.append(f"    at {s['stall_at']:.1f} s: GUI {s['stall_ms']:.0f} ms (its own "
                         f"part {s['own_ms']:.0f} ms), sleeper "
                         f"{s['sleeper_ms']:.0f} ms, program CPU {s['cpu_pct']:.0f} %; in the "
                         f"10 s the GUI thread ran {s['gui_run_ms']} ms and waited "
                         f"{s['gui_wait_ms']} ms for a CPU")
    if os.environ.get("SOAK_STALLS", "fault") == "fault" and worst_own > STALL_LIMIT_MS:
        faults.append(f"the program took over {STALL_LIMIT_MS:.0f} ms of one late GUI tick")
    for c in checks:
        lines.append(f"  minute {c['minute']:>3} check: " + ", ".join(
            f"{TITLE[k].split()[0] if k != 'sap' else 'streams'} {c[k]['present']}/{c[k]['live']} "
            f"present/live ({c[k]['rows']} rows)" for k in soakplan.KINDS))
    lines.append(f"  UDP in the program's namespace: {udp1['InDatagrams'] - udp0['InDatagrams']} "
                 f"datagrams taken in, {udp1['RcvbufErrors'] - udp0['RcvbufErrors']} dropped for "
                 f"full receive buffers, {udp1['NoPorts'] - udp0['NoPorts']} for no port")
    lines.append(f"  checks: {len(checks)} of {minutes}; program exit code {rc}")
    lines.append("  faults: " + ("none" if not faults else str(len(faults))))
    lines += ["    " + x for x in faults]
    text = "\n".join(lines)
    with open(os.path.join(work, "summary.txt"), "w") as f:
        f.write(text + "\n")
    print(text, flush=True)
    if samples:
        try:
            plot(samples, os.path.join(work, "soak.png"), lines[0])
        except ImportError:
            print("  (no plot: python3-matplotlib is not installed)")
    return 1 if faults or len(checks) < minutes else 0


sys.exit(main())
