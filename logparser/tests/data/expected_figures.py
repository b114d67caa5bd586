#!/usr/bin/env python3
"""Works out the figures of a combined-format access log on its own, without the parser, so the
parser's report data can be checked against them. Writes one "name value" line per figure:

    python3 expected_figures.py apache_logs > apache_logs.expected

A visitor is one distinct (client address, date, user agent) of a person; days and hours are as
written in the log; failed requests are those with status 400 and above. People and robots are
told apart by agent_oracle.py. A visit is one person's (client address, agent) requests with no
pause over 30 minutes, counted on the day it began; pages are requests of paths that are not
static files. Referring sites are the hosts of the referrer URLs.
"""
import collections
import datetime
import os
import re
import sys

from agent_oracle import agent_oracle

ROBOT_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "root", "robot_agents.txt")
VISIT_GAP = 30 * 60
TOP = 20
STATIC = set("css js png jpg jpeg gif ico svg webp bmp tif tiff woff woff2 ttf eot otf map txt xml json pdf zip gz "
             "tgz bz2 xz mp3 mp4 webm ogg wav avi mov flv swf iso deb rpm jar exe dmg csv".split())


def is_page(request):
    parts = request.split(" ")
    path = parts[1] if len(parts) > 1 else parts[0]
    path = path.split("?", 1)[0]
    name = path.rsplit("/", 1)[-1]
    if "." not in name:
        return path, True
    extension = name.rsplit(".", 1)[1]
    if extension == "" or len(extension) > 6:
        return path, True
    return path, extension.lower() not in STATIC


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


def top(counts, key=lambda item: item[1]):
    """The TOP entries with the most hits, ties in key order (byte order of the texts)."""
    return sorted(counts.items(), key=lambda item: (-key(item), item[0].encode("latin-1")))[:TOP]

LINE = re.compile(
    r'^(\S+) \S+ .*?\[(\d\d)/(\w{3})/(\d{4}):(\d\d):(\d\d):(\d\d) ([+-])(\d\d)(\d\d)\] '
    r'"(.*)" (\d{3}) (\d+|-) "(.*?)" "(.*?)"$')
MONTHS = {m: i + 1 for i, m in enumerate("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split())}


def main(path):
    requests = bytes_sent = failed = malformed = 0
    visitors = set()
    hosts = set()
    days = collections.defaultdict(lambda: [0, set(), 0])
    hours = collections.Counter()
    statuses = collections.Counter()
    first = last = None
    oracle = agent_oracle(ROBOT_LIST)
    robot_requests = 0
    people_requests = 0
    robot_days = collections.Counter()
    robots = {}
    visit_requests = collections.defaultdict(list)
    sites = collections.defaultdict(lambda: [0, 0])
    browsers = collections.Counter()
    systems = collections.Counter()
    with open(path, "rb") as log:
        for raw in log:
            line = raw.rstrip(b"\n").decode("latin-1")
            match = LINE.match(line)
            if not match:
                malformed += 1
                continue
            host, dd, mon, yyyy, hh, mi, ss, sign, oh, om, request, status, size, referrer, agent = match.groups()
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
            requests += 1
            bytes_sent += size
            failed += int(status) >= 400
            hosts.add(host)
            agent = "" if agent == "-" else agent
            browser, system, robot, robot_name = oracle.classify(agent)
            day = days[date]
            day[0] += 1
            day[2] += size
            hours[int(hh)] += 1
            statuses[int(status)] += 1
            if referrer not in ("", "-"):
                site = referring_host(referrer)
                if site is not None:
                    sites[site][0] += 1
                    sites[site][1] += size
            if robot:
                robot_requests += 1
                robot_days[date] += 1
                entry = robots.setdefault(robot_name, [0, 0, None])
                entry[0] += 1
                entry[1] += size
                if entry[2] is None or instant > entry[2][0]:
                    entry[2] = (instant, written)
                continue
            people_requests += 1
            browsers[browser] += 1
            systems[system] += 1
            visitor = (host, date, agent)
            visitors.add(visitor)
            day[1].add(visitor)
            page, page_kind = is_page(request)
            visit_requests[(host, agent)].append((instant, date, page if page_kind else None))
    # Visits: each visitor's requests in time order (the log's order on equal times), cut where
    # the pause exceeds the gap; the entry page is the first page, of pages in the same second the
    # one whose path sorts first.
    visits = []
    for visitor, requested in visit_requests.items():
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
    entries = collections.Counter(visit["entry"] for visit in visits if visit["entry"] is not None)
    pages = sum(visit["pages"] for visit in visits)

    print("requests", requests)
    print("robot_requests", robot_requests)
    print("visits", len(visits))
    print("pages_per_visit", "%.2f" % (pages / len(visits) if visits else 0))
    print("visitors", len(visitors))
    print("unique_hosts", len(hosts))
    print("bytes", bytes_sent)
    print("failed_requests", failed)
    print("malformed_lines", malformed)
    print("first_request", first[1] if first else "")
    print("last_request", last[1] if last else "")
    for date in sorted(days):
        hits, day_visitors, day_bytes = days[date]
        print("day", date, hits, len(day_visitors), visits_by_day[date], day_bytes)
    for date in sorted(days):
        print("audience", date, days[date][0] - robot_days[date], robot_days[date])
    for hour in range(24):
        print("hour", hour, hours[hour])
    for code in sorted(statuses):
        print("status", code, statuses[code])
    # Names may hold blanks: each row is tab-separated after its kind.
    for name, (hits, size, last) in top(robots, key=lambda item: item[1][0]):
        print("robot\t%s\t%d\t%d\t%s" % (name, hits, size, last[1]))
    for page, count in top(entries):
        print("entry\t%s\t%d" % (page, count))
    for site, (hits, size) in top(sites, key=lambda item: item[1][0]):
        print("site\t%s\t%d\t%d" % (site, hits, size))
    for name, hits in top(browsers):
        print("browser\t%s\t%d" % (name, hits))
    for name, hits in top(systems):
        print("system\t%s\t%d" % (name, hits))


if __name__ == "__main__":
    main(sys.argv[1])
