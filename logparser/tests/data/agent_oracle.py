"""Tells people from robots the way the parser's definitions say, without the parser: the agent
database (uap-core's regexes.yaml) read with PyYAML and matched with Python's own regular
expressions, and the robot list root/robot_agents.txt. Used by expected_figures.py.

A rule list is tried in order and the first rule whose pattern occurs in the agent decides;
replacements fill in "$1".."$9", fields without one take their group. An agent is a robot when
the first device rule that matches it names the device "Spider", or when the robot list names
its browser family or holds a text found in it (any letter case). An empty agent is a person.
"""
import re

import yaml

DATABASE = "/usr/share/uap-core/regexes.yaml"


def _rules(entries, replacement_names):
    rules = []
    for entry in entries:
        flags = re.IGNORECASE if entry.get("regex_flag") == "i" else 0
        # Bytes patterns: ASCII classes and letter case, as the parser's byte-mode engine.
        pattern = re.compile(entry["regex"].encode("utf-8"), flags)
        rules.append((pattern, [entry.get(name) for name in replacement_names]))
    return rules


def _field(replacement, match, group):
    if replacement is None:
        text = match.group(group) if match.re.groups >= group and match.group(group) is not None else b""
        return text.decode("latin-1").strip()
    replacement = replacement.encode("utf-8")
    def fill(found):
        number = int(found.group(1))
        value = match.group(number) if match.re.groups >= number else None
        return value if value is not None else b""
    return re.sub(rb"\$([1-9])", fill, replacement).decode("utf-8", "replace").strip()


class agent_oracle:
    def __init__(self, robot_list_path):
        with open(DATABASE, encoding="utf-8") as file:
            database = yaml.safe_load(file)
        self.browsers = _rules(database["user_agent_parsers"], ["family_replacement"])
        self.systems = _rules(database["os_parsers"], ["os_replacement"])
        self.devices = _rules(database["device_parsers"], ["device_replacement"])
        # The robot list in file order: (kind, text, name); texts in lower case.
        self.robots = []
        with open(robot_list_path, encoding="utf-8") as file:
            for line in file:
                line = line.rstrip("\r\n")
                if not line or line.startswith("#"):
                    continue
                fields = line.split("\t")
                if fields[0] == "family":
                    self.robots.append(("family", fields[1], fields[1]))
                else:
                    self.robots.append(("text", fields[1].lower(), fields[2]))
        self.known = {}

    def _first(self, rules, agent):
        for pattern, replacements in rules:
            match = pattern.search(agent)
            if match:
                return _field(replacements[0], match, 1) or "Other"
        return "Other"

    def _listed(self, lower, browser):
        for kind, text, name in self.robots:
            if (kind == "family" and browser == text) or (kind == "text" and text in lower):
                return name
        return None

    def classify(self, agent):
        """(browser, system, robot, robot name) of an agent given as latin-1 text."""
        if agent not in self.known:
            self.known[agent] = self._classify(agent)
        return self.known[agent]

    def _classify(self, agent):
        if agent == "":
            return ("Unknown", "Unknown", False, "")
        raw = agent.encode("latin-1")
        browser = self._first(self.browsers, raw)
        system = self._first(self.systems, raw)
        name = self._listed(agent.lower(), browser)
        if name is not None:
            return (browser, system, True, name)
        if self._first(self.devices, raw) == "Spider":
            return (browser, system, True, browser)
        return (browser, system, False, "")
