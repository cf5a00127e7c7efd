"""The README, the docs, the usage text and the desk text against the facts
that the code spells once: the exit statuses with their meanings, each
command's line above its constant in run/exit_status.h; the order in which
one status counts over another (PickStatusThatCounts); and the names of the
tool's files, from the constants that name them for the tool.

The README and docs/ give each status's meaning as the header writes it. The
usage text (dbupgrade --help, in English and in Chinese) and the desk text
(packaging/README.txt.in, both sections, its @...@ numbers filled in as the
build fills them) say it in their own words, holding the words that the
header gives in brackets. Each text lists, for each command, exactly the
statuses that the header gives it.
"""
import os
import re
import shutil
from pathlib import Path

import pytest

from harness import Desk

ROOT = Path(__file__).resolve().parents[2]
COMMANDS = ("run", "--status", "--restore")
# Folders at the tree's top that hold nothing of the project's own.
NOT_THE_PROJECTS = {"build", "demo"}


def project_files():
    """Every file of the project's tree, hidden folders and builds aside."""
    for folder, folders, files in os.walk(ROOT):
        top = Path(folder) == ROOT
        folders[:] = [name for name in folders
                      if not name.startswith(".") and not (top and name in NOT_THE_PROJECTS)]
        yield from (Path(folder) / name for name in files)


def sources(*suffixes):
    """The project's files ending in one of `suffixes`, tests/ aside."""
    return sorted(path for path in project_files()
                  if path.name.endswith(suffixes) and path.relative_to(ROOT).parts[0] != "tests")


def squeezed(text):
    """`text` for comparing words: no blanks or line breaks (a text may wrap
    anywhere), no Markdown marks, in lower case."""
    return re.sub(r"[\s`*]", "", text).lower()


def holds_words(text, words):
    """Whether `text` holds one of `words`, "a/b" meaning a or b."""
    return any(squeezed(word) in squeezed(text) for word in words.split("/"))


# --- The single source -------------------------------------------------------

MEANING_LINE = re.compile(r"^// (run|--status|--restore): (.+?) \[(.+?) \| (.+?)\]$")
CONSTANT = re.compile(r"^constexpr int (kExit\w+) = (\d+);$")


HEADER = ROOT / "run" / "exit_status.h"


def exit_table():
    """{command: {status: (meaning, English words, Chinese words)}},
    {constant: status} and {constant: its commands}, from the header."""
    table = {command: {} for command in COMMANDS}
    constants = {}
    commands_of = {}
    pending = []
    for line in HEADER.read_text("utf-8").splitlines():
        if match := MEANING_LINE.match(line):
            pending.append(match.groups())
        elif match := CONSTANT.match(line):
            status = int(match[2])
            constants[match[1]] = status
            commands_of[match[1]] = [command for command, *_ in pending]
            for command, meaning, english, chinese in pending:
                assert status not in table[command], f"{command} gives {status} twice"
                table[command][status] = (meaning, english, chinese)
            pending = []
    assert not pending, "meaning lines without a constant after them"
    return table, constants, commands_of


TABLE, CONSTANTS, COMMANDS_OF = exit_table()


def test_each_constant_means_something_for_a_command():
    defined = re.findall(r"\b(kExit\w+) =", HEADER.read_text("utf-8"))
    assert sorted(defined) == sorted(CONSTANTS), "a constant in another form than the others"
    assert all(COMMANDS_OF.values()), COMMANDS_OF


def order_that_counts():
    """The statuses in the order in which the first one counts."""
    order = re.compile(r"int kOrder\[\] = \{([^}]*)\}")
    definitions = [match for path in sources(".cpp")
                   for match in order.finditer(path.read_text("utf-8"))]
    assert len(definitions) == 1, "one order of the exit statuses"
    return [CONSTANTS[name.strip()] for name in definitions[0][1].split(",")]


ORDER = order_that_counts()


# --- The README and docs/ -------------------------------------------------------

DOCS = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]


def markdown_tables(text):
    """Each Markdown table of `text`: its header's cells and its rows' cells."""
    tables = []
    rows = []
    for line in text.splitlines() + [""]:
        if line.startswith("|"):
            rows.append([cell.strip() for cell in line.strip().strip("|").split("|")])
        elif rows:
            tables.append((rows[0], rows[2:]))
            rows = []
    return tables


def exit_tables_of(text):
    """{command: {status: cell}} for each table whose first column is
    "status" and whose other columns are commands; "—" is no such status."""
    found = []
    for header, rows in markdown_tables(text):
        names = [cell.strip("`") for cell in header]
        if names[0] != "status" or not set(names[1:]) <= set(COMMANDS):
            continue
        columns = {}
        for index, command in enumerate(names[1:], start=1):
            columns[command] = {int(row[0]): row[index] for row in rows if row[index] != "—"}
        found.append(columns)
    return found


@pytest.mark.parametrize("doc", DOCS, ids=[doc.name for doc in DOCS])
def test_every_exit_table_of_the_docs_gives_the_headers_meanings(doc):
    for columns in exit_tables_of(doc.read_text("utf-8")):
        for command, cells in columns.items():
            assert sorted(cells) == sorted(TABLE[command]), (doc.name, command)
            for status, cell in cells.items():
                meaning = TABLE[command][status][0]
                assert squeezed(meaning) in squeezed(cell), (doc.name, command, status, meaning)


def test_the_readme_and_the_docs_hold_an_exit_table_for_each_command():
    readme = exit_tables_of((ROOT / "README.md").read_text("utf-8"))
    assert {"run", "--restore"} <= {command for columns in readme for command in columns}
    every = [columns for doc in DOCS for columns in exit_tables_of(doc.read_text("utf-8"))]
    assert {command for columns in every for command in columns} == set(COMMANDS)


def orders_in(text):
    """Each order in which the first status counts that `text` spells: "the
    first of 1, 7, ..., 0", or in Chinese "按 1、7、……、0 的顺序"."""
    spelled = re.findall(r"first of ((?:\d+, )+\d+)", re.sub(r"\s+", " ", text))
    spelled += re.findall(r"按 ((?:\d+、)+\d+) 的顺序", text)
    return [[int(status) for status in re.split(r", |、", order)] for order in spelled]


def test_the_order_that_counts_is_the_codes_everywhere():
    texts = {doc.name: doc.read_text("utf-8") for doc in DOCS}
    texts["desk text"] = desk_text()
    for name, text in texts.items():
        for order in orders_in(text):
            assert order == [status for status in ORDER if status in order], (name, order)
    assert any(orders_in(text) for text in texts.values())


def test_the_statuses_that_the_docs_mention_are_the_tools():
    statuses = set(CONSTANTS.values())
    for doc in DOCS:
        for mention in re.finditer(r"\bstatus(?:es)? (\d+)\b", doc.read_text("utf-8")):
            assert int(mention[1]) in statuses, (doc.name, mention[0])


def test_the_docs_run_wine_by_a_name_the_path_finds():
    """A line of the docs that runs a program under Wine, after its
    variables, names one that a shell finds on the PATH."""
    programs = {}
    for doc in DOCS:
        for line in doc.read_text("utf-8").splitlines():
            words = line.split()
            if words and words[0].startswith("WINEPREFIX="):
                programs[line.strip()] = next(word for word in words if "=" not in word)
    assert programs
    if shutil.which("wine") is None:
        pytest.skip("needs Wine to tell the names of its programs that the PATH finds")
    assert {line: name for line, name in programs.items() if shutil.which(name) is None} == {}


# --- The usage text ------------------------------------------------------------

# The Chinese names the batch files' word for it once, at its first mention.
EXIT_STATUS_MARKS = ("Exit status:", "退出码：", "退出码（ERRORLEVEL）：")


def listed_statuses(body):
    """{status: its words} from "0 each ...; 1 ...", "0 both ..., 3 ...", or
    Chinese "0 ...；1 ..."."""
    entries = re.split(r"[;；,，、]\s*(?=\d+\s)", body.strip())
    listed = {}
    for entry in entries:
        match = re.match(r"(\d+)\s+(.*)", entry, re.S)
        assert match, entry
        listed[int(match[1])] = match[2]
    return listed


def usage_lists(text):
    """{command: {status: words}} from the usage text: the exit statuses
    after each "Exit status:", of the command whose entry it follows."""
    lists = {}
    command = "run"
    lines = text.splitlines()
    for number, line in enumerate(lines):
        if entry := re.match(r"dbupgrade (--status|--restore)\s", line):
            command = entry[1]
        for mark in EXIT_STATUS_MARKS:
            if mark in line:
                body = [line.split(mark, 1)[1]]
                for more in lines[number + 1:]:
                    if not more.strip() or more.startswith("dbupgrade "):
                        break
                    body.append(more.strip())
                assert command not in lists, f"two exit lists for {command}"
                lists[command] = listed_statuses(" ".join(body))
    return lists


@pytest.fixture(scope="module", params=[("English", "C.UTF-8"), ("Chinese", "zh_CN.UTF-8")],
                ids=["English", "Chinese"])
def usage(request, tmp_path_factory):
    language, locale = request.param
    result = Desk(tmp_path_factory.mktemp("usage"), None).run("--help", env={"LANG": locale})
    assert result.status == CONSTANTS["kExitDone"]
    return language, result.out.decode("utf-8")


def assert_lists_hold_the_table(lists, language, where):
    """Each command's statuses are the header's, each with its words."""
    words = 1 if language == "English" else 2
    for command in COMMANDS:
        assert sorted(lists.get(command, {})) == sorted(TABLE[command]), (where, command)
        for status, text in lists[command].items():
            expected = TABLE[command][status][words]
            assert holds_words(text, expected), (where, command, status, expected, text)


def test_the_usage_text_lists_each_commands_statuses_in_its_words(usage):
    language, text = usage
    assert_lists_hold_the_table(usage_lists(text), language, f"usage text, {language}")


# --- The desk text -------------------------------------------------------------

def desk_variables():
    """The desk text's exit statuses by the names that the build fills in."""
    setup = (ROOT / "packaging" / "desk_package.cmake").read_text("utf-8")
    variables = {}
    for variable, name in re.findall(r"read_tool_constant\((DBUPGRADE_EXIT_\w+)\s+\S+\s+(\w+)\)",
                                     setup):
        variables[variable] = str(CONSTANTS[name])
    assert variables
    return variables


def desk_text():
    """The desk text, its exit statuses filled in."""
    text = (ROOT / "packaging" / "README.txt.in").read_text("utf-8-sig")
    for variable, value in desk_variables().items():
        text = text.replace(f"@{variable}@", value)
    return text


# The headings of the desk text's list of exit statuses and of its --status.
DESK_HEADINGS = {"English": ("Exit statuses", "Checking: dbupgrade --status"),
                 "Chinese": ("四、退出码", "五、查看状态：dbupgrade --status")}


def desk_section(text, heading):
    """The body under `heading`, which a line of dashes follows, up to the
    next such heading."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines)
                 if line == heading and re.fullmatch(r"-+", lines[i + 1]))
    body = []
    for i in range(start + 2, len(lines)):
        if i + 1 < len(lines) and lines[i] and re.fullmatch(r"-+", lines[i + 1]):
            break
        body.append(lines[i])
    return body


def desk_entries(body):
    """{status: text} of the list in a section: "  N  text", its further
    lines indented further."""
    entries = {}
    status = None
    for line in body:
        if match := re.match(r"  (\d+)  (.*)", line):
            status = int(match[1])
            assert status not in entries, status
            entries[status] = match[2]
        elif status is not None and line.startswith("     "):
            entries[status] += " " + line.strip()
        else:
            status = None
    return entries


# Where an entry of the exit statuses turns to --status or --restore, in
# either language's colon; an entry that starts so is that command's only.
COMMAND_PART = re.compile(r"(?:只有 )?(--status|--restore)(?: only| 用)?[:：]")


def desk_lists(text, language):
    """{command: {status: words}}: the run's and --restore's from the list of
    exit statuses, --status's from its own list."""
    exit_heading, status_heading = DESK_HEADINGS[language]
    lists = {command: {} for command in COMMANDS}
    for status, entry in desk_entries(desk_section(text, exit_heading)).items():
        parts = COMMAND_PART.split(entry)
        if parts[0].strip():
            lists["run"][status] = parts[0]
        for command, part in zip(parts[1::2], parts[2::2]):
            if command == "--restore":
                lists["--restore"][status] = part
    lists["--status"] = desk_entries(desk_section(text, status_heading))
    return lists


@pytest.mark.parametrize("language", ["English", "Chinese"])
def test_the_desk_text_lists_each_commands_statuses_in_its_words(language):
    lists = desk_lists(desk_text(), language)
    assert_lists_hold_the_table(lists, language, f"desk text, {language}")


def test_the_desk_texts_chinese_says_put_back_and_copies_as_the_tool_does():
    """还原 for a database put back and 备份 for the copies, as the tool's
    lines and Windows say them; never the words they replaced."""
    chinese = desk_text().split("=" * 72)[0]
    assert "还原" in chinese and "备份" in chinese
    assert [word for word in ("副本", "放回", "恢复") if word in chinese] == []


# --- The tool's file names --------------------------------------------------------

# The constants that name the tool's files and folders.
NAME_CONSTANTS = ["kMainDatabaseFile", "kArbitrageDatabaseFile", "kDatabaseLibraryName",
                  "kRecordName", "kLockFileName", "kDataFolderName", "kStateName",
                  "kCopiesName", "kTrimmedRecordName", "kReplacedByRestoreName", "kResultName"]


def tool_names():
    """{constant: the names it is defined as}, from the project's sources."""
    names = {constant: set() for constant in NAME_CONSTANTS}
    pattern = re.compile(r"\b(k\w+)(?:\[\])? = \"([^\"]+)\";")
    for path in sources(".h", ".cpp"):
        for constant, value in pattern.findall(path.read_text("utf-8")):
            if constant in names:
                names[constant].add(value)
    assert all(names.values()), names
    return names


NAMES = tool_names()
EVERY_NAME = {name for values in NAMES.values() for name in values}
NAMED_DOCS = DOCS + [ROOT / "packaging" / "README.txt.in"]


def other_spellings(name):
    """A pattern for `name` in any letter case, with any of -, _ and . in
    place of each of them, as one word."""
    letters = "".join(f"[{c.lower()}{c.upper()}]" if c.isalpha() else
                      "[-_.]" if c in "-_." else re.escape(c) for c in name)
    return re.compile(rf"(?<![\w.-]){letters}(?![\w-]|\.\w)")


def test_the_docs_name_each_of_the_tools_files():
    docs = "".join(doc.read_text("utf-8") for doc in DOCS)
    for name in EVERY_NAME:
        assert re.search(rf"(?<![\w-]){re.escape(name)}(?![\w-])", docs), name


@pytest.mark.parametrize("doc", NAMED_DOCS, ids=[doc.name for doc in NAMED_DOCS])
def test_the_docs_spell_the_tools_files_as_the_code_does(doc):
    text = doc.read_text("utf-8-sig")
    # The names that hold a separator, which a slip can change.
    for name in (name for name in EVERY_NAME if re.search(r"[-_.]", name)):
        for found in other_spellings(name).finditer(text):
            assert found[0] == name, (doc.name, found[0], name)
    # What lies in the tool's own folder.
    data_folder, = NAMES["kDataFolderName"]
    inside = (NAMES["kStateName"] | NAMES["kCopiesName"] | NAMES["kTrimmedRecordName"] |
              NAMES["kResultName"])
    for found in re.finditer(rf"{re.escape(data_folder)}[/\\]([\w.-]+)", text):
        assert found[1] in inside, (doc.name, found[0])


def test_the_docs_name_no_other_file_after_the_tools_own():
    """A name such as dbupgrade.<x> or halvodb.<x> is one of the tool's
    files, one of the project's, or the program itself."""
    known = EVERY_NAME | {path.name for path in project_files()}
    programs = [found for path in sources(".rc.in")
                for found in re.findall(r'"OriginalFilename", "([^"]+)"', path.read_text("utf-8"))]
    assert programs
    known.update(programs)
    stems = {re.split(r"[.-]", name)[0].lower() for name in EVERY_NAME if "." in name}
    word = re.compile(r"(?<![\w.-])(\w+)(?:\.[A-Za-z]\w*)+(?![\w-])")
    for doc in NAMED_DOCS:
        for found in word.finditer(doc.read_text("utf-8-sig")):
            if found[1].lower() in stems:
                assert found[0] in known, (doc.name, found[0])


# --- The result line's words ---------------------------------------------------

WORDS_SOURCE = ROOT / "result" / "result_words.cpp"
WORD_ENTRY = re.compile(r"\{(EndReason|DatabaseOutcome)::k\w+, \"([^\"]+)\"\}")


def code_words():
    """{"EndReason": [words], "DatabaseOutcome": [words]}, in the tables' order."""
    words = {"EndReason": [], "DatabaseOutcome": []}
    for kind, word in WORD_ENTRY.findall(WORDS_SOURCE.read_text("utf-8")):
        words[kind].append(word)
    return words


def manual_words(heading):
    """The words of the manual's table under `heading`, in its order."""
    text = (ROOT / "docs" / "operator-manual.md").read_text("utf-8")
    section = text.split(f"\n### {heading}\n", 1)[1].split("\n#", 1)[0]
    return re.findall(r"(?m)^\| `([^`]+)` \|", section)


@pytest.mark.parametrize("heading, kind", [("Reason words", "EndReason"),
                                           ("Outcome words", "DatabaseOutcome")])
def test_the_manual_lists_every_word_of_the_result_line_as_the_code_spells_it(heading, kind):
    words = code_words()[kind]
    assert words and len(set(words)) == len(words), words
    assert manual_words(heading) == words
