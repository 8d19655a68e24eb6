#!/usr/bin/env python3
"""The project's include graph: fails when headers include each other in a
cycle, or when a test suite (or a header a suite reaches) includes a header of
the harness's inside (its src/ folder, where
internal headers sit beside their sources). Prints the graph's size and its
longest chain of includes."""
import os
import re
import subprocess
import sys

ROOTS = ["crates/service/src", "crates/service/tests/harness/include",
         "crates/service/tests/harness/src",
         "crates/service/tests/persistence", "bench"]
# The harness's own tests and benchmark may use its inside; every other file
# that registers tests is a suite.
HARNESS_OWN = ("crates/service/tests/harness/", "crates/service/tests/harness_tests/harness_unit_tests.cpp",
               "crates/service/tests/cli_tests/cli_unit_tests.cpp",
               "crates/service/tests/cli_tests/output_files_tests.cpp",
               "crates/service/tests/harness_tests/isolation_tests.cpp",
               "crates/service/tests/harness_tests/registry_tests.cpp", "crates/service/tests/fuzz/", "bench/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

files = subprocess.run(["git", "ls-files", "*.cpp", "*.hpp"], capture_output=True, text=True,
                       check=True).stdout.split()
edges = {}
for path in files:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    targets = []
    for name in INCLUDE.findall(text):
        for base in [os.path.dirname(path)] + ROOTS:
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
