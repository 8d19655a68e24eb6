#!/usr/bin/env python3
"""The project's include graph: fails when headers include each other in a
cycle, when a test suite (or a header a suite reaches) includes a header of
the harness's inside (its src/ folder, where internal headers sit beside
their sources), or when a file of the harness's inside includes one of a room
(a folder of src/, with its subfolders) that does not stand below its own in
ROOM_RANKS. Prints the graph's size and its longest chain of includes."""
import os
import re
import subprocess
import sys

ROOTS = ["crates/service/tests/harness/src", "crates/service/src",
         "crates/service/tests/persistence", "bench"]
# The public headers, included as "service/NAME/..." through the links the
# build makes (cmake/ServiceTargets.cmake), and where each stands.
PUBLIC = {"service/db/": "crates/service/src/db/", "service/fatal/": "crates/service/src/fatal/",
          "service/harness/": "crates/service/tests/harness/include/harness/"}
# The harness's own tests and benchmark may use its inside; every other file
# that registers tests is a suite.
HARNESS_OWN = ("crates/service/tests/harness/", "crates/service/tests/harness_tests/harness_unit_tests.cpp",
               "crates/service/tests/cli_tests/cli_unit_tests.cpp",
               "crates/service/tests/cli_tests/output_files_tests.cpp",
               "crates/service/tests/cli_tests/reporter_tests.cpp",
               "crates/service/tests/fatal/backtrace_tests.cpp",
               "crates/service/tests/harness_tests/capture_tests.cpp",
               "crates/service/tests/harness_tests/isolation_tests.cpp",
               "crates/service/tests/harness_tests/registry_tests.cpp",
               "crates/service/tests/harness_tests/alone_tests.cpp",
               "crates/service/tests/harness_tests/scheduler_events_tests.cpp",
               "crates/service/tests/harness_tests/test_failures_tests.cpp", "crates/service/tests/fuzz/", "bench/")
# The rooms of the harness's inside, from the bottom up: a file may include
# files of its own room and of rooms of a lower rank, never of a higher rank
# nor of another room of the same rank.
HARNESS_SRC = "crates/service/tests/harness/src/"
ROOM_RANKS = {
    "text": 0,
    "model": 1,
    "platform": 2,
    "outcome": 3,
    "checks": 4, "reporters": 4,
    "command_line": 5,
    "running": 6,
    "in_process": 7, "child_process": 7,
    "entry": 8,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

files = subprocess.run(["git", "ls-files", "*.cpp", "*.hpp"], capture_output=True, text=True,
                       check=True).stdout.split()
edges = {}
for path in files:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    targets = []
    for name in INCLUDE.findall(text):
        for prefix, folder in PUBLIC.items():
            if name.startswith(prefix):
                name = folder + name[len(prefix):]
        for base in [os.path.dirname(path), "."] + ROOTS:
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.exists(candidate):
                targets.append(candidate)
                break
    edges[path] = targets

problems = []
state, stack, longest = {}, [], {}

def visit(node):
    """Depth-first; returns the length of the longest include chain below node."""
    if state.get(node) == "open":
        problems.append("include cycle: " + " -> ".join(stack[stack.index(node):] + [node]))
        return 0
    if state.get(node) == "done":
        return longest[node]
    state[node] = "open"
    stack.append(node)
    depth = 1 + max((visit(t) for t in edges.get(node, [])), default=0)
    stack.pop()
    state[node] = "done"
    longest[node] = depth
    return depth

for node in edges:
    visit(node)

def reached(start):
    seen, todo = set(), [start]
    while todo:
        for target in edges.get(todo.pop(), []):
            if target not in seen:
                seen.add(target)
                todo.append(target)
    return seen

def room_of(path):
    """The room of a file of the harness's inside, or None for any other file."""
    if not path.startswith(HARNESS_SRC):
        return None
    rest = path[len(HARNESS_SRC):]
    return rest.split("/", 1)[0] if "/" in rest else ""

for path in files:
    room = room_of(path)
    if room is None:
        continue
    if room not in ROOM_RANKS:
        problems.append(f"{path} stands in no room of the rank table (ROOM_RANKS)")
        continue
    for target in edges[path]:
        other = room_of(target)
        if other is None or other == room:
            continue
        if ROOM_RANKS.get(other, len(ROOM_RANKS)) >= ROOM_RANKS[room]:
            way = "sideways" if ROOM_RANKS.get(other) == ROOM_RANKS[room] else "up"
            problems.append(f"{path} includes {target}: {way} from {room} to {other}; "
                            "a room includes only rooms below it")

for path in files:
    with open(path, encoding="utf-8") as f:
        is_suite = "TEST_REGISTRY" in f.read() and path.endswith(".cpp")
    if not is_suite or path.startswith(HARNESS_OWN):
        continue
    for target in sorted(reached(path)):
        if target.startswith("crates/service/tests/harness/src/"):
            problems.append(f"{path} reaches {target}: suites include only include/harness/")

print(f"include graph: {len(files)} files, {sum(map(len, edges.values()))} includes, "
      f"longest chain {max(longest.values(), default=0)} files, "
      f"{len(problems)} problem(s)")
for problem in problems:
    print("  " + problem)
sys.exit(1 if problems else 0)
