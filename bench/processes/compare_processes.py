#!/usr/bin/env python3
"""Whole-process timings of Velmora beside the engines' own clients.

Each comparison runs its commands in turn (A B A B ...) after one warm-up each and
prints medians; ratios are taken pair by pair, so a machine whose speed drifts still
gives a fair ratio. Not a test: the figures go into the README.

  compare_processes.py own      SAMPLE_DIR            the program's own part of --run
  compare_processes.py sqlite   SAMPLE_DIR [REPORT]   --run vs the sqlite3 shell
  compare_processes.py psql     SAMPLE_DIR PG_ENV [REPORT]
                                                       --run vs psql (the PostgreSQL sample
                                                       written by pg_sample, pg.env of
                                                       tests/support/pg_server.sh)
  compare_processes.py inprocess SAMPLE_DIR PG_ENV [REPORT]
                                                       the same, timed inside the processes:
                                                       the command line's run (run_in_process:
                                                       from the run's start to its end) vs
                                                       psql's \\timing of the statement
  compare_processes.py jobs     SAMPLE_DIR            --batch --jobs 0 vs --jobs 1
  compare_processes.py window   SAMPLE_DIR [REPORT]   the report run in the window (the
                                                       window_load program: the real window
                                                       offscreen, Open, Run Report) vs --run
                                                       to a file; REPORT defaults to the
                                                       wide report (10 columns, a full grid
                                                       on a sample of 12,000 sales or more),
                                                       which it writes into Query/
  compare_processes.py parallel SAMPLE_DIR            a report of four statements (two
                                                       comparison columns, one under a
                                                       store group), statements side by
                                                       side vs the sum of their times one
                                                       after another (VELMORA_RUN_CONNECTIONS=1)

SAMPLE_DIR holds VLMETA.MDB, NodalGrp.MDW and Query/ (velmora --sample DIR); the
settings of each run point there (XDG_CONFIG_HOME in a scratch folder). Options:
--runs N (default 5), --program PATH (default build/bin/velmora).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))


def settings_home(sample, scratch):
    """A settings file pointing at the sample; returns the XDG_CONFIG_HOME to use."""
    cfg = os.path.join(scratch, "cfg")
    os.makedirs(os.path.join(cfg, "Velmora"), exist_ok=True)
    with open(os.path.join(cfg, "Velmora", "Velmora.conf"), "w") as f:
        f.write("[General]\nMetadata%%20Path=%s/VLMETA.MDB\nSystemDB=%s/NodalGrp.MDW\n"
                "Local%%20Query%%20Path=%s/Query\n" % (sample, sample, sample))
    return cfg


def timed(cmd, env=None, stdin=None, ok=(0,)):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        rc = subprocess.run(cmd, env=env, stdin=stdin, stdout=null, stderr=null).returncode
    wall = time.perf_counter() - start
    if rc not in ok:
        sys.exit("failed (%d): %s" % (rc, " ".join(cmd)))
    return wall


def statements_total(path):
    with open(path) as f:
        m = re.search(r"^-- Total: (\d+\.\d+) s", f.read(), re.M)
    return float(m.group(1)) if m else 0.0


def statements_of(path):
    """The statements of a --sql file, without its comment lines."""
    with open(path) as f:
        return [line for line in f.read().splitlines() if line and not line.startswith("--")]


def med(values):
    return statistics.median(values)


def show(title, rows):
    print(title)
    for name, values in rows:
        print("  %-34s median %.3f  (min %.3f, max %.3f, %d runs)"
              % (name, med(values), min(values), max(values), len(values)))


class Velmora:
    def __init__(self, program, sample, scratch):
        self.program = program
        self.sample = sample
        self.scratch = scratch
        self.env = dict(os.environ, XDG_CONFIG_HOME=settings_home(sample, scratch),
                        QT_QPA_PLATFORM="offscreen")
        self.env.pop("DISPLAY", None)

    def run(self, report, sql=None, ok=(0,), connections=None):
        out = os.path.join(self.scratch, "out.txt")
        cmd = [self.program, "--run", os.path.join(self.sample, "Query", report), "--out", out]
        if sql:
            cmd += ["--sql", sql]
        env = self.env
        if connections is not None:
            env = dict(env, VELMORA_RUN_CONNECTIONS=str(connections))
        return timed(cmd, env, ok=ok)


def own(args):
    with tempfile.TemporaryDirectory() as scratch:
        v = Velmora(args.program, args.sample, scratch)
        sql = os.path.join(scratch, "run.sql")
        v.run(args.report, sql)
        walls, own_parts = [], []
        for _ in range(args.runs):
            wall = v.run(args.report, sql)
            walls.append(wall)
            own_parts.append(wall - statements_total(sql))
        show("--run %s: wall time and the program's own part (wall minus statements)"
             % args.report, [("wall s", walls), ("own part s", own_parts)])


def versus(a_name, a, b_name, b, runs):
    a(), b()  # warm-up
    ta, tb, ratio = [], [], []
    for _ in range(runs):
        x = a()
        y = b()
        ta.append(x)
        tb.append(y)
        ratio.append(x / y)
    show("%s vs %s" % (a_name, b_name),
         [(a_name + " wall s", ta), (b_name + " wall s", tb), ("ratio", ratio)])


def report_script(v, report, scratch):
    """The statements one --run of `report` sends, and a script of them for the engine's
    own client."""
    sql = os.path.join(scratch, "run.sql")
    v.run(report, sql)
    statements = statements_of(sql)
    script = os.path.join(scratch, "statement.sql")
    with open(script, "w") as f:
        f.write("\n".join(statements) + "\n")
    return statements, script


def sqlite(args):
    with tempfile.TemporaryDirectory() as scratch:
        v = Velmora(args.program, args.sample, scratch)
        statements, script = report_script(v, args.report, scratch)
        warehouse = os.path.join(args.sample, "RETAIL.MDB")

        def shell():
            with open(script) as f:
                return timed(["sqlite3", "-readonly", warehouse], stdin=f)

        versus("velmora --run", lambda: v.run(args.report), "sqlite3 shell", shell, args.runs)
        print("  statements: %d" % len(statements))


def read_env(path):
    env = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"^(\w+)=(.*)$", line.strip())
            if m:
                env[m.group(1)] = m.group(2).strip("'\"")
    return env


def pg_setup(args, scratch):
    """The Velmora runner with the server's login in its batch login file, the statements
    of the report (one --run with --sql), and the psql command line that runs them."""
    pg = read_env(args.pg_env)
    v = Velmora(args.program, args.sample, scratch)
    logins = os.path.join(v.env["XDG_CONFIG_HOME"], "Velmora", "batch-logins")
    with open(logins, "w") as f:
        f.write("POSTGRESQL:%s:%s\n" % (pg["VELMORA_PG_USER"],
                                        pg["VELMORA_PG_PASSWORD"].replace("\\", "\\\\")
                                        .replace(":", "\\:")))
    os.chmod(logins, 0o600)
    statements, script = report_script(v, args.report, scratch)
    env = dict(os.environ, PGPASSWORD=pg["VELMORA_PG_PASSWORD"])
    cmd = ["psql", "-X", "-q", "-h", pg["VELMORA_PG_HOST"], "-p", pg["VELMORA_PG_PORT"],
           "-U", pg["VELMORA_PG_USER"], "-d", args.dbname]
    return v, statements, script, cmd, env


def psql(args):
    with tempfile.TemporaryDirectory() as scratch:
        v, statements, script, cmd, env = pg_setup(args, scratch)
        versus("velmora --run", lambda: v.run(args.report), "psql",
               lambda: timed(cmd + ["-f", script], env), args.runs)
        print("  statements: %d" % len(statements))


def inprocess(args):
    """The run inside Velmora's process against psql's own \\timing of the statement (from
    sending it until its rows are received), each in a process of its own, in turn."""
    load = os.path.join(os.path.dirname(args.program), "..", "bench", "processes",
                        "run_in_process")
    with tempfile.TemporaryDirectory() as scratch:
        v, statements, script, cmd, env = pg_setup(args, scratch)
        report = os.path.join(args.sample, "Query", args.report)
        out = os.path.join(scratch, "out.txt")
        phases = {}

        def velmora():
            r = subprocess.run([load, report, out], env=v.env, capture_output=True, text=True)
            if r.returncode != 0:
                sys.exit("run_in_process failed: " + r.stderr.strip())
            fields = r.stdout.split()
            got = dict(zip(fields[0::2], map(float, fields[1::2])))
            for k, x in got.items():
                phases.setdefault(k, []).append(x)
            return got["run"]

        def client():
            r = subprocess.run(cmd + ["-o", os.devnull, "-c", "\\timing on", "-f", script],
                               env=env, capture_output=True, text=True)
            times = re.findall(r"^Time: ([0-9.]+) ms", r.stdout, re.M)
            if r.returncode != 0 or len(times) != len(statements):
                sys.exit("psql failed: " + r.stderr.strip())
            return sum(float(t) for t in times) / 1000.0

        versus("velmora run (in process)", velmora, "psql \\timing", client, args.runs)
        show("of the Velmora process, per run (warm-up included)",
             [(k + " s", phases[k]) for k in ("open", "loaded", "run", "statements", "whole")])
        print("  statements: %d" % len(statements))


def jobs(args):
    with tempfile.TemporaryDirectory() as scratch:
        v = Velmora(args.program, args.sample, scratch)
        results = os.path.join(args.sample, "Query", "Results")
        counter = [0]

        def batch(n):
            counter[0] += 1
            name = "bench%dj%d" % (counter[0], n)
            wall = timed([args.program, "--batch", name, "--jobs", str(n)], v.env)
            for f in os.listdir(results):
                if f.startswith(name):
                    os.remove(os.path.join(results, f))
            return wall

        versus("--jobs 0", lambda: batch(0), "--jobs 1", lambda: batch(1), args.runs)
        print("  reports: %d" % len([f for f in os.listdir(os.path.join(args.sample, "Query"))
                                       if f.lower().endswith(".qry")]))


def window(args):
    load = os.path.join(os.path.dirname(args.program), "..", "bench", "window", "window_load")
    if args.report == "rep00001.qry" and not args.rest:
        args.report = "wide.qry"
        subprocess.run([load, "--write-wide", os.path.join(args.sample, "Query")], check=True,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                       stderr=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory() as scratch:
        v = Velmora(args.program, args.sample, scratch)
        report = os.path.join(args.sample, "Query", args.report)
        phases = subprocess.run([load, report], env=v.env, capture_output=True, text=True)
        if phases.returncode != 0:
            sys.exit("window_load failed: " + phases.stderr.strip())
        # A cut report's result is written but incomplete (exit code 5).
        versus("window load", lambda: timed([load, report], v.env),
               "velmora --run", lambda: v.run(args.report, ok=(0, 5)), args.runs)
        print("  window: " + phases.stdout.strip())
def four_statement_report(sample, scratch):
    """rep00004.qry (2023 versus 2022 by region, two statements) with a second comparison
    column, DOLLAR_COST under the store group West Region: four report statements."""
    with open(os.path.join(sample, "Query", "rep00004.qry"), "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    out = []
    for i, line in enumerate(lines):
        fields = line.split("\t")
        if 1 <= i <= 70 and len(fields) >= 5:
            label, value = fields[0], fields[4]
            if label == "Number of Columns:":
                fields[1] = "3"
            elif label == "Report Descriptor:":
                fields[1] = "    7: four statements"
            if label == "Field Name:":
                value = "DOLLAR_COST"
            elif label == "Base Group2:":
                value = "STORE!!!West Region***[STORE_KEY]=[STORE_KEY]\\\\\\"
            fields = fields[:5] + [value] + fields[5:]
        out.append("\t".join(fields))
    path = os.path.join(scratch, "four.qry")
    with open(path, "wb") as f:
        f.write("\r\n".join(out).encode("latin-1"))
    return path


def report_statements(path):
    """The report's own statements of a --sql file (not the group reads)."""
    return [s for s in statements_of(path) if "_GRP_NAME" not in s]


def parallel(args):
    with tempfile.TemporaryDirectory() as scratch:
        v = Velmora(args.program, args.sample, scratch)
        report = four_statement_report(args.sample, scratch)
        seq_sql = os.path.join(scratch, "seq.sql")
        par_sql = os.path.join(scratch, "par.sql")
        v.run(report, seq_sql, 1), v.run(report, par_sql)  # warm-up
        if len(report_statements(seq_sql)) < 4:
            sys.exit("the bench report sent fewer than four statements")
        par_walls, seq_walls, sums, ratios, wall_ratios = [], [], [], [], []
        for _ in range(args.runs):
            p = v.run(report, par_sql)
            q = v.run(report, seq_sql, 1)
            total = statements_total(seq_sql)
            par_walls.append(p)
            seq_walls.append(q)
            sums.append(total)
            ratios.append(p / total)
            wall_ratios.append(p / q)
        show("four-statement report: side by side vs one after another",
             [("side by side: wall s", par_walls),
              ("one after another: wall s", seq_walls),
              ("one after another: statements s", sums),
              ("wall side by side / statements", ratios),
              ("wall side by side / wall", wall_ratios)])
        print("  statements: %d (%d of the report)"
              % (len(statements_of(seq_sql)), len(report_statements(seq_sql))))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("what", choices=["own", "sqlite", "psql", "inprocess", "jobs", "window", "parallel"])
    p.add_argument("sample")
    p.add_argument("rest", nargs="*")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--program", default=os.path.join(TOP, "build", "bin", "velmora"))
    p.add_argument("--dbname", default="vl_bench", help="the PostgreSQL sample's database")
    args = p.parse_args()
    args.sample = os.path.abspath(args.sample)
    if args.what in ("psql", "inprocess"):
        if not args.rest:
            sys.exit("psql needs the pg.env file")
        args.pg_env = args.rest[0]
        args.report = args.rest[1] if len(args.rest) > 1 else "rep00001.qry"
    else:
        args.report = args.rest[0] if args.rest else "rep00001.qry"
    if args.what in ("sqlite",) and not shutil.which("sqlite3"):
        sys.exit("sqlite3 not found")
    print("cores: %d" % os.cpu_count())
    {"own": own, "sqlite": sqlite, "psql": psql, "inprocess": inprocess, "jobs": jobs, "window": window,
     "parallel": parallel}[args.what](args)


if __name__ == "__main__":
    main()
