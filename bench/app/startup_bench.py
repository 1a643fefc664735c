#!/usr/bin/env python3
"""Start-up benchmark of the Linux program beside its anchors.

For a synthetic listing page of 50 threads and one of 20,000 threads (code
page 936, the forum's markup around each thread anchor), this measures,
alternating the commands within each round, after one warm-up round that is
not counted (page cache, font cache):

- the program (quennick_e2e) on a private Xvfb display, fetching the page
  from a loopback HTTP server on the port its test build fetches from: from
  just before the process is started to the moment its main window is
  mapped, which happens only after the whole list has been filled (the
  loader runs to its end before the window is first shown). The opening
  notice is closed as soon as it has been mapped by a small GTK module
  loaded through GTK_MODULES (startup_probe.cpp), which also reads the row
  count, the last row and the peak resident set (VmHWM) at that moment,
  notes the first drawing of the list (and VmHWM then) and closes the
  window, so that the program ends by itself. It also marks the phases: the
  server notes when it has written the page (end of the fetch), the probe
  the first row put into a list store (end of the match) and the moment the
  list view is given its rows (end of the fill, for a build that fills the
  store apart from its view);
- optionally (--compare) a second build of the program, in the same rounds;
- the minimal GTK 3 program (minimal_list.cpp): the page from a file,
  g_convert from GBK to UTF-8, PCRE2 with the loader's pattern, a
  three-column GtkListStore filled and then shown by a GtkTreeView; timed
  and closed by the same probe, to its window mapped;
- a bare GTK window (bare_window.cpp), timed the same way;
- `bash -c 'curl -s URL | grep -oiP PATTERN | wc -l'`, with the loader's
  pattern (its quote markers written as quotes; -i because the loader
  matches without regard to case), from just before the process is started
  to its exit.

The start times are taken with time.monotonic_ns() just before each process
is created; the probe stamps its moments with the same clock
(CLOCK_MONOTONIC). grep must find as many anchors as the program has rows
plus the skipped anchors; the program must show exactly the opening notice,
the minimal program the same last row, and each must end with exit code 0;
otherwise the run fails. Each figure is printed as median [min-max], with
the load average before and after each page's rounds.

Peak resident sets: each GTK program's own VmHWM, read inside it when the
list (or the bare window) is first drawn. The getrusage figure of a direct
child of this script is not used: Linux carries the parent's resident set
into the child's ru_maxrss across fork and exec, so it would show this
script's size. curl | grep's is measured in one more, untimed run of the
same pipeline with /usr/bin/time on curl and on grep, whose parent is the
small bash process: the larger of the two.

    startup_bench.py [--build DIR] [--program P --probe M --minimal P --bare P
                     --port N] [--compare P] [--rounds R] [--threads 50,20000]

With --build (default build/linux-release), the programs, the probe and the
port are taken from that build directory.
"""
import argparse
import http.server
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, 'tests', 'support'))
from loopback_desktop import (LISTING_PATH, Failure, check, start_display,  # noqa: E402
                              stop_display)

# The page the stand-in server answers with; each benchmarked page in turn.
current_page = [b'']
# The loader's pattern with each of its quote markers written as a quote.
THREAD_PATTERN = '<a href="(.*?)" onclick=".*?" class=".*?">.*?</a>'
SKIPPED_TITLES = ('<strong>登录</strong>', '显示置顶')
OPENING_NOTICE = ('Quennick', '右键打开网址')
RUN_TIMEOUT = 300


# --- the listing page ------------------------------------------------------

PAGE_HEAD = '''<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gbk" />
<title>病毒与木马讨论 - 论坛</title>
<link rel="stylesheet" type="text/css" href="data/cache/style_1_common.css" />
<script src="static/js/common.js" type="text/javascript"></script>
</head>
<body id="nv_forum" class="pg_forumdisplay">
<div id="hd"><div class="wp">
<a href="./" title="论坛">论坛</a> <em>&raquo;</em> <a href="forum-37-1.html">病毒与木马讨论</a>
<a href="member.php?mod=logging&amp;action=login" onclick="showWindow('login', this.href)" class="xi2"><strong>登录</strong></a>
</div></div>
<div id="threadlist" class="tl bm bmw">
<div class="th"><table cellspacing="0" cellpadding="0"><tr>
<th colspan="2"><a id="filter_special" href="javascript:;" class="showmenu xi2" onclick="showMenu(this.id)">全部主题</a></th>
<td class="by">作者</td><td class="num">回复/查看</td><td class="by">最后发表</td>
</tr></table></div>
<table summary="forum_37" cellspacing="0" cellpadding="0" id="threadlisttableid">
<tbody><tr><th colspan="5">
<a href="javascript:;" onclick="hideStickThread()" class="s xst">显示置顶</a>
</th></tr></tbody>
'''

THREAD_BLOCK = '''<tbody id="normalthread_{n}">
<tr>
<td class="icn">
<a href="thread-{n}-1-1.html" title="有新回复 - 新窗口打开" target="_blank">
<img src="static/image/common/folder_new.gif" />
</a>
</td>
<th class="new">
<a href="javascript:;" id="content_{n}" class="showcontent y" title="更多操作" onclick="CONTENT_TID='{n}';CONTENT_ID='normalthread_{n}';showMenu({{'ctrlid':this.id,'menuid':'content_menu'}})"></a>
<a class="tdpre y" href="javascript:void(0);" onclick="previewThread('{n}', 'normalthread_{n}');">预览</a>
<a href="thread-{n}-1-1.html" onclick="atarget(this)" class="s xst">标题{n}</a>
<img src="static/image/filetype/common.gif" alt="attachment" title="附件" align="absmiddle" />
</th>
<td class="by">
<cite><a href="space-uid-{uid}.html" c="1">用户{uid}</a></cite>
<em><span>2024-5-{day}</span></em>
</td>
<td class="num"><a href="thread-{n}-1-1.html" class="xi2">{replies}</a><em>{views}</em></td>
<td class="by">
<cite><a href="space-username-{uid}.html" c="1">回复者{uid}</a></cite>
<em><a href="forum.php?mod=redirect&amp;tid={n}&amp;goto=lastpost#lastpost">2024-5-{day} 12:{minute:02d}</a></em>
</td>
</tr>
</tbody>
'''

PAGE_TAIL = '''</table>
</div>
<div id="pgt" class="pgs mbm cl"><a href="forum-37-2.html" class="nxt">下一页</a></div>
<div id="ft" class="wp cl">Powered by a forum</div>
</body>
</html>
'''


def listing_page(threads):
    """A listing page in code page 936 with `threads` thread anchors of the
    loader's shape, titled 标题1 to 标题N and linked thread-N-1-1.html, plus
    one anchor of that shape for each skipped title."""
    parts = [PAGE_HEAD]
    for n in range(1, threads + 1):
        parts.append(THREAD_BLOCK.format(n=n, uid=1000 + n % 977, day=1 + n % 28,
                                         minute=n % 60, replies=n % 83, views=n * 7 % 9973))
    parts.append(PAGE_TAIL)
    return ''.join(parts).encode('cp936')


def expected_last_row(threads):
    return [str(threads), '标题%d' % threads, 'thread-%d-1-1.html' % threads]


# --- the listing server ---------------------------------------------------------

class TimedListingServer:
    """The forum server stand-in on 127.0.0.1, serving current_page at the
    listing path, that notes when it has handed the last byte of each
    answer to the socket (time.monotonic_ns): the end of the program's
    fetch, near enough on loopback."""

    def __init__(self, port):
        self.requests = 0
        self.sent = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                found = self.path == LISTING_PATH
                if found:
                    server.requests += 1  # on arrival: its client has not ended yet
                body = current_page[0] if found else b'not found'
                self.send_response(200 if found else 404)
                self.send_header('Content-Type', 'text/html; charset=gbk')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()
                if found:
                    server.sent.append(time.monotonic_ns())

            def log_message(self, *args):
                pass

        end = time.monotonic() + 20  # another run may hold the fixed port a moment
        while True:
            try:
                self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
                break
            except OSError:
                if time.monotonic() > end:
                    raise
                time.sleep(0.5)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def listing_requests(self):
        return self.requests

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# --- one measured run ----------------------------------------------------------

def wait_for_exit(process, what):
    """Waits for the process; returns (exit code, monotonic ns at its end).
    A run that takes longer than RUN_TIMEOUT is killed and fails."""
    timer = threading.Timer(RUN_TIMEOUT, lambda: os.killpg(process.pid, signal.SIGKILL))
    timer.start()
    try:
        _, status = os.waitpid(process.pid, 0)
    finally:
        timer.cancel()
    ended = time.monotonic_ns()
    process.returncode = os.waitstatus_to_exitcode(status)
    check(process.returncode != -signal.SIGKILL, '%s did not end within %d s'
          % (what, RUN_TIMEOUT))
    return process.returncode, ended


def read_records(path):
    try:
        with open(path, encoding='utf-8') as f:
            return [line.rstrip('\n').split('\t') for line in f]
    except FileNotFoundError:
        return []


def run_gui(args, display, work, command, name, run):
    """One start of a GTK program with the probe loaded; returns (start time,
    the probe's records by kind). The program must end by itself with exit
    code 0 once the probe has closed its window."""
    probe_out = os.path.join(work, 'probe-%s-%d.txt' % (name, run))
    log_path = os.path.join(work, '%s-%d.log' % (name, run))
    env = dict(os.environ)
    env.update({'DISPLAY': display, 'GTK_MODULES': os.path.abspath(args.probe),
                'QN_BENCH_PROBE_OUT': probe_out, 'NO_AT_BRIDGE': '1', 'GDK_BACKEND': 'x11',
                'LANG': 'C.UTF-8'})
    env.pop('DBUS_SESSION_BUS_ADDRESS', None)
    env.pop('WAYLAND_DISPLAY', None)
    with open(log_path, 'w+') as log:
        started = time.monotonic_ns()
        process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True, cwd=work)
        code, _ = wait_for_exit(process, name)
        log.seek(0)
        output = log.read()
    records = read_records(probe_out)
    kinds = {}
    for record in records:
        kinds.setdefault(record[0], []).append(record)
    check(code == 0, '%s exit code %s; output:\n%s' % (name, code, output))
    check(len(kinds.get('mapped', [])) == 1 and len(kinds.get('drawn', [])) == 1,
          '%s probe records: %s' % (name, records))
    return started, kinds


def window_figures(started, kinds):
    mapped, drawn = kinds['mapped'][0], kinds['drawn'][0]
    return {'mapped': (int(mapped[1]) - started) / 1e6, 'drawn': (int(drawn[1]) - started) / 1e6,
            'hwm_mapped': int(mapped[3]), 'hwm_drawn': int(drawn[2]), 'rows': int(mapped[2])}


def run_program(args, display, work, server, threads, run, program=None, name='program'):
    """One start of the program; returns its figures (times in ms, sizes in KiB)."""
    requests_before = server.listing_requests()
    started, kinds = run_gui(args, display, work, [program or args.program],
                             '%s-%d' % (name, threads), run)
    dialogs = kinds.get('dialog', [])
    check([d[2:4] for d in dialogs] == [list(OPENING_NOTICE)],
          'the opening notice alone expected, the program showed: %s' % dialogs)
    check(len(kinds.get('dismissed', [])) == 1, 'probe records: %s' % kinds)
    check(server.listing_requests() == requests_before + 1,
          'listing requests in this run: %d' % (server.listing_requests() - requests_before))
    figures = window_figures(started, kinds)
    mapped = kinds['mapped'][0]
    check(figures['rows'] == threads, 'rows in the list: %d, expected %d'
          % (figures['rows'], threads))
    check(mapped[4:7] == expected_last_row(threads), 'last row: %s' % mapped[4:7])

    def at(kind):
        return int(kinds[kind][0][1])

    check('first_row' in kinds, 'no first row noted: %s' % kinds)
    dismissed, sent, first_row = at('dismissed'), server.sent[-1], at('first_row')
    # The last time the view was given its rows, when that came after the
    # first row (a view that had them from the start shows no such mark).
    model_set = max((int(r[1]) for r in kinds.get('model_set', [])), default=0)
    figures.update({
        'notice': (int(dialogs[0][1]) - started) / 1e6,
        'hwm_notice': int(dialogs[0][4]),
        'hwm_first_row': int(kinds['first_row'][0][2]),
        # the phases after the notice has been answered
        'fetch': (sent - dismissed) / 1e6,
        'match': (first_row - sent) / 1e6,
        'fill_show': (int(mapped[1]) - first_row) / 1e6,
        'fill': (model_set - first_row) / 1e6 if model_set > first_row else None,
        'show': (int(mapped[1]) - model_set) / 1e6 if model_set > first_row else None,
        'draw': figures['drawn'] - figures['mapped'],
    })
    return figures


def run_minimal(args, display, work, page_file, threads, run):
    started, kinds = run_gui(args, display, work, [args.minimal, page_file],
                             'minimal-%d' % threads, run)
    figures = window_figures(started, kinds)
    check(figures['rows'] == threads, 'minimal program rows: %d, expected %d'
          % (figures['rows'], threads))
    check(kinds['mapped'][0][4:7] == expected_last_row(threads),
          'minimal program last row: %s' % kinds['mapped'][0][4:7])
    return figures


def run_bare(args, display, work, threads, run):
    started, kinds = run_gui(args, display, work, [args.bare], 'bare-%d' % threads, run)
    figures = window_figures(started, kinds)
    check(figures['rows'] == -1, 'the bare window has a list')
    return figures


def run_baseline(args):
    """One run of curl | grep | wc -l; returns its figures."""
    url = 'http://127.0.0.1:%d%s' % (args.port, LISTING_PATH)
    env = dict(os.environ, LC_ALL='C')  # grep reads the page as bytes, as it is sent
    started = time.monotonic_ns()
    process = subprocess.Popen(
        ['bash', '-c', 'curl -s "$1" | grep -oiP "$2" | wc -l', 'baseline', url, THREAD_PATTERN],
        stdout=subprocess.PIPE, env=env, start_new_session=True)
    output = process.stdout.read()
    process.stdout.close()
    code, ended = wait_for_exit(process, 'the baseline')
    check(code == 0, 'baseline exit code %s' % code)
    return {'time': (ended - started) / 1e6, 'anchors': int(output.split()[0])}


def baseline_peak_rss(args, work):
    """The larger peak resident set (KiB) of curl and grep in the baseline
    pipeline, or None without /usr/bin/time."""
    if not os.path.exists('/usr/bin/time'):
        return None
    url = 'http://127.0.0.1:%d%s' % (args.port, LISTING_PATH)
    curl_kib, grep_kib = os.path.join(work, 'curl.kib'), os.path.join(work, 'grep.kib')
    result = subprocess.run(
        ['bash', '-c', '/usr/bin/time -f %M -o "$3" curl -s "$1" | '
         '/usr/bin/time -f %M -o "$4" grep -oiP "$2" | wc -l',
         'baseline', url, THREAD_PATTERN, curl_kib, grep_kib],
        capture_output=True, env=dict(os.environ, LC_ALL='C'), timeout=RUN_TIMEOUT)
    check(result.returncode == 0, 'baseline memory run: %s' % result.stderr)
    return max(int(open(path).read().split()[-1]) for path in (curl_kib, grep_kib))


# --- the benchmark -------------------------------------------------------------

def spread(values):
    """(median, min, max)"""
    values = list(values)
    return statistics.median(values), min(values), max(values)


def bench_page(args, display, work, server, threads):
    page = listing_page(threads)
    current_page[0] = page
    page_file = os.path.join(work, 'page-%d.html' % threads)
    with open(page_file, 'wb') as f:
        f.write(page)
    runs = {'program': [], 'compared': [], 'minimal': [], 'bare': [], 'baseline': []}
    load_before = os.getloadavg()
    for run in range(args.rounds + 1):  # run 0 warms up and is not counted
        # The commands alternate within each round.
        this = {'program': run_program(args, display, work, server, threads, run)}
        if args.compare:
            this['compared'] = run_program(args, display, work, server, threads, run,
                                           args.compare, 'compared')
        if args.minimal:
            this['minimal'] = run_minimal(args, display, work, page_file, threads, run)
        if args.bare:
            this['bare'] = run_bare(args, display, work, threads, run)
        this['baseline'] = run_baseline(args)
        check(this['baseline']['anchors'] == this['program']['rows'] + len(SKIPPED_TITLES),
              'grep found %d anchors; the program has %d rows and skips %d'
              % (this['baseline']['anchors'], this['program']['rows'], len(SKIPPED_TITLES)))
        if run > 0:
            for name, figures in this.items():
                runs[name].append(figures)
        print('  %6d threads, run %d%s: %s' % (
            threads, run, ' (warm-up)' if run == 0 else '',
            ', '.join('%s %.1f ms' % (name, f['mapped'] if 'mapped' in f else f['time'])
                      for name, f in this.items())), flush=True)
    load_after = os.getloadavg()
    result = {'threads': threads, 'page_kib': len(page) / 1024, 'runs': runs,
              'load': (load_before, load_after), 'baseline_rss': baseline_peak_rss(args, work)}
    return result


def mib(kib):
    return '-' if kib is None else '%.1f' % (kib / 1024)


def print_table(results, rounds):
    print()
    print('Process start to the window mapped with its filled list, and peak resident set '
          '(VmHWM when first drawn): median [min-max] of %d alternated runs' % rounds)
    for r in results:
        runs = r['runs']
        print()
        print('%d threads, page %.0f KiB; load average (1, 5, 15 min) %s before, %s after'
              % (r['threads'], r['page_kib'], '/'.join('%.2f' % x for x in r['load'][0]),
                 '/'.join('%.2f' % x for x in r['load'][1])))
        print('  %-22s %26s %26s %24s' % ('', 'to window ms', 'to drawn ms', 'peak RSS MiB'))
        names = [('program', 'program'), ('compared', 'compared program'),
                 ('minimal', 'minimal GTK program'),
                 ('bare', 'bare GTK window')]
        for key, label in names:
            if not runs[key]:
                continue
            m = spread(f['mapped'] for f in runs[key])
            d = spread(f['drawn'] for f in runs[key])
            h = spread(f['hwm_drawn'] / 1024 for f in runs[key])
            print('  %-22s %8.1f [%6.1f-%6.1f]   %8.1f [%6.1f-%6.1f]   %6.1f [%5.1f-%5.1f]'
                  % ((label,) + m + d + h))
        b = spread(f['time'] for f in runs['baseline'])
        print('  %-22s %8.1f [%6.1f-%6.1f]   %26s %6s' % (('curl | grep',) + b + ('',
              mib(r['baseline_rss']))))
        if runs['minimal']:
            program = spread(f['mapped'] for f in runs['program'])[0]
            minimal = spread(f['mapped'] for f in runs['minimal'])[0]
            program_rss = spread(f['hwm_drawn'] for f in runs['program'])[0]
            minimal_rss = spread(f['hwm_drawn'] for f in runs['minimal'])[0]
            print('  program / minimal GTK program: to window %.2fx, peak RSS %.2fx'
                  % (program / minimal, program_rss / minimal_rss))
        for key in ('program', 'compared'):
            if not runs[key]:
                continue
            print('  the %s\'s phases, median [min-max] ms:' % key)
            for phase, label in (('notice', 'start to notice mapped'),
                                 ('fetch', 'fetch: notice answered to page sent'),
                                 ('match', 'match: page sent to first row'),
                                 ('fill_show', 'fill and show: to window mapped'),
                                 ('fill', '  fill: to the view given its rows'),
                                 ('show', '  show: thence to window mapped'),
                                 ('draw', 'first drawing: mapped to drawn')):
                values = [f[phase] for f in runs[key] if f[phase] is not None]
                if values:
                    print('    %-38s %8.1f [%6.1f-%6.1f]' % ((label,) + spread(values)))
            print('    %-38s %8s at the notice, %s at the first row, %s at the window mapped'
                  % ('peak RSS MiB (median)', mib(spread(f['hwm_notice'] for f in runs[key])[0]),
                     mib(spread(f['hwm_first_row'] for f in runs[key])[0]),
                     mib(spread(f['hwm_mapped'] for f in runs[key])[0])))
    print()
    print('to window:           process start to the main window mapped with every row in its '
          'list')
    print('                     (the program answers its opening notice at once, through the '
          'probe)')
    print('minimal GTK program: page from a file, g_convert GBK to UTF-8, PCRE2 (JIT, caseless),')
    print('                     a GtkListStore filled, then the GtkTreeView built on it and shown')
    print('bare GTK window:     gtk_init and one empty window shown')
    print('curl | grep:         process start to the exit of '
          "bash -c 'curl -s URL | grep -oiP PATTERN | wc -l'; its RSS the larger of curl's "
          "and grep's")
    print('phases:              fetch ends when the server has written the page; match at '
          'the first row')
    print('                     put into the list store; fill when the view is given its rows '
          '(shown only')
    print('                     for a build whose view gets them after the first row)')


def cached_port(build):
    try:
        with open(os.path.join(build, 'CMakeCache.txt')) as f:
            found = re.search(r'^QN_E2E_PORT:\w+=(\d+)$', f.read(), re.M)
    except FileNotFoundError:
        return None
    return int(found.group(1)) if found else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--build', default=os.path.join(REPO, 'build', 'linux-release'),
                        help='build directory holding the program and the probe')
    parser.add_argument('--program', help='the program built with a loopback listing URL')
    parser.add_argument('--probe', help='the start-up probe module')
    parser.add_argument('--port', type=int, help="the port of the program's listing URL")
    parser.add_argument('--minimal', help='the minimal GTK program (default: from --build)')
    parser.add_argument('--bare', help='the bare GTK window program (default: from --build)')
    parser.add_argument('--compare', help='another build of the program, run in the same '
                        'rounds (e.g. the one before a change)')
    parser.add_argument('--rounds', type=int, default=9, help='counted runs per page')
    parser.add_argument('--threads', default='50,20000', help='thread counts of the pages')
    args = parser.parse_args()
    args.program = args.program or os.path.join(args.build, 'src', 'app', 'gtk', 'quennick_e2e')
    args.probe = args.probe or os.path.join(args.build, 'bench', 'app',
                                            'libqn_bench_startup_probe.so')
    args.minimal = args.minimal or os.path.join(args.build, 'bench', 'app', 'qn_bench_minimal_list')
    args.bare = args.bare or os.path.join(args.build, 'bench', 'app', 'qn_bench_bare_window')
    args.program, args.probe = os.path.abspath(args.program), os.path.abspath(args.probe)
    args.minimal, args.bare = os.path.abspath(args.minimal), os.path.abspath(args.bare)
    if args.compare:
        args.compare = os.path.abspath(args.compare)
    args.port = args.port or cached_port(args.build)
    if args.port is None:
        print('startup_bench: no --port and no QN_E2E_PORT in %s' % args.build)
        return 2
    for path in (args.program, args.probe, args.minimal, args.bare):
        if not os.path.exists(path):
            print('startup_bench: missing %s (build quennick_e2e, qn_bench_startup_probe, '
                  'qn_bench_minimal_list and qn_bench_bare_window)' % path)
            return 2
    for tool in ('Xvfb', 'curl', 'grep', 'bash'):
        if shutil.which(tool) is None:
            print('startup_bench: %s is missing' % tool)
            return 2

    work = tempfile.mkdtemp(prefix='qn-startup-bench-')
    xvfb, display = start_display()
    server = TimedListingServer(args.port)
    try:
        print('display %s, listing server on 127.0.0.1:%d' % (display, args.port))
        results = [bench_page(args, display, work, server, int(n))
                   for n in args.threads.split(',')]
        print_table(results, args.rounds)
    except Failure as failure:
        print('startup_bench FAILED: %s' % failure)
        return 1
    finally:
        server.close()
        stop_display(xvfb)
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
