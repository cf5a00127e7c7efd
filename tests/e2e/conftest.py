import pytest

from harness import Desk, give_children_default_signals

give_children_default_signals()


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


@pytest.fixture
def sample_desk(tmp_path):
    """The tool with the SQLite-backed library beside it and both client
    databases built from the samples in work/: halvodb.dat at version 28,
    NewArbitrage.dat at version 2."""
    from harness import SQLITE_LIB, desk_on_samples
    if SQLITE_LIB is None:
        pytest.skip("the SQLite-backed library is not built for this platform")
    return desk_on_samples(tmp_path)
