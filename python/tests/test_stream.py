"""quorvane.Stream: the batch functions' bits at the newest index of every prefix, in pieces, across copies;
peeks; states from outside, checked; one call at a time from many threads."""
import copy
import ctypes
import decimal
import fractions
import os
import pickle
import signal
import struct
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import quorvane

BATCH = (quorvane.phasor, quorvane.cycle_period, quorvane.trend_state)


def prices_with_gaps(count, seed):
    """A random walk with NaN, infinities and a flat stretch in it."""
    rng = np.random.default_rng(seed)
    prices = (100.0 + np.cumsum(rng.uniform(-1.0, 1.0, count))).astype(np.float32)
    specials = np.array([np.nan, np.inf, -np.inf, 1e-40], dtype=np.float32)
    where = rng.random(count) < 0.03
    prices[where] = specials[rng.integers(0, specials.size, where.sum())]
    prices[count // 2: count // 2 + 30] = 7.0
    return prices


def bits(values):
    return np.asarray(values, dtype=np.float32).tobytes()


def batch_at_every_prefix(prices, period):
    """Each batch function called on each prefix, its value at the prefix's newest index."""
    return [np.array([function(prices[:n], period=period)[-1] for n in range(1, prices.size + 1)],
                     dtype=np.float32) for function in BATCH]


@pytest.mark.parametrize("period", [2, 3, 20, 64])
def test_push_gives_the_batch_bits_at_every_prefix(period):
    prices = prices_with_gaps(300, period)
    expected = batch_at_every_prefix(prices, period)
    stream = quorvane.Stream(period)
    got = [stream.push(price) for price in prices]
    assert all(isinstance(values, quorvane.StreamValues) for values in got)
    assert all(type(value) is float for values in got for value in values)
    for field, series in enumerate(expected):
        assert bits([values[field] for values in got]) == bits(series)
    # The warm-up is NaN, as in the batch functions.
    assert all(np.isnan(values).all() for values in got[:period + 1])


@pytest.mark.parametrize("period", [2, 20, 300])
def test_push_many_in_pieces_gives_the_batch_bits(period):
    prices = prices_with_gaps(2500, 100 + period)
    expected = quorvane.indicators(prices, period=period).to_numpy().T
    stream = quorvane.Stream(period)
    pieces = [[] for _ in range(3)]
    rng = np.random.default_rng(period)
    at = 0
    while at < prices.size:
        length = int(rng.integers(1, 3 * period + 20))
        result = stream.push_many(prices[at:at + length])
        assert isinstance(result, quorvane.StreamValues)
        for field in range(3):
            assert result[field].dtype == np.float64  # as the batch functions return
            pieces[field].append(result[field])
        at += length
    for field in range(3):
        assert bits(np.concatenate(pieces[field])) == bits(expected[field])


def test_prices_are_taken_as_the_batch_functions_take_them():
    prices = prices_with_gaps(200, 5)
    expected = quorvane.phasor(prices.astype(np.float64), period=10)
    for given in (prices.astype(np.float64), prices.tolist(), prices.astype(np.float64).tolist()):
        assert bits(quorvane.Stream(10).push_many(given).phasor) == bits(expected)
    stream = quorvane.Stream(10)
    assert bits([stream.push(float(p)).phasor for p in prices.astype(np.float64)]) == bits(expected)


def test_missing_values_follow_the_batch_functions_rule():
    prices = prices_with_gaps(600, 21)
    for missing in ("nan", "library"):
        expected = quorvane.indicators(prices, period=15, missing=missing).to_numpy().T
        stream = quorvane.Stream(15, missing=missing)
        first = stream.push_many(prices[:300])
        rest = [stream.push(price) for price in prices[300:]]
        for field in range(3):
            assert bits(np.concatenate([first[field], [values[field] for values in rest]])) == bits(expected[field])
    # The library's values stand where the rule gives NaN.
    library = quorvane.Stream(15, missing="library").push_many(prices).phasor
    assert np.isnan(quorvane.Stream(15).push_many(prices).phasor).sum() > np.isnan(library).sum()


def test_prices_the_batch_functions_refuse_or_read_as_missing():
    pandas = pytest.importorskip("pandas")
    with pytest.raises(ValueError, match="beyond the float range"):
        quorvane.Stream(5).push(1e39)
    with pytest.raises(ValueError, match="position 2"):
        quorvane.Stream(5).push_many([1.0, 2.0, -1e300])
    prices = prices_with_gaps(80, 3).astype(np.float64)
    masked = np.ma.masked_array(prices, mask=np.arange(80) % 17 == 4)
    nullable = pandas.Series(masked.filled(np.nan), dtype="Float64")
    nullable[masked.mask] = pandas.NA
    expected = bits(quorvane.phasor(masked, period=6))
    assert bits(quorvane.Stream(6).push_many(masked).phasor) == expected
    assert bits(quorvane.Stream(6).push_many(nullable).phasor) == expected


def test_copy_and_pickle_go_on_with_the_same_bits():
    prices = prices_with_gaps(600, 9)
    expected = quorvane.indicators(prices, period=20).to_numpy().T
    stream = quorvane.Stream(20)
    stream.push_many(prices[:250])
    copies = [stream.copy(), copy.copy(stream), copy.deepcopy(stream), pickle.loads(pickle.dumps(stream)),
              quorvane.Stream.from_bytes(20, stream.to_bytes())]
    rest = [stream.push_many(prices[250:])] + [other.push_many(prices[250:]) for other in copies]
    for result in rest:
        for field in range(3):
            assert bits(result[field]) == bits(expected[field][250:])
    # A copy is a stream of its own: pushing to it leaves the original as it was.
    first = quorvane.Stream(5)
    first.push_many(prices[:50])
    second = first.copy()
    second.push_many(prices[50:100])
    assert bits(first.push(prices[50]).phasor) == bits(quorvane.phasor(prices[:51], period=5)[-1])


def test_a_pickled_state_goes_on_in_another_process():
    prices = prices_with_gaps(400, 13)
    stream = quorvane.Stream(30)
    stream.push_many(prices[:200])
    script = ("import pickle, sys, numpy as np; "
              "stream = pickle.loads(sys.stdin.buffer.read()); "
              "sys.stdout.buffer.write(stream.push_many(np.frombuffer(bytes.fromhex(sys.argv[1]), "
              "dtype=np.float32)).trend_state.astype(np.float32).tobytes())")
    other = subprocess.run([sys.executable, "-c", script, prices[200:].tobytes().hex()],
                           input=pickle.dumps(stream), capture_output=True, check=True)
    assert other.stdout == bits(quorvane.trend_state(prices, period=30)[200:])


def test_a_series_gives_series_with_its_index():
    pandas = pytest.importorskip("pandas")
    prices = prices_with_gaps(100, 2)
    series = pandas.Series(prices, index=pandas.date_range("2026-01-01", periods=100, freq="min"))
    result = quorvane.Stream(10).push_many(series)
    assert (result.cycle_period.index == series.index).all()
    assert [values.name for values in result] == ["phasor_10", "cycle_period_10", "trend_state_10"]
    assert bits(result.cycle_period.to_numpy()) == bits(quorvane.cycle_period(prices, period=10))


@pytest.mark.parametrize("period, error", [
    (0, ValueError), (1, ValueError), (-5, ValueError), (1_000_001, ValueError), (2**40, ValueError),
    (2.5, TypeError), (True, TypeError), ("20", TypeError),
])
def test_periods_a_stream_does_not_take(period, error):
    with pytest.raises(error):
        quorvane.Stream(period)


def test_the_longest_period_is_taken():
    assert quorvane.Stream(1_000_000).period == 1_000_000


def test_prices_that_are_not_numbers():
    stream = quorvane.Stream(3)
    with pytest.raises(TypeError):
        stream.push("1.5")
    with pytest.raises(TypeError):
        stream.push_many(["a", "b"])
    with pytest.raises(ValueError):
        stream.push_many(np.zeros((2, 2)))
    with pytest.raises(ValueError):
        quorvane.Stream.from_bytes(3, b"too short")
    with pytest.raises(TypeError):
        stream.peek("1.5")


def test_push_and_peek_take_single_values_as_the_batch_functions_take_them():
    pandas = pytest.importorskip("pandas")
    values = [101.5, None, decimal.Decimal("99.25"), np.float32(100.5), np.int64(98), np.float64(97.75),
              pandas.NA, 102, decimal.Decimal("NaN"), fractions.Fraction(203, 2), np.float16(99.5),
              decimal.Decimal("Infinity"), np.uint8(100), float("nan")] * 4
    # The batch functions read each of these kinds as this number (pd.NA and None as missing).
    as_numbers = np.array([np.nan if value is None or value is pandas.NA else float(value) for value in values])
    for missing in ("library", "nan"):
        expected = quorvane.indicators(as_numbers, period=5, missing=missing).to_numpy()
        stream = quorvane.Stream(5, missing=missing)
        got = []
        for value in values:
            peeked = stream.peek(value)
            got.append(stream.push(value))
            assert bits(peeked) == bits(got[-1])
        assert bits(got) == bits(expected)


@pytest.mark.parametrize("value, error, message", [
    ("1.5", TypeError, "real number"), (True, TypeError, "bool"), (np.bool_(False), TypeError, "bool"),
    (1 + 2j, TypeError, "real number"), (b"1", TypeError, "real number"), (np.datetime64("2026-01-01"), TypeError, ""),
    (10**400, ValueError, "beyond the float range"), (-1e39, ValueError, "beyond the float range"),
    (decimal.Decimal("1e39"), ValueError, "beyond the float range"),
    (decimal.Decimal("-1e4000"), ValueError, "beyond the float range"),  # float() of it is an infinity
    (np.longdouble("1e4000") if np.finfo(np.longdouble).max > 1e308 else 10**400, ValueError,
     "beyond the float range"),
    (fractions.Fraction(10**400, 3), ValueError, "beyond the float range"),
    (decimal.Decimal("sNaN"), ValueError, "cannot be read"),
])
def test_single_values_that_are_refused(value, error, message):
    stream = quorvane.Stream(3)
    stream.push_many([1.0, 2.0, 3.0, 4.0])
    before = stream.to_bytes()
    for call in (stream.push, stream.peek):
        with pytest.raises(error, match=message):
            call(value)
    assert stream.to_bytes() == before  # nothing was taken


@pytest.mark.parametrize("missing", ["nan", "library"])
def test_peek_gives_the_following_push_and_changes_nothing(missing):
    prices = prices_with_gaps(1500, 31)
    rng = np.random.default_rng(7)
    stream = quorvane.Stream(20, missing=missing)
    peeks = 0
    for at, price in enumerate(prices):
        before = stream.to_bytes()
        peeked = stream.peek(price)
        for other in (np.nan, float(rng.uniform(90, 110)), np.inf):
            stream.peek(other)
        assert stream.to_bytes() == before
        pushed = stream.push(price)
        assert bits(peeked) == bits(pushed), at
        peeks += not np.isnan(peeked.phasor)
    assert peeks > 500
    # In the warm-up a peek is NaN, as the push is.
    fresh = quorvane.Stream(4, missing=missing)
    assert all(np.isnan(fresh.peek(1.0 + i)).all() and np.isnan(fresh.push(1.0 + i)).all() for i in range(5))
    assert not np.isnan(fresh.peek(7.0)).any()


SEAL_BYTES = 16  # QUORVANE_STREAM_SEAL_BYTES


def test_a_saved_state_is_sealed_and_every_changed_bit_refused():
    """Bytes changed into another consistent state pass the library's check of the fields
    (a bit of the previous angle, the count taken, a price in the buffer); the seal refuses
    them, and every other change of a bit."""
    stream = quorvane.Stream(6)
    stream.push_many(prices_with_gaps(40, 9))
    blob = stream.to_bytes()
    library = _c_library()
    size = library.QuorvaneStreamStateSize(6)
    assert len(blob) == size + SEAL_BYTES and blob[size:size + 8] == b"QVSEALED"
    passes_check = 0
    for bit in range(8 * len(blob)):
        damaged = bytearray(blob)
        damaged[bit // 8] ^= 1 << bit % 8
        # The tag and the period are read first, and refused with messages of their own.
        with pytest.raises(ValueError, match="" if bit < 8 * 12 else "seal"):
            quorvane.Stream.from_bytes(bytes(damaged))
        if bit < 8 * size:
            memory = (ctypes.c_double * (size // 8)).from_buffer_copy(bytes(damaged[:size]))
            passes_check += library.QuorvaneStreamCheck(memory, size)
    assert passes_check > 0
    # The angle of the example: -61.6 read as -3.85, one bit of its exponent.
    angle = struct.unpack_from("=d", blob, 32)[0]
    with pytest.raises(ValueError, match="seal does not agree"):
        quorvane.Stream.from_bytes(_header_field(blob, 32, "=d", angle / 16))
    with pytest.raises(ValueError, match="seal is cut short"):
        quorvane.Stream.from_bytes(blob[:-8])


def test_from_bytes_needs_no_period_and_takes_the_earlier_forms():
    prices = prices_with_gaps(500, 41)
    expected = quorvane.indicators(prices, period=25).to_numpy().T
    stream = quorvane.Stream(25)
    stream.push_many(prices[:300])
    blob = stream.to_bytes()
    # The state's bytes without their seal, as to_bytes gave them before it sealed them, and
    # before that, 8 more: a count that is now worked out again from the state's prices (so
    # that a wrong one changes nothing).
    unsealed = blob[:-SEAL_BYTES]
    earlier = unsealed + (0).to_bytes(8, "little")
    loaded = [quorvane.Stream.from_bytes(blob), quorvane.Stream.from_bytes(bytearray(blob), "nan"),
              quorvane.Stream.from_bytes(memoryview(blob), missing="nan"), quorvane.Stream.from_bytes(25, blob),
              quorvane.Stream.from_bytes(25, earlier, "nan"), quorvane.Stream.from_bytes(earlier),
              quorvane.Stream.from_bytes(unsealed)]
    for other in loaded:
        assert other.period == 25
        result = other.push_many(prices[300:])
        for field in range(3):
            assert bits(result[field]) == bits(expected[field][300:])
    assert quorvane.Stream.from_bytes(blob, "library").missing == "library"
    with pytest.raises(ValueError, match="of period 25, not 20"):
        quorvane.Stream.from_bytes(20, blob)
    with pytest.raises(ValueError, match="of period 25, not 26"):
        quorvane.Stream.from_bytes(26, earlier)


def test_the_missing_rule_goes_on_across_saved_states():
    """The count of prices since the newest missing one is worked out from the state's own prices."""
    prices = prices_with_gaps(400, 17)
    for cut in (30, 55, 56, 57, 120, 250, 299):
        prices_cut = prices.copy()
        prices_cut[cut - 3] = np.nan  # a missing price in the window across the cut
        expected = quorvane.indicators(prices_cut, period=10).to_numpy().T
        stream = quorvane.Stream(10)
        stream.push_many(prices_cut[:cut])
        result = quorvane.Stream.from_bytes(stream.to_bytes()).push_many(prices_cut[cut:])
        for field in range(3):
            assert bits(result[field]) == bits(expected[field][cut:]), cut


def _header_field(blob, offset, form, value):
    blob = bytearray(blob)
    struct.pack_into(form, blob, offset, value)
    return bytes(blob)


def test_from_bytes_says_what_is_wrong_with_bytes_it_refuses():
    stream = quorvane.Stream(20)
    stream.push_many(prices_with_gaps(300, 3))
    blob = stream.to_bytes()[:-SEAL_BYTES]  # the state's bytes, which only the library's check guards
    size = len(blob)
    waves = bytearray(blob)
    waves[88 + 8 * 5] ^= 1  # one bit of one reference wave value
    tag = struct.unpack_from("=Q", blob)[0]
    cases = [
        (b"", "fewer than the 88"),
        (blob[:50], "fewer than the 88"),
        (blob[:-8], f"is {size} bytes, or {size + SEAL_BYTES} with its seal, not {size - 8}"),
        (blob + b"\0", f"is {size} bytes, or {size + SEAL_BYTES} with its seal, not {size + 1}"),
        (b"\0" * size, "do not begin with a stream's tag"),
        (_header_field(blob, 0, "=Q", tag + 1), "of layout 2, which this library does not read"),
        (_header_field(blob, 8, "=i", 21), f"of period 21 is {len(quorvane.Stream(21).to_bytes()) - SEAL_BYTES} bytes"),
        (_header_field(blob, 8, "=i", 1), "period, 1, is not one a stream takes"),
        (_header_field(blob, 8, "=i", -7), "period, -7, is not one a stream takes"),
        (_header_field(blob, 8, "=i", 2**31 - 1), "is not one a stream takes"),
        (bytes(waves), "reference waves are not those of the period"),
        (_header_field(blob, 48, "=i", 2**31 - 1), "a field of it is out of range"),  # the cycle period
        (_header_field(blob, 32, "=d", float("nan")), "a field of it is out of range"),  # the previous angle
        (_header_field(blob, 40, "=d", float("nan")), "a field of it is out of range"),  # the previous step
        (_header_field(blob, 16, "=q", 2**63 - 1), "a field of it is out of range"),  # the prices taken
    ]
    for damaged, message in cases:
        with pytest.raises(ValueError, match=message):
            quorvane.Stream.from_bytes(damaged)
    with pytest.raises(TypeError, match="bytes, not str"):
        quorvane.Stream.from_bytes("not bytes")
    with pytest.raises(TypeError):
        quorvane.Stream.from_bytes(20)


@pytest.mark.parametrize("taken", [0, 8, 100])
def test_a_state_the_library_refuses_raises_and_never_gives_nan_for_ever(taken):
    stream = quorvane.Stream(6)
    stream.push_many(prices_with_gaps(taken, 5)) if taken else None
    # The state's bytes changed behind the stream's back: a cycle period out of range.
    struct.pack_into("=i", stream._state, 48, 61)
    before = bytes(stream._state)
    for call in (lambda: stream.push(100.0), lambda: stream.push_many([100.0, 101.0])):
        with pytest.raises(ValueError, match="refused this stream's state"):
            call()
    if taken > 6:  # past the warm-up a peek always gives values
        with pytest.raises(ValueError, match="refused this stream's state"):
            stream.peek(100.0)
    assert bytes(stream._state) == before
    for call in (stream.copy, stream.to_bytes):
        with pytest.raises(ValueError, match="refused this stream's state"):
            call()


def _c_library():
    return quorvane._stream._library()


def _c_state(period, prices):
    """A state fed by calling the C library directly, as a C host does: its bytes."""
    library = _c_library()
    size = library.QuorvaneStreamStateSize(period)
    memory = (ctypes.c_double * (size // 8))()
    assert library.QuorvaneStreamInit(memory, size, period) == 1
    single = np.ascontiguousarray(prices, dtype=np.float32)
    null = ctypes.POINTER(ctypes.c_float)()
    library.QuorvaneStreamPushMany(memory, single.ctypes.data_as(ctypes.POINTER(ctypes.c_float)), single.size,
                                   null, null, null)
    return ctypes.string_at(memory, size)


def test_c_and_python_write_the_same_bytes_and_take_each_others():
    prices = prices_with_gaps(900, 23)
    expected = quorvane.indicators(prices, period=30, missing="library").to_numpy().T
    for cut in (0, 20, 31, 600):
        python = quorvane.Stream(30, missing="library")
        for price in prices[:cut // 2]:
            python.push(price)
        python.push_many(prices[cut // 2:cut])
        from_c = _c_state(30, prices[:cut])
        assert python.to_bytes()[:-SEAL_BYTES] == from_c, cut
        # A C host's state goes on in Python ...
        result = quorvane.Stream.from_bytes(from_c, missing="library").push_many(prices[cut:])
        for field in range(3):
            assert bits(result[field]) == bits(expected[field][cut:])
        # ... and Python's in a C host, after the library's own check of the seal and the state.
        library = _c_library()
        blob = python.to_bytes()
        memory = (ctypes.c_double * (len(from_c) // 8))()
        assert library.QuorvaneStreamLoad(blob, len(blob), memory, len(from_c)) == 1
        assert bytes(memory) == from_c
        values = (ctypes.c_float * 3)()
        tail = []
        for price in prices[cut:]:
            if library.QuorvaneStreamPush(memory, float(price), values):
                tail.append(list(values))
        computed = expected[:, max(cut, 31):].T
        assert bits(tail) == bits(computed)


def test_two_threads_on_one_stream_take_turns_with_the_serial_bits():
    """ctypes lets go of the interpreter's lock in every call: without the stream's own lock
    two batches would run on one state at once. Every batch is the same prices, so whichever
    order the batches run in, the stream takes one series; each batch must give the values of
    one of its places in that series, and every place must be given once."""
    chunk = prices_with_gaps(53, 61)
    calls, threads = 150, 2
    series = np.tile(chunk, calls * threads)
    expected = quorvane.indicators(series, period=20).to_numpy().T
    places = sorted(b"".join(bits(expected[field][k * chunk.size:(k + 1) * chunk.size]) for field in range(3))
                    for k in range(calls * threads))
    stream = quorvane.Stream(20)
    results, errors, snapshots = [[] for _ in range(threads)], [], []
    start = threading.Barrier(threads + 1)

    def batches(mine):
        try:
            start.wait()
            for _ in range(calls):
                mine.append(b"".join(bits(values) for values in stream.push_many(chunk)))
        except Exception as error:  # reported below, in the test's own thread
            errors.append(error)

    def reader():
        try:
            start.wait()
            while any(worker.is_alive() for worker in workers):
                stream.peek(100.0)
                snapshots.append(stream.to_bytes())
        except Exception as error:
            errors.append(error)

    workers = [threading.Thread(target=batches, args=(results[t],)) for t in range(threads)]
    for worker in workers:
        worker.start()
    watcher = threading.Thread(target=reader)
    watcher.start()
    for worker in workers:
        worker.join()
    watcher.join()
    assert not errors
    assert sorted(result for mine in results for result in mine) == places
    # Each state read while the batches ran is whole.
    assert snapshots and all(quorvane.Stream.from_bytes(blob) for blob in snapshots[::max(1, len(snapshots) // 50)])


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork here")
def test_a_child_forked_during_a_call_in_another_thread_has_a_whole_stream_of_its_own():
    """A fork while another thread is inside push_many: the child's stream takes its own
    pushes (its lock is not the held one), from a whole state (the fork waited for the call)."""
    prices = prices_with_gaps(200_000, 5)
    stream = quorvane.Stream(20)
    stop = threading.Event()
    inside = threading.Event()

    def busy():
        while not stop.is_set():
            inside.set()
            stream.push_many(prices)

    worker = threading.Thread(target=busy)
    worker.start()
    try:
        for _ in range(5):
            inside.wait()
            pid = os.fork()
            if pid == 0:  # the child: only this thread, and the stream as the fork found it
                code = 1
                try:
                    copy = quorvane.Stream.from_bytes(stream.to_bytes())
                    pushed = stream.push(101.0)
                    code = 0 if bits(pushed) == bits(copy.push(101.0)) else 3
                finally:
                    os._exit(code)
            for _ in range(200):  # up to 10 s
                done, status = os.waitpid(pid, os.WNOHANG)
                if done:
                    break
                time.sleep(0.05)
            else:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                pytest.fail("the child's push waits for ever on a lock held by the parent's other thread")
            assert os.waitstatus_to_exitcode(status) == 0
    finally:
        stop.set()
        worker.join()
