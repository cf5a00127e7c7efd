import pytest

from harness import Desk


@pytest.fixture
def desk(tmp_path):
    """The tool with the recording library beside it."""
    return Desk(tmp_path, "recording")


@pytest.fixture
def sqlite_desk(tmp_path):
    """The tool with the SQLite-backed library beside it."""
    from harness import SQLITE_LIB
    if SQLITE_LIB is None:
        pytest.skip("the SQLite-backed library is not built for this platform")
    return Desk(tmp_path, "sqlite")
