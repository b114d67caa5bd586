#!/usr/bin/env python3
"""Works out the report of a combined-format access log on its own, without the parser, from the
definitions in logparser/README.md, so the parser's report data can be checked against it:

    python3 expected_figures.py apache_logs > apache_logs.expected
    python3 expected_figures.py nginx_logs.gz > nginx_logs.expected

A log whose name ends in .gz is read through gzip, as the parser reads it.

Writes one line per figure, row and chart value, fields separated by tabs:

    total   <name>      <value>                     the summary figures
    row     <section>   <cell> <cell> ...           every row of every section, in order
    chart   <chart>     <label> <value> ...         what each chart plots, group by group

Definitions (see the README): a request is a line that fits the combined format; a line cut off
inside its last quoted field (the agent has no closing quote) is a request too, with the agent as
far as it goes, and is also counted as recovered. People and robots are told apart by
agent_oracle.py; browsers and operating systems are the people's. A visitor is one distinct
(client address, date, user agent) of a person; days and hours are as written in the log; failed
requests have status 400 and above. A visit is one person's (client address, agent) requests with
no pause over 30 minutes, counted on the day it began; pages are requests of paths that are not
static files. Referring sites are the hosts of the referrer URLs. Top lists hold the TOP_COUNT
rows with the most hits (Bandwidth: the most bytes), ties in key order (by bytes); Share is of all
requests (Bandwidth: of all bytes; entry pages: of all visits; operating systems and browsers,
which count people only: of the people's requests), with one decimal.

The Countries section needs a country database and is left out.
"""
import collections
import datetime
import gzip
import os
import re
import sys

from agent_oracle import agent_oracle

ROBOT_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "root", "robot_agents.txt")
TOP_COUNT = 20
VISIT_GAP = 30 * 60
LINE = re.compile(
    r'^(\S+) \S+ .*?\[(\d\d)/(\w{3})/(\d{4}):(\d\d):(\d\d):(\d\d) ([+-])(\d\d)(\d\d)\] '
    r'"(.*)" (\d{3}) (\d+|-) "(.*?)" "(.*)$')
MONTHS = {m: i + 1 for i, m in enumerate("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split())}
STATIC_EXTENSIONS = set(
    "css js png jpg jpeg gif ico svg webp bmp tif tiff woff woff2 ttf eot otf map txt xml json pdf zip "
    "gz tgz bz2 xz mp3 mp4 webm ogg wav avi mov flv swf iso deb rpm jar exe dmg csv".split())
PIE_SLICES = 8  # at most this many rows, each at least PIE_LEAST_SHARE % of the pie's whole
PIE_LEAST_SHARE = 4.0
PIE_REST = "Rest"
CALLOUT_CHARS = 14
CHART_DAYS = 31
# Bar charts as the page shows them, in pixels: at least BAR_WIDTH wide, else the value axis, the
# legend (when there is one) and a slot per group; labels are estimated LABEL_EM of the 10-point
# text size wide per character and need LABEL_GAP between them.
BAR_WIDTH = 480
BAR_AXIS = 56
BAR_LEGEND = 100
DAY_SLOT = 26
HOUR_SLOT = 18
MONTH_SLOT = 40
LABEL_EM = 0.68
LABEL_GAP = 4.0
TEXT_PX = 10 * 96 / 72


def request_path(request):
    """The target of "METHOD target PROTOCOL" without its query; a request of another shape is
    its own target."""
    if " " not in request:
        return request
    target = request.split(" ", 1)[1]
    if " " in target:
        target = target.rsplit(" ", 1)[0]
    return target.split("?", 1)[0]


def static_extension(path):
    name = path.rsplit("/", 1)[-1]
    if "." not in name:
        return None
    extension = name.rsplit(".", 1)[1]
    if not extension or len(extension) > 6:
        return None
    extension = "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in extension)
    return extension if extension in STATIC_EXTENSIONS else None


def referring_host(referrer):
    match = re.match(r"^[A-Za-z][A-Za-z0-9+.-]*://([^/?#]*)", referrer)
    if not match:
        return None
    authority = match.group(1).rsplit("@", 1)[-1]
    if authority.startswith("["):
        if "]" not in authority:
            return None
        host = authority[: authority.index("]") + 1]
    else:
        host = authority.split(":", 1)[0]
    host = host[:-1] if host.endswith(".") else host
    if host in ("", "[]"):
        return None
    return host.lower()


def share(part, whole):
    return "%.1f" % (100.0 * part / whole if whole else 0.0)


def top(counts, index=0):
    """counts: key -> [hits, bytes, ...]. The TOP_COUNT keys with the most counts[index], ties in
    key order (by the key's bytes)."""
    ranked = sorted(counts.items(), key=lambda item: (-item[1][index], item[0].encode("latin-1")))
    return ranked[:TOP_COUNT]


def counters():
    return collections.defaultdict(lambda: [0, 0])


def main(log_path):
    oracle = agent_oracle(ROBOT_LIST)
    requests = bytes_sent = failed = malformed = recovered = robot_requests = 0
    visitors = set()
    days = collections.defaultdict(lambda: [0, set(), 0, 0])  # hits, visitors, bytes, robot hits
    hours, statuses, paths, not_found, hosts, referrers = (counters() for _ in range(6))
    sites, systems, browsers = counters(), counters(), counters()
    robots = {}  # name -> [hits, bytes, (instant, written) of the latest]
    visit_requests = collections.defaultdict(list)
    first = last = None
    with (gzip.open if log_path.endswith(".gz") else open)(log_path, "rb") as log:
        for raw in log:
            line = raw.rstrip(b"\n").decode("latin-1")
            if line.endswith("\r"):
                line = line[:-1]
            if not line:
                continue
            match = LINE.match(line)
            if not match:
                malformed += 1
                continue
            host, dd, mon, yyyy, hh, mi, ss, sign, oh, om, request, status, size, referrer, agent = match.groups()
            if agent.endswith('"'):
                agent = agent[:-1]
            else:
                recovered += 1
            date = "%s-%02d-%s" % (yyyy, MONTHS[mon], dd)
            offset = datetime.timedelta(hours=int(oh), minutes=int(om)) * (1 if sign == "+" else -1)
            local = datetime.datetime(int(yyyy), MONTHS[mon], int(dd), int(hh), int(mi), int(ss))
            instant = local - offset
            written = "%sT%s:%s:%s%s%s:%s" % (date, hh, mi, ss, sign, oh, om)
            # Earliest and latest by instant; one instant written with different offsets (or
            # as a leap second) ordered by offset, then leap second.
            order = (instant, offset, ss == "60")
            if first is None or order < first[0]:
                first = (order, written)
            if last is None or order > last[0]:
                last = (order, written)
            size = 0 if size == "-" else int(size)
            status = int(status)
            referrer = "" if referrer == "-" else referrer
            agent = "" if agent == "-" else agent
            path = request_path(request)
            requests += 1
            bytes_sent += size
            failed += status >= 400
            day = days[date]
            day[0] += 1
            day[2] += size
            for table, key in ((hours, int(hh)), (statuses, status), (paths, path), (hosts, host)):
                table[key][0] += 1
                table[key][1] += size
            if referrer:
                referrers[referrer][0] += 1
                referrers[referrer][1] += size
                site = referring_host(referrer)
                if site is not None:
                    sites[site][0] += 1
                    sites[site][1] += size
            if status == 404:
                not_found[path][0] += 1
                not_found[path][1] += size
            browser, system, robot, robot_name = oracle.classify(agent)
            if robot:
                robot_requests += 1
                day[3] += 1
                entry = robots.setdefault(robot_name, [0, 0, None])
                entry[0] += 1
                entry[1] += size
                if entry[2] is None or instant > entry[2][0]:
                    entry[2] = (instant, written)
                continue
            for families, name in ((browsers, browser), (systems, system)):
                families[name][0] += 1
                families[name][1] += size
            visitor = (host, date, agent)
            visitors.add(visitor)
            day[1].add(visitor)
            page = path if static_extension(path) is None else None
            visit_requests[(host, agent)].append((instant, date, page))

    # Visits: each visitor's requests in time order (the log's order on equal times), cut where
    # the pause exceeds the gap; the entry page is the first page, of pages in the same second the
    # one whose path sorts first.
    visits = []
    for requested in visit_requests.values():
        requested.sort(key=lambda item: item[0])
        current = None
        for instant, date, page in requested:
            if current is None or (instant - current["end"]).total_seconds() > VISIT_GAP:
                current = {"date": date, "end": instant, "pages": 0, "entry": None, "entry_time": None}
                visits.append(current)
            current["end"] = instant
            if page is not None:
                current["pages"] += 1
                if current["entry"] is None or (instant == current["entry_time"] and page < current["entry"]):
                    current["entry"] = page
                    current["entry_time"] = instant
    visits_by_day = collections.Counter(visit["date"] for visit in visits)
    entries = counters()
    for visit in visits:
        if visit["entry"] is not None:
            entries[visit["entry"]][0] += 1
    pages = sum(visit["pages"] for visit in visits)
    people_requests = requests - robot_requests

    def total(name, value):
        print("total\t%s\t%s" % (name, value))

    def row(section, *cells):
        print("\t".join(["row", section] + [str(cell) for cell in cells]))

    def chart(name, label, *values):
        print("\t".join(["chart", name, str(label)] + [str(value) for value in values]))

    total("requests", requests)
    total("robot_requests", robot_requests)
    total("visitors", len(visitors))
    total("visits", len(visits))
    total("pages_per_visit", "%.2f" % (pages / len(visits) if visits else 0))
    total("unique_hosts", len(hosts))
    total("bytes", bytes_sent)
    total("failed_requests", failed)
    total("malformed_lines", malformed)
    total("recovered_lines", recovered)
    total("first_request", first[1] if first else "")
    total("last_request", last[1] if last else "")

    # Months: from the first with requests to the last, quiet months as zeros; a month's visitors
    # are its days' visitors (one a day), its visits those that began in it.
    months = collections.defaultdict(lambda: [0, 0, 0, 0])  # requests, visitors, visits, bytes
    for date in days:
        month = months[date[:7]]
        month[0] += days[date][0]
        month[1] += len(days[date][1])
        month[2] += visits_by_day[date]
        month[3] += days[date][2]
    monthly = []
    if months:
        year, month = int(min(months)[:4]), int(min(months)[5:7])
        while "%04d-%02d" % (year, month) <= max(months):
            key = "%04d-%02d" % (year, month)
            monthly.append((key, *months[key]))
            year, month = (year + 1, 1) if month == 12 else (year, month + 1)
    for cells in monthly:
        row("MonthlyHistory", *cells)

    # Every day from the first with requests to the last; a quiet day is a row of zeros.
    if days:
        first_day = datetime.date.fromisoformat(min(days))
        last_day = datetime.date.fromisoformat(max(days))
        for n in range((last_day - first_day).days + 1):
            days[(first_day + datetime.timedelta(days=n)).isoformat()]  # made, as zeros, when missing
    daily = [(date, days[date][0], len(days[date][1]), visits_by_day[date], days[date][2]) for date in sorted(days)]
    for cells in daily:
        row("DailyActivity", *cells)
    audience = [(date, days[date][0] - days[date][3], days[date][3]) for date in sorted(days)]
    for cells in audience:
        row("PeopleAndRobots", *cells)
    for hour in range(24):
        row("HourlyActivity", hour, hours[hour][0], hours[hour][1])

    def top_rows(section, counts, by_bytes=False, whole=None):
        shown = top(counts, 1 if by_bytes else 0)
        for key, (hits, size) in shown:
            row(section, key, hits, size, share(size, bytes_sent) if by_bytes else share(hits, whole or requests))
        return shown

    pages_only = {path: counts for path, counts in paths.items() if static_extension(path) is None}
    extensions = counters()
    for path, (hits, size) in paths.items():
        extension = static_extension(path)
        if extension is not None:
            extensions[extension][0] += hits
            extensions[extension][1] += size

    top_rows("RequestedPages", pages_only)
    top_rows("StaticFiles", extensions)
    top_rows("NotFound", not_found)
    top_rows("VisitorHosts", hosts)
    system_rows = top_rows("OperatingSystems", systems, whole=people_requests)
    browser_rows = top_rows("Browsers", browsers, whole=people_requests)
    for page, (count, _) in top(entries):
        row("EntryPages", page, count, share(count, len(visits)))
    top_rows("Referrers", referrers)
    top_rows("ReferringSites", sites)
    for name, (hits, size, latest) in top(robots):
        row("Robots", name, hits, size, share(hits, requests), latest[1])
    status_rows = [(code, statuses[code][0]) for code in sorted(statuses)]
    for code, hits in status_rows:
        row("StatusCodes", code, hits, share(hits, requests))
    top_rows("Bandwidth", paths, by_bytes=True)

    # Charts, in the order of their sections. Daily: the last month of days, hits and visitors,
    # with a legend. People and robots: the same days, both counts. Hourly: hits, no legend. Day
    # labels are the day's number, the first day shown and each first of a month with the
    # month's name; labels that would touch are left out (see thinned). Pies: see pie.
    shown_days = sorted(days)[-CHART_DAYS:]

    def day_labels():
        month_names = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
        labels = []
        for index, date in enumerate(shown_days):
            day = str(int(date[8:10]))
            labels.append(day + " " + month_names[int(date[5:7]) - 1] if index == 0 or date.endswith("-01") else day)
        return labels, [index == 0 or date.endswith("-01") for index, date in enumerate(shown_days)]

    def thinned(labels, firsts, slot, legend):
        count = len(labels)
        plot = max(BAR_WIDTH, BAR_AXIS + (BAR_LEGEND if legend else 0) + slot * count) - BAR_AXIS
        plot -= BAR_LEGEND if legend else 0
        spacing = plot / count

        def width(label):
            return len(label.encode()) * LABEL_EM * TEXT_PX

        kept = []

        def room(i):
            return all(abs(i - j) * spacing >= (width(labels[i]) + width(labels[j])) / 2 + LABEL_GAP for j in kept)

        widest = max([width(label) for label, first in zip(labels, firsts) if not first] or [0])
        every = max(1, -int(-(widest + LABEL_GAP) // spacing))
        for i in range(count):
            if firsts[i] and room(i):
                kept.append(i)
        for i in range(count):
            if not firsts[i] and i % every == 0 and room(i):
                kept.append(i)
        return [label if i in kept else "" for i, label in enumerate(labels)]

    labels = thinned([cells[0] for cells in monthly], [False] * len(monthly), MONTH_SLOT, True)
    for label, cells in zip(labels, monthly):
        chart("monthly", label, cells[1], cells[2])
    labels, firsts = day_labels()
    labels = thinned(labels, firsts, DAY_SLOT, True)
    by_date = {cells[0]: cells for cells in daily}
    for label, date in zip(labels, shown_days):
        chart("daily", label, by_date[date][1], by_date[date][2])
    by_date = {cells[0]: cells for cells in audience}
    for label, date in zip(labels, shown_days):
        chart("audience", label, by_date[date][1], by_date[date][2])
    labels = thinned([str(hour) for hour in range(24)], [False] * 24, HOUR_SLOT, False)
    for hour in range(24):
        chart("hourly", labels[hour], hours[hour][0])

    def pie(name, rows, whole):
        """Rows of at least PIE_LEAST_SHARE % of the whole are slices of their own (at most
        PIE_SLICES), "Other" its own slice with its count, the rest of the whole one slice
        PIE_REST; then largest, smallest, second largest, ... Names cut for the callout."""
        slices = []
        shown = 0
        other = 0
        for label, hits in sorted(rows, key=lambda item: -item[1]):  # stable: ties keep the table's order
            if label == "Other":
                other = hits
            elif len(slices) < PIE_SLICES and hits > 0 and hits * 100.0 >= PIE_LEAST_SHARE * whole:
                slices.append((label, hits))
                shown += hits
        if other:
            slices.append(("Other", other))
            shown += other
        if whole > shown:
            slices.append((PIE_REST, whole - shown))
        slices.sort(key=lambda item: -item[1])
        turns = []
        while slices:
            turns.append(slices.pop(0))
            if slices:
                turns.append(slices.pop())
        for label, hits in turns:
            label = str(label)
            if len(label) > CALLOUT_CHARS:
                label = label[: CALLOUT_CHARS - 1] + "\u2026"
            chart(name, label, hits)

    pie("systems", [(key, counts[0]) for key, counts in system_rows], people_requests)
    pie("browsers", [(key, counts[0]) for key, counts in browser_rows], people_requests)
    pie("status", status_rows, requests)


if __name__ == "__main__":
    main(sys.argv[1])
