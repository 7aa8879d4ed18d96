#!/usr/bin/env python3
"""Writes the string-table data files from the text tables of a markdown document.

    extract_tables.py DOCUMENT.md OUT_DIR

Each table named in TABLES below is looked for in the section whose heading carries its part number; the
n-th text table of that section (a table headed "Id" with language columns or an "English text" column)
becomes OUT_DIR/<name>.tsv. Re-running it reproduces the files byte for byte.

A data file is UTF-8, tab-separated: a header line "id item en ja zh_Hans zh_Hant ko pt es de fr ru",
then one line per id in the document's order. A present cell is a JSON string (the text exactly as quoted,
its escapes resolved); an absent cell ("shows English", or not given) is a single "-". The item is the
receiving object's name, or "-".
"""
import json
import re
import sys

LANGS = ["en", "ja", "zh_Hans", "zh_Hant", "ko", "pt", "es", "de", "fr", "ru"]

# (section number, index of the text table in that section, data file name). Two sections may feed one
# file: their rows are joined in this order.
TABLES = [
    ("17.102", 0, "engine"),
    ("17.106", 0, "brush_list"),
    ("17.105", 0, "brush_edit"),
    ("17.114", 0, "filter"),
    ("17.117", 0, "main"),
    ("17.115", 0, "layer"),
    ("17.116", 0, "layer"),
    ("17.119", 0, "menu_file"),
    ("17.119", 1, "menu_edit"),
    ("17.120", 0, "menu_layer"),
    ("17.121", 0, "menu_select"),
    ("17.121", 1, "menu_snap"),
    ("17.121", 2, "menu_tool"),
    ("17.122", 0, "menu_view"),
    ("17.122", 1, "menu_window"),
    ("17.123", 0, "menu_help"),
    ("17.123", 1, "menu_project"),
    ("17.124", 0, "menu_anime"),
    ("17.124", 1, "menu_color"),
    ("17.103", 0, "scene3d"),
    ("17.104", 0, "border"),
    ("17.104", 1, "brush_bottom"),
    ("17.104", 2, "brush_folder"),
    ("17.107", 0, "child"),
    ("17.108", 0, "env"),
    ("17.118", 0, "material"),
    ("17.125", 0, "kfl"),
    ("17.126", 0, "new"),
    ("17.127", 0, "png"),
    ("17.127", 1, "raster"),
    ("17.127", 2, "print"),
    ("17.128", 0, "resize"),
    ("17.128", 1, "reso"),
    ("17.128", 2, "rotate"),
    ("17.129", 0, "palette"),
    ("17.129", 1, "text"),
    ("17.130", 0, "transform"),
    ("17.131", 0, "navi"),
    ("17.131", 1, "shortcut"),
    ("17.131", 2, "wip"),
    ("17.109", 0, "kv"),
    ("17.110", 0, "kv"),
    ("17.111", 0, "kv"),
    ("17.112", 0, "kv"),
    ("17.113", 0, "kv"),
]

# Cells of the document that are plainly wrong (a French "Mask" for "Layer", "filter" for "Mask" in Chinese),
# mended as they are read: (data file, id, language, text in the document, text written). None as the text
# in the document replaces the cell whatever it reads.
CORRECTIONS = [
    ("engine", 0, "fr", "Masque", "Calque"),
    ("menu_window", 8, "fr", "Masque", "Calque"),
    ("engine", 4, "zh_Hans", "滤镜", "蒙版"),
    ("engine", 4, "zh_Hant", "濾鏡", "遮色片"),
    # The setting chooses which server the program talks to, as the Japanese text says.
    ("env", 240, "en", None, "Server Selection"),
]

# Cells the document describes in words instead of quoting: (data file, id, language) -> text written.
DESCRIBED = {
    ("brush_list", 107, "en"): "Analog Pen",
    ("main", 121, "en"): "Another file cannot be opened while a filter is being processed.",
    # The posting failure names the product's web host, which gen_tables.py fills in.
    ("kv", 38, "en"): "Your post is not ready. Please check your network connection and try again later. "
    "[{web-host}] may also be at fault.",
    # A row that has a translation only: None keeps its English cell absent.
    ("kv", 2601, "en"): None,
}

# Sections whose translations come as rows "| Id | Language | Text |" after the English table:
# (section number, data file name).
TELLING = [
    ("17.117", "main"),
    ("17.109", "kv"),
    ("17.110", "kv"),
    ("17.111", "kv"),
    ("17.113", "kv"),
]
LANGUAGE_NAMES = {
    "Japanese": "ja",
    "Chinese simplified": "zh_Hans",
    "Chinese traditional": "zh_Hant",
    "Korean": "ko",
    "Portuguese": "pt",
    "Spanish": "es",
    "German": "de",
    "French": "fr",
    "Russian": "ru",
    "ja": "ja",
    "zh_Hans": "zh_Hans",
    "zh_Hant": "zh_Hant",
    "ko": "ko",
    "pt": "pt",
    "es": "es",
    "de": "de",
    "fr": "fr",
    "ru": "ru",
}

# Ids the document has present with an empty text in every language, though its text table omits them:
# (data file, id).
PRESENT_EMPTY = [
    ("brush_list", 1000),
    ("brush_edit", 1463),
    ("brush_edit", 1466),
    ("kv", 2007),
    ("kv", 2008),
    ("kv", 2009),
    ("kv", 2021),
    ("kv", 3139),
]

ESCAPES = {'"': '"', "\\": "\\", "n": "\n", "t": "\t", "|": "|"}


def split_row(line):
    """Cells of one table row: splits on bars outside quoted texts and not escaped."""
    cells, cur, quoted, i = [], [], False, 0
    body = line.strip()
    if body.startswith("|"):
        body = body[1:]
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            cur.append(body[i : i + 2])
            i += 2
            continue
        if c == '"':
            quoted = not quoted
        if c == "|" and not quoted:
            cells.append("".join(cur))
            cur = []
        else:
            cur.append(c)
        i += 1
    if "".join(cur).strip():
        cells.append("".join(cur))
    return cells


def unquote(cell, where):
    """The text of a quoted cell with its escapes resolved; None for an absent cell."""
    s = cell.strip()
    if s in ("—", "-", ""):
        return None
    # A remark in parentheses after the quoted text belongs to the document, not to the text.
    remark = re.match(r'^(".*")\s+\([^"]*\)$', s)
    if remark:
        s = remark.group(1)
    if len(s) < 2 or s[0] != '"' or s[-1] != '"':
        raise SystemExit(f"{where}: not a quoted text: {s!r}")
    out, i, inner = [], 0, s[1:-1]
    while i < len(inner):
        c = inner[i]
        if c == "\\" and i + 1 < len(inner):
            e = inner[i + 1]
            if e not in ESCAPES:
                raise SystemExit(f"{where}: unknown escape \\{e}")
            out.append(ESCAPES[e])
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def sections(lines):
    """Line ranges of the numbered top-level sections of the document, by their number ("17.102")."""
    found, start, key = {}, None, None
    for n, line in enumerate(lines):
        m = re.match(r"^# Part (\d+\.\d+):", line)
        if line.startswith("# "):
            if key:
                found[key] = (start, n)
            key, start = (m.group(1) if m else None), n
    if key:
        found[key] = (start, len(lines))
    return found


def text_tables(lines, start, end):
    """Each text table of a section as (header cells, rows)."""
    tables, n = [], start
    while n < end:
        if lines[n].startswith("| Id |"):
            header = [c.strip() for c in split_row(lines[n])]
            rows, n = [], n + 2
            while n < end and lines[n].startswith("|"):
                rows.append((n + 1, split_row(lines[n])))
                n += 1
            if "en" in header or "English text" in header:
                tables.append((header, rows))
        else:
            n += 1
    return tables


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
    secs = sections(lines)
    out = {}
    for sec, index, name in TABLES:
        if sec not in secs:
            raise SystemExit(f"no section {sec}")
        tables = text_tables(lines, *secs[sec])
        header, rows = tables[index]
        col = {h: k for k, h in enumerate(header)}
        for line_no, cells in rows:
            where = f"line {line_no}"
            if len(cells) != len(header):
                raise SystemExit(f"{where}: {len(cells)} cells for {len(header)} columns")
            ident = int(cells[col["Id"]].strip())
            item = cells[col["Item"]].strip().strip("`") if "Item" in col else "-"
            if item in ("—", ""):
                item = "-"
            texts = []
            for lang in LANGS:
                key = "English text" if lang == "en" and "English text" in col else lang
                if (name, ident, lang) in DESCRIBED and key in col:
                    # Quoted pieces joined by words are still a description; one whole quote is not.
                    if re.fullmatch(r'"(?:[^"\\]|\\.)*"', cells[col[key]].strip()):
                        raise SystemExit(f"{where}: {name} {ident} {lang} is quoted now")
                    texts.append(DESCRIBED[(name, ident, lang)])
                    continue
                texts.append(unquote(cells[col[key]], where) if key in col else None)
            out.setdefault(name, []).append((ident, item, texts))
    for sec, name in TELLING:
        start, end = secs[sec]
        n = start
        while n < end and not lines[n].startswith("| Id | Language | Text |"):
            n += 1
        if n == end:
            raise SystemExit(f"no telling rows in section {sec}")
        n += 2
        while n < end and lines[n].startswith("|"):
            where = f"line {n + 1}"
            cells = split_row(lines[n])
            # A fourth column, when there, says in words how the text differs.
            if len(cells) not in (3, 4):
                raise SystemExit(f"{where}: {len(cells)} cells for 3 or 4 columns")
            ident, lang = int(cells[0].strip()), LANGUAGE_NAMES[cells[1].strip()]
            row = next(r for r in out[name] if r[0] == ident)
            k = LANGS.index(lang)
            if row[2][k] is not None:
                raise SystemExit(f"{where}: {name} {ident} {lang} is given twice")
            row[2][k] = unquote(cells[2], where)
            n += 1
    for name, ident, lang, old, new in CORRECTIONS:
        row = next(r for r in out[name] if r[0] == ident)
        k = LANGS.index(lang)
        if old is not None and row[2][k] != old:
            raise SystemExit(f"{name} {ident} {lang}: expected {old!r} to mend, found {row[2][k]!r}")
        row[2][k] = new
    for name, ident in PRESENT_EMPTY:
        rows = out[name]
        at = next((k for k, r in enumerate(rows) if r[0] > ident), len(rows))
        rows.insert(at, (ident, "-", [""] * len(LANGS)))
    for name, rows in out.items():
        ids = [r[0] for r in rows]
        if len(set(ids)) != len(ids):
            raise SystemExit(f"{name}: an id is given twice")
        with open(f"{sys.argv[2]}/{name}.tsv", "w", encoding="utf-8", newline="\n") as f:
            f.write("\t".join(["id", "item"] + LANGS) + "\n")
            for ident, item, texts in rows:
                cells = ["-" if t is None else json.dumps(t, ensure_ascii=False) for t in texts]
                f.write("\t".join([str(ident), item] + cells) + "\n")


if __name__ == "__main__":
    main()
