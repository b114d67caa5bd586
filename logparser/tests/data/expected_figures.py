#!/usr/bin/env python3
"""Works out the figures of a combined-format access log on its own, without the parser, so the
parser's report data can be checked against them. Writes one "name value" line per figure:

    python3 expected_figures.py apache_logs > apache_logs.expected

A visitor is one distinct (client address, date, user agent); days and hours are as written in
the log; failed requests are those with status 400 and above.
"""
import collections
import datetime
import re
import sys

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
    with open(path, "rb") as log:
        for raw in log:
            line = raw.rstrip(b"\n").decode("latin-1")
            match = LINE.match(line)
            if not match:
                malformed += 1
                continue
            host, dd, mon, yyyy, hh, mi, ss, sign, oh, om, _, status, size, _, agent = match.groups()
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
            visitor = (host, date, "" if agent == "-" else agent)
            visitors.add(visitor)
            day = days[date]
            day[0] += 1
            day[1].add(visitor)
            day[2] += size
            hours[int(hh)] += 1
            statuses[int(status)] += 1
    print("requests", requests)
    print("visitors", len(visitors))
    print("unique_hosts", len(hosts))
    print("bytes", bytes_sent)
    print("failed_requests", failed)
    print("malformed_lines", malformed)
    print("first_request", first[1] if first else "")
    print("last_request", last[1] if last else "")
    for date in sorted(days):
        hits, day_visitors, day_bytes = days[date]
        print("day", date, hits, len(day_visitors), day_bytes)
    for hour in range(24):
        print("hour", hour, hours[hour])
    for code in sorted(statuses):
        print("status", code, statuses[code])


if __name__ == "__main__":
    main(sys.argv[1])
