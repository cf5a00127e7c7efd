"""The recording library and the harness refuse what they do not know, so a
misspelt rule or library can never make a test pass without testing."""
import pytest

from harness import Desk


@pytest.mark.parametrize("rule", [
    "exec-fial 1 all",  # no such rule
    "open-fail one",  # no connection number
    "open-fail 0",  # connections count from 1
    "open-fail 1 two",  # no mode
    "open-fail 1 2 6",  # one mode a rule
    "exec-fail 1 0",  # statements count from 1
    "exec-fail 1 3rd",
    "exec-fail 1",
    "query 1 0 rows 5 v",  # none, eof or row
    "query 1 0 row",  # a row needs its value
    "factory-null 2 3",
    "exec-code 1 x update verinfo set dbversion=52;",  # a code is a number
])
def test_a_rule_that_cannot_be_read_stops_the_run_loudly(desk, rule):
    desk.script("query 1 0 eof", rule)
    result = desk.run()
    assert result.status == 97
    assert result.err.replace(b"\r\n", b"\n") == b"recording library: bad script rule: " + rule.encode() + b"\n"


def test_rules_that_can_be_read_run_as_written(desk):
    desk.script("# a comment", "", "open-fail 1 2", "exec-fail 1 3", "exec-fail 2 all",
                "exec-fail-text 1 update verinfo set dbversion=52;", "query 1 7 row 30 6.8.3",
                "exec-code 2 -77 update verinfo set dbversion=5")
    result = desk.run()
    assert result.status == 5  # the stamp failed
    assert [c.args[-1] for c in result.on(1, "Open")] == [b"1", b"0"]
    assert [c.args[-1] for c in result.on(1, "Execute")][2:4] == [b"1", b"0"]
    assert result.on(1, "Execute")[-1].args == [b"update verinfo set dbversion=52;", b"1"]
    assert {c.args[-1] for c in result.on(2, "Execute")[:-1]} == {b"1"}
    assert result.on(2, "Execute")[-1].args == [b"update verinfo set dbversion=5", b"-77"]
    assert result.on(1, "Query")[0].args[1:] == [b"7", b"r1"]


def test_a_library_name_the_harness_does_not_know_is_refused(tmp_path):
    with pytest.raises(ValueError):
        Desk(tmp_path, "recordng")
