#!/usr/bin/env python3
"""Compares what a model prints with the literals that a C++ test holds, so that neither can
change without the other. Run by CTest (kivo_model_test in tests/CMakeLists.txt).

    compare_with_model.py table SOURCE ARRAY... -- MODEL [ARGUMENTS]
    compare_with_model.py quoted SOURCE... -- MODEL [ARGUMENTS]

table: the model prints tables of rows in C++ initializer syntax, each table after a line that
starts with "//" in the first column (the first table may have none); the i-th table must equal
the array named by the i-th ARRAY in SOURCE, row for row and value for value.

quoted: the model prints lines "LABEL = VALUE...". A test line quotes them with a comment
"[model: LABEL]" (several labels separated by ";"), at its end or on a comment line of its own
just above it: the line's code must hold the VALUEs of each label, in that order. Every label
the model prints must be quoted somewhere in SOURCEs.

Values compare as the compiler reads them: an f suffix rounds to single precision, INT_MIN and
the like are their values, true and false are 1 and 0. A floating-point literal must also be
spelled with the model's digits (trailing zeros aside), or in a table with fewer (0.3f for
0.30000001192092896f): a literal whose digits differ from the model's, though it rounds to the
same number, is a difference too.
"""

import math
import re
import struct
import subprocess
import sys

NAMED = {
    "true": 1,
    "false": 0,
    "INT_MIN": -(2**31),
    "INT_MAX": 2**31 - 1,
    "INT64_MIN": -(2**63),
    "INT64_MAX": 2**63 - 1,
    "UINT32_MAX": 2**32 - 1,
}

TOKEN = re.compile(
    r"""(?P<string>R"\((?:.|\n)*?\)"|"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*')
      | (?P<comment>//[^\n]*|/\*(?:.|\n)*?\*/)
      | (?P<hex>0[xX][0-9a-fA-F]+[uUlL]*)
      | (?P<number>(?:\d+\.\d*|\.\d+|\d+)(?:[eE][+-]?\d+)?[fFuUlL]*)
      | (?P<name>[A-Za-z_]\w*)
      | (?P<punct>\S)""",
    re.VERBOSE,
)


class Literal:
    """A number as the compiler reads it, and the digits it was written with."""

    def __init__(self, text, negative):
        self.text = ("-" if negative else "") + text
        body = text.rstrip("uUlL")
        self.digits = None
        if text[:2] in ("0x", "0X"):
            self.value = int(body, 16)
        elif text in NAMED:
            self.value = NAMED[text]
        elif re.fullmatch(r"\d+", body):
            self.value = int(body)
        else:
            single = body[-1] in "fF"
            body = body.rstrip("fF")
            value = float(body)
            self.value = struct.unpack("<f", struct.pack("<f", value))[0] if single else value
            mantissa = re.split(r"[eE]", body)[0].replace(".", "")
            self.digits = mantissa.lstrip("0").rstrip("0") or "0"
        if negative:
            self.value = -self.value

    def matches(self, model, briefer=True):
        """Whether this literal of a test says what the model's literal says: the same number,
        with the same digits or, where briefer, with fewer."""
        if isinstance(self.value, float) or isinstance(model.value, float):
            same = struct.pack("<d", float(self.value)) == struct.pack("<d", float(model.value))
            if math.isnan(self.value) and math.isnan(model.value):
                same = True
        else:
            same = self.value == model.value
        if not same:
            return False
        if self.digits is None or model.digits is None or self.digits == model.digits:
            return True
        return briefer and len(self.digits) < len(model.digits)


def tokens(text):
    """The tokens of C++ text without comments; numbers become Literals, with their sign."""
    out = []
    for match in TOKEN.finditer(text):
        kind, value = match.lastgroup, match.group()
        if kind == "comment":
            continue
        if kind in ("hex", "number") or (kind == "name" and value in NAMED):
            before = out[-2] if len(out) > 1 else "("
            negative = bool(out) and out[-1] == "-" and before in ("{", "(", ",", "=")
            if negative:
                out.pop()
            out.append(Literal(value, negative))
        else:
            out.append(value)
    return out


def rows(items):
    """The top-level elements of an initializer's tokens (without its outer braces), each
    flattened: its tokens without braces and commas."""
    result, current, depth = [], [], 0
    for item in items:
        if item == "{":
            depth += 1
        elif item == "}":
            depth -= 1
        elif item == "," and depth == 0:
            if current:
                result.append(current)
            current = []
        elif item != ",":
            current.append(item)
    if current:
        result.append(current)
    return result


def array_rows(source_text, name):
    """The rows of the initializer of the array name[] in a C++ source."""
    items = tokens(source_text)
    for i in range(len(items) - 4):
        if items[i] == name and items[i + 1] == "[":
            j = items.index("]", i) + 1
            if items[j] == "=" and items[j + 1] == "{":
                depth = 0
                for k in range(j + 1, len(items)):
                    if items[k] == "{":
                        depth += 1
                    elif items[k] == "}":
                        depth -= 1
                        if depth == 0:
                            return rows(items[j + 2 : k])
    raise SystemExit(f"no array {name}[] = {{...}} in the source")


def same_row(test_row, model_row):
    if len(test_row) != len(model_row):
        return False
    for t, m in zip(test_row, model_row):
        if isinstance(t, Literal) != isinstance(m, Literal):
            return False
        if isinstance(t, Literal) and not t.matches(m):
            return False
        if not isinstance(t, Literal) and t != m:
            return False
    return True


def show(row):
    return "{" + ", ".join(item.text if isinstance(item, Literal) else item for item in row) + "}"


def run_model(command):
    done = subprocess.run([sys.executable] + command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        raise SystemExit(f"the model {' '.join(command)} failed ({done.returncode})")
    return done.stdout


def compare_tables(source, arrays, output):
    groups, current = [], []
    for line in output.splitlines():
        if line.startswith("//"):
            if current or groups:
                groups.append(current)
            current = []
        else:
            current.append(line)
    groups.append(current)
    groups = [g for g in groups if any(line.strip() for line in g)]
    if len(groups) != len(arrays):
        print(f"the model prints {len(groups)} tables; {len(arrays)} arrays were named")
        return 1
    text = open(source, encoding="utf-8").read()
    failures = 0
    for name, group in zip(arrays, groups):
        model = rows(tokens("\n".join(group)))
        test = array_rows(text, name)
        for index in range(max(len(model), len(test))):
            t = test[index] if index < len(test) else None
            m = model[index] if index < len(model) else None
            if t is None or m is None or not same_row(t, m):
                failures += 1
                print(f"{name}[{index}]:\n  test  {show(t) if t else '(no row)'}\n"
                      f"  model {show(m) if m else '(no row)'}")
        print(f"{name}: {len(test)} rows in the test, {len(model)} from the model")
    return 1 if failures else 0


def compare_quoted(sources, output):
    values = {}
    for line in output.splitlines():
        if not line.strip():
            continue
        label, sep, rest = line.rpartition(" = ")
        if not sep:
            raise SystemExit(f"the model printed a line without ' = ': {line!r}")
        values[label.strip()] = [t for t in tokens(rest) if isinstance(t, Literal)]
    quoted = set()
    failures = 0
    for source in sources:
        lines = open(source, encoding="utf-8").read().splitlines() + [""]
        for number, line in enumerate(lines[:-1], 1):
            tag = re.search(r"//.*\[model: ([^\]]+)\]", line)
            if not tag:
                continue
            if not line[: tag.start()].strip():
                number, line = number + 1, lines[number]  # a comment line tags the next line
            code = [t for t in tokens(line) if isinstance(t, Literal)]
            for label in (part.strip() for part in tag.group(1).split(";")):
                quoted.add(label)
                want = values.get(label)
                if want is None:
                    failures += 1
                    print(f"{source}:{number}: the model prints no value '{label}'")
                    continue
                found = any(
                    all(c.matches(w, False) for c, w in zip(code[i : i + len(want)], want))
                    for i in range(len(code) - len(want) + 1))
                if not found:
                    failures += 1
                    print(f"{source}:{number}: '{label}' is "
                          f"{' '.join(w.text for w in want)} in the model, not in\n  "
                          f"{line.strip()}")
    for label in values:
        if label not in quoted:
            failures += 1
            print(f"the model's '{label}' is quoted by no test line ([model: {label}])")
    print(f"{len(values)} values of the model, {len(quoted)} labels quoted")
    return 1 if failures else 0


def main(argv):
    if "--" not in argv or len(argv) < 4 or argv[0] not in ("table", "quoted"):
        raise SystemExit(__doc__)
    split = argv.index("--")
    mode, arguments, model = argv[0], argv[1:split], argv[split + 1 :]
    output = run_model(model)
    if mode == "table":
        return compare_tables(arguments[0], arguments[1:], output)
    return compare_quoted(arguments, output)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
