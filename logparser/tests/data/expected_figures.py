#!/usr/bin/env python3
"""Works out the report of a combined-format access log on its own, without the parser, from the
definitions in logparser/README.md, so the parser's report data can be checked against it:

    python3 expected_figures.py apache_logs ../../../root/user_agents.txt > apache_logs.expected

Writes one line per figure, row and chart value, fields separated by tabs:

    total   <name>      <value>                     the summary figures
    row     <section>   <cell> <cell> ...           every row of every section, in order
    chart   <chart>     <label> <value> ...         what each chart plots, group by group

Definitions (see the README): a request is a line that fits the combined format; a line cut off
inside its last quoted field (the agent has no closing quote) is a request too, with the agent as
far as it goes, and is also counted as recovered. A visitor is one distinct (client address,
date, user agent); days and hours are as written in the log; failed requests have status 400 and
above. Top lists hold the TOP_COUNT rows with the most hits (Bandwidth: the most bytes), ties in
key order (by UTF-8 bytes); Share is of all requests (Bandwidth: of all bytes), with one decimal.
"""
import collections
import datetime
import re
import sys

TOP_COUNT = 20
LINE = re.compile(
    r'^(\S+) \S+ .*?\[(\d\d)/(\w{3})/(\d{4}):(\d\d):(\d\d):(\d\d) ([+-])(\d\d)(\d\d)\] '
    r'"(.*)" (\d{3}) (\d+|-) "(.*?)" "(.*)$')
MONTHS = {m: i + 1 for i, m in enumerate("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split())}
STATIC_EXTENSIONS = set(
    "css js png jpg jpeg gif ico svg webp bmp tif tiff woff woff2 ttf eot otf map txt xml json pdf zip "
    "gz tgz bz2 xz mp3 mp4 webm ogg wav avi mov flv swf iso deb rpm jar exe dmg csv".split())
PIE_SLICES = 8  # at most this many rows, each at least PIE_LEAST_SHARE % of all requests
PIE_LEAST_SHARE = 2.0
CHART_DAYS = 31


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


def load_agent_rules(path):
    rules = {"os": [], "browser": []}
    with open(path, encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            kind, text, name = line.split("\t")
            rules[kind].append((text, name))
    return rules


def family(rules, agent):
    if not agent:
        return "Unknown"
    for text, name in rules:
        if text in agent:
            return name
    return "Other"


def share(part, whole):
    return "%.1f" % (100.0 * part / whole if whole else 0.0)


def key_order(key):
    return key.encode("latin-1")


def top(counts, by_bytes=False):
    """counts: key -> [hits, bytes]. The TOP_COUNT keys with the most hits (or bytes), ties in key
    order."""
    index = 1 if by_bytes else 0
    ranked = sorted(counts.items(), key=lambda item: (-item[1][index], key_order(item[0])))
    return ranked[:TOP_COUNT]


def main(log_path, agents_path):
    agent_rules = load_agent_rules(agents_path)
    requests = bytes_sent = failed = malformed = recovered = 0
    visitors = set()
    days = collections.defaultdict(lambda: [0, set(), 0])
    hours = collections.defaultdict(lambda: [0, 0])
    statuses = collections.defaultdict(lambda: [0, 0])
    paths = collections.defaultdict(lambda: [0, 0])
    not_found = collections.defaultdict(lambda: [0, 0])
    hosts = collections.defaultdict(lambda: [0, 0])
    referrers = collections.defaultdict(lambda: [0, 0])
    agents = collections.defaultdict(lambda: [0, 0])
    first = last = None
    with open(log_path, "rb") as log:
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
            if first is None or instant < first[0]:
                first = (instant, written)
            if last is None or instant > last[0]:
                last = (instant, written)
            size = 0 if size == "-" else int(size)
            status = int(status)
            referrer = "" if referrer == "-" else referrer
            agent = "" if agent == "-" else agent
            path = request_path(request)
            requests += 1
            bytes_sent += size
            failed += status >= 400
            visitor = (host, date, agent)
            visitors.add(visitor)
            day = days[date]
            day[0] += 1
            day[1].add(visitor)
            day[2] += size
            for table, key in ((hours, int(hh)), (statuses, status), (paths, path), (hosts, host), (agents, agent)):
                table[key][0] += 1
                table[key][1] += size
            if referrer:
                referrers[referrer][0] += 1
                referrers[referrer][1] += size
            if status == 404:
                not_found[path][0] += 1
                not_found[path][1] += size

    def total(name, value):
        print("total\t%s\t%s" % (name, value))

    def row(section, *cells):
        print("\t".join(["row", section] + [str(cell) for cell in cells]))

    def chart(name, label, *values):
        print("\t".join(["chart", name, str(label)] + [str(value) for value in values]))

    total("requests", requests)
    total("visitors", len(visitors))
    total("unique_hosts", len(hosts))
    total("bytes", bytes_sent)
    total("failed_requests", failed)
    total("malformed_lines", malformed)
    total("recovered_lines", recovered)
    total("first_request", first[1] if first else "")
    total("last_request", last[1] if last else "")

    daily = [(date, days[date][0], len(days[date][1]), days[date][2]) for date in sorted(days)]
    for cells in daily:
        row("DailyActivity", *cells)
    for hour in range(24):
        row("HourlyActivity", hour, hours[hour][0], hours[hour][1])

    def top_rows(section, counts, by_bytes=False):
        shown = top(counts, by_bytes)
        for key, (hits, size) in shown:
            row(section, key, hits, size, share(size, bytes_sent) if by_bytes else share(hits, requests))
        return shown

    pages = {path: counts for path, counts in paths.items() if static_extension(path) is None}
    extensions = collections.defaultdict(lambda: [0, 0])
    for path, (hits, size) in paths.items():
        extension = static_extension(path)
        if extension is not None:
            extensions[extension][0] += hits
            extensions[extension][1] += size
    systems = collections.defaultdict(lambda: [0, 0])
    browsers = collections.defaultdict(lambda: [0, 0])
    for agent, (hits, size) in agents.items():
        for families, kind in ((systems, "os"), (browsers, "browser")):
            name = family(agent_rules[kind], agent)
            families[name][0] += hits
            families[name][1] += size

    top_rows("RequestedPages", pages)
    top_rows("StaticFiles", extensions)
    top_rows("NotFound", not_found)
    top_rows("VisitorHosts", hosts)
    system_rows = top_rows("OperatingSystems", systems)
    browser_rows = top_rows("Browsers", browsers)
    top_rows("Referrers", referrers)
    status_rows = [(code, statuses[code][0]) for code in sorted(statuses)]
    for code, hits in status_rows:
        row("StatusCodes", code, hits, share(hits, requests))
    top_rows("Bandwidth", paths, by_bytes=True)

    # Charts, in the order of their sections. Daily: the last month of days, labelled as short as
    # their number allows; hits and visitors. Hourly: hits. Pies: hits of the largest rows, the
    # rest of all requests as "Other".
    shown_days = daily[-CHART_DAYS:]
    cut = 8 if len(shown_days) > 16 else 5 if len(shown_days) > 7 else 0
    for date, hits, day_visitors, _ in shown_days:
        chart("daily", date[cut:], hits, day_visitors)
    for hour in range(24):
        chart("hourly", hour, hours[hour][0])

    def pie(name, rows):
        slices = sorted(rows, key=lambda item: -item[1])  # stable: ties keep the table's order
        shown = 0
        count = 0
        for label, hits in slices:
            if count == PIE_SLICES or hits * 100.0 < PIE_LEAST_SHARE * requests:
                break
            if label == "Other":
                continue
            chart(name, label, hits)
            shown += hits
            count += 1
        if requests > shown:
            chart(name, "Other", requests - shown)

    pie("systems", [(key, counts[0]) for key, counts in system_rows])
    pie("browsers", [(key, counts[0]) for key, counts in browser_rows])
    pie("status", status_rows)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
