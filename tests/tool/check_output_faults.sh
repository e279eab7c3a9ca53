#!/bin/sh
# --output with a fault at every system call of the run, from the making of
# its temporary file to its end: a full file system (ENOSPC returned by the
# call) or an ending signal (sent as the call starts), injected by strace, one
# run a fault. At each call of a rewrite in place (from the line that names
# its temporary file on), every signal that ends a process is sent, SIGKILL
# among them, each in a run of its own; at the calls before, five of them in
# turn. After every run each name of the file holds its old bytes or the
# whole new output, and no temporary file is left; or, where the run says
# that it left the file incomplete, the temporary file it names holds the
# whole new output; or, after a SIGKILL only, the temporary file that the
# rewrite named as it began holds the whole new output (a SIGKILL before that
# line leaves the file as it was and its temporary file behind, unnamed). A run that succeeded
# wrote the new output. A rename refused with EBUSY (a file bind-mounted onto
# its name) is rewritten in place.
#   check_output_faults.sh QUORVANE WORK_DIR
# Exits 77 (skipped) where strace is missing or may not trace.
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
work=$(pwd)
if ! command -v strace > /dev/null || ! strace -o /dev/null true 2> /dev/null; then
  echo "skipped: strace is not installed or may not trace here"
  exit 77
fi
# LeakSanitizer cannot run under ptrace; the suite's other tests look for leaks.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
export ASAN_OPTIONS
# SIGABRT, SIGQUIT, SIGXCPU and SIGXFSZ would leave a core file a run.
ulimit -c 0
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

printf 'close\n' > in.csv
seq 100 160 >> in.csv
"$tool" in.csv > new || fail "the tool does not run"
printf 'old\n' > old-short
seq 1 1500 > old-long

# Whoever runs the tool in the directory that cannot be written: root is let
# through any directory, so it runs as nobody there.
as_user=""
if [ "$(id -u)" -eq 0 ]; then
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
  chmod 755 "$work"
fi

# Sets up scenario $1 in ./s: the file out (and where it has one, its second
# name out2), holding the old bytes.
prepare() {
  [ -d s ] && chmod 755 s
  rm -rf s tmp/.quorvane-*
  mkdir s
  case $1 in
    grow | grow-without-fallocate) cp ../old-short s/out && ln s/out s/out2 ;;
    shrink) cp ../old-long s/out && ln s/out s/out2 ;;
    rename) cp ../old-short s/out ;;
    locked-directory)
      cp ../old-long s/out
      [ -n "$as_user" ] && chown 65534:65534 s/out
      chmod 555 s
      ;;
  esac
  cp s/out old
}

# Runs the tool under strace with the extra options "$@", its error in err.
# Without fallocate, the writes' order alone keeps a full disk from touching
# the file (strace injects only into calls it traces).
run() {
  case $scenario in
    locked-directory) strace -o "$trace" "$@" $as_user "$tool" ../in.csv --output s/out 2> err ;;
    grow-without-fallocate)
      strace -o "$trace" -e inject=fallocate:error=EOPNOTSUPP "$@" "$tool" ../in.csv --output s/out 2> err ;;
    *) strace -o "$trace" "$@" "$tool" ../in.csv --output s/out 2> err ;;
  esac
}

# Checks what a run left, given its exit status and what was injected.
check() {
  status=$1
  what=$2
  leftover=$(find "$here/s" "$here/tmp" -name '.quorvane-*' 2> /dev/null)
  # A temporary file that could not be removed is named as such.
  unremoved=$(sed -n 's/^quorvane: the temporary file \(.*\) cannot be removed: .*/\1/p' err)
  if [ -n "$unremoved" ]; then
    unremoved=$(cd "$(dirname "$unremoved")" && pwd)/$(basename "$unremoved")
    [ "$leftover" = "$unremoved" ] && leftover="" && rm -f "$unremoved"
  fi
  if [ -f s/out2 ] && ! { cmp -s s/out s/out2 && [ "$(stat -c %i s/out)" = "$(stat -c %i s/out2)" ]; }; then
    fail "$what: the two names are no longer one file"
  fi
  kept=$(sed -n 's/.*it is left incomplete; the whole output is in \(.*\)$/\1/p' err)
  # A SIGKILL cannot be held: where it came during a rewrite in place, the
  # temporary file that the rewrite named as it began holds the whole output,
  # and is left where it is.
  named=$(sed -n 's/.*were this run killed before it ends, the whole output is in \(.*\)$/\1/p' err)
  if [ "$what" != "${what%SIGKILL*}" ] && [ -n "$named" ] && [ -n "$leftover" ]; then
    named=$(cd "$(dirname "$named")" && pwd)/$(basename "$named")
    [ "$leftover" = "$named" ] || fail "$what: left behind: $leftover (named: $named)"
    cmp -s "$named" ../new || fail "$what: the temporary file $named, named, does not hold the new output"
    cmp -s s/out ../new || killed_torn=$((killed_torn + 1))
    rm -f "$named"
  elif [ "$what" != "${what%SIGKILL*}" ] && [ -n "$leftover" ]; then
    # Killed before the line was written: the file is not touched yet.
    cmp -s s/out old || fail "$what: the file was touched before its temporary file was named"
    kept_old=$((kept_old + 1))
    rm -f "$leftover"
  elif [ -n "$kept" ]; then
    incomplete=$((incomplete + 1))
    [ "$status" -ne 0 ] || fail "$what: exit 0 with the file left incomplete"
    cmp -s "$kept" ../new || fail "$what: the kept temporary file $kept does not hold the new output"
    kept=$(cd "$(dirname "$kept")" && pwd)/$(basename "$kept")
    [ "$leftover" = "$kept" ] || fail "$what: left behind: $leftover (kept: $kept)"
    rm -f "$kept"
  elif cmp -s s/out ../new; then
    [ -z "$leftover" ] || fail "$what: the new output, and left behind: $leftover"
  elif cmp -s s/out old; then
    kept_old=$((kept_old + 1))
    [ "$status" -ne 0 ] || fail "$what: exit 0, but the file holds its old bytes"
    [ -z "$leftover" ] || fail "$what: the old bytes, and left behind: $leftover"
  else
    fail "$what: the file holds neither its old bytes nor the new output (exit $status: $(cat err))"
  fi
}

# Sends the signal SIG$2 as the call $1 (NAME:N) starts, and checks the run.
send() {
  name=${1%%:*}
  when=${1#*:}
  signal_runs=$((signal_runs + 1))
  prepare "$scenario"
  run -e "trace=$traced" -e "inject=$name:signal=$(signal_name "$2"):when=$when"
  status=$?
  check "$status" "$scenario, SIG$2 at $1"
  # On a loaded machine a run now and then makes one call fewer of some
  # name before this point (a read that returns sooner), so the signal
  # misses it: that point is tried once more, and must end the run then.
  # Some calls happen a varying number of times: the C library draws a
  # temporary name's letters from getrandom's bits and calls it again only
  # when the bits run out. The second try is traced, and a point that the
  # run never reached is left out of the count rather than failed.
  if [ "$status" -le 128 ]; then
    echo "$scenario: SIG$2 at $1 did not end the run (exit $status); tried again"
    prepare "$scenario"
    trace=$here/retry-trace
    run -e "trace=$traced" -e "inject=$name:signal=$(signal_name "$2"):when=$when"
    status=$?
    trace=/dev/null
    check "$status" "$scenario, SIG$2 at $1, tried again"
    reached=$(grep -c "^$name(" "$here/retry-trace")
    if [ "$status" -le 128 ] && [ "$reached" -lt "$when" ]; then
      echo "$scenario: the run made $reached calls of $name, so $1 never came; left out"
      signal_runs=$((signal_runs - 1))
      return
    fi
  fi
  [ "$status" -gt 128 ] && ended_runs=$((ended_runs + 1))
}

# strace's name for a signal: SIGTERM, or the number of a real-time one.
signal_name() {
  case $1 in
    [0-9]*) echo "$1" ;;
    *) echo "SIG$1" ;;
  esac
}

# Every fault at every call of one scenario, in ./SCENARIO.
faults() {
  scenario=$1
  mkdir "$scenario" "$scenario/tmp"
  cd "$scenario" || exit 1
  here=$(pwd)
  TMPDIR=$here/tmp
  export TMPDIR
  [ -n "$as_user" ] && chmod 755 . && chmod 1777 tmp
  prepare "$scenario"
  trace=$here/trace
  run -qq
  status=$?
  [ "$status" -eq 0 ] && cmp -s s/out ../new || fail "$scenario: the run without faults (exit $status: $(cat err))"
  # Every call from the temporary file's making on (for a rewrite in place
  # of a file in a directory that may be written, from the end of the
  # output, the first fsync: what comes before is the rename's), as NAME:N,
  # the Nth call of NAME in the run (strace counts each name's calls apart).
  case $scenario in
    grow | shrink | grow-without-fallocate) from='^fsync\(' ;;
    *) from='\.quorvane-' ;;
  esac
  points=$(awk -v from="$from" '
    { name = $0; sub(/\(.*/, "", name) }
    name !~ /^[a-z_0-9]+$/ { next }
    { count[name]++ }
    $0 ~ from { started = 1 }
    # From the line that names the temporary file of a rewrite in place, just
    # before the file is touched, every call is marked as the rewrite'"'"'s.
    /^write\(2, "quorvane: .* is rewritten/ { rewrite = 1 }
    started && name != "exit_group" { print name ":" count[name] (rewrite ? ":rewrite" : "") }
  ' "$trace")
  [ -n "$points" ] || fail "$scenario: no system call after the temporary file was made"
  rewrite_calls=$(printf '%s\n' $points | grep -c ':rewrite$')
  trace=/dev/null
  calls=0 incomplete=0 kept_old=0 failed_runs=0 ended_runs=0 signal_runs=0 killed_torn=0 n=0
  for point in $points; do
    calls=$((calls + 1))
    in_rewrite=""
    case $point in *:rewrite) in_rewrite=1 point=${point%:rewrite} ;; esac
    name=${point%%:*}
    when=${point#*:}
    traced=$name
    [ "$scenario" = grow-without-fallocate ] && traced=$name,fallocate
    # ENOSPC goes to every call that works on a file, a name or a
    # descriptor. The others (memory, process ids, signal masks) never fail
    # with it, and the C library and the sanitizers take a failure there for
    # a value: an address, a process id.
    case $name in
      open | openat | creat | read | pread64 | readv | write | pwrite64 | writev | fsync | fdatasync | \
        fallocate | ftruncate | rename | renameat | renameat2 | unlink | unlinkat | close | fstat | \
        newfstatat | statx | lseek | fchmod | fchown | fcntl | dup | dup3 | readlink | readlinkat | ioctl | \
        listxattr | getxattr | fsetxattr)
        prepare "$scenario"
        run -e "trace=$traced" -e "inject=$name:error=ENOSPC:when=$when"
        status=$?
        [ "$status" -ne 0 ] && failed_runs=$((failed_runs + 1))
        check "$status" "$scenario, ENOSPC at $point"
        ;;
    esac
    if [ -n "$in_rewrite" ]; then
      for signal in $signals KILL; do send "$point" "$signal"; done
    else
      set -- $signals
      shift $((n % 5))
      send "$point" "$1"
    fi
    n=$((n + 1))
  done
  echo "$scenario: $calls system calls ($rewrite_calls of the rewrite in place); ENOSPC failed $failed_runs" \
    "runs, a signal ended $ended_runs of $signal_runs; $kept_old left the old bytes, $incomplete an" \
    "incomplete file with the output kept, $killed_torn a torn file after SIGKILL with the output named"
  # The faults must have been felt: most calls fail the run when they fail,
  # and a signal ends it wherever it comes.
  [ "$failed_runs" -gt 0 ] && [ "$kept_old" -gt 0 ] || fail "$scenario: no injected fault failed the run"
  [ "$ended_runs" -eq "$signal_runs" ] ||
    fail "$scenario: $((signal_runs - ended_runs)) of $signal_runs signals did not end the run"
  case $scenario in
    rename) ;;
    *) [ "$rewrite_calls" -gt 0 ] || fail "$scenario: no call of a rewrite in place" ;;
  esac
  [ "$failures" -eq 0 ]
}

# The scenarios run side by side, each in its own directory. Commands run in
# the background ignore SIGINT and SIGQUIT (and so does the tool, rightly):
# the signals sent are others that end a run.
# Every signal whose default action ends a process, but SIGINT and SIGQUIT,
# and SIGKILL, which is sent on its own; the real-time ones by number, from
# the C library's SIGRTMIN (34 on Linux: 32 and 33 are its own) to SIGRTMAX.
# The first five are the ones sent in turn before a rewrite begins.
signals="TERM HUP PIPE USR1 ALRM USR2 XCPU XFSZ VTALRM PROF IO PWR STKFLT ABRT $(seq 34 64)"
scenarios="grow shrink grow-without-fallocate rename locked-directory"
for scenario in $scenarios; do
  (faults "$scenario" > "$scenario.log" 2>&1) &
done
wait
for scenario in $scenarios; do
  cat "$scenario.log"
  grep -q '^FAILED' "$scenario.log" && failures=$((failures + 1))
done

# A file bind-mounted onto its name (as containers mount them) cannot be
# replaced: rename fails with EBUSY, and the file is rewritten in place, as
# `>` writes it. Injected here; with a real bind mount too, where the run may
# make a mount namespace of its own.
mkdir bind-mount
cp old-short bind-mount/out
inode=$(stat -c %i bind-mount/out)
strace -qq -o /dev/null -e inject=rename,renameat,renameat2:error=EBUSY "$tool" in.csv --output bind-mount/out \
  2> bind-mount/err || fail "EBUSY from rename: the run failed: $(cat bind-mount/err)"
cmp -s bind-mount/out new && [ "$(stat -c %i bind-mount/out)" = "$inode" ] ||
  fail "EBUSY from rename: the file was not rewritten in place with the new output"
[ -z "$(find bind-mount -name '.quorvane-*')" ] || fail "EBUSY from rename: a temporary file was left"
cp old-short bind-mount/source
printf 'old\n' > bind-mount/mounted
if unshare -m true 2> /dev/null; then
  unshare -m sh -c 'mount --bind bind-mount/source bind-mount/mounted && "$1" in.csv --output bind-mount/mounted &&
    cmp -s bind-mount/mounted new' sh "$tool" 2> bind-mount/err ||
    fail "a real bind mount: not written: $(cat bind-mount/err)"
  cmp -s bind-mount/source new || fail "a real bind mount: the mounted file does not hold the new output"
else
  echo "bind-mount: no mount namespace may be made here; EBUSY was injected only"
fi

[ "$failures" -eq 0 ] && echo "all output-fault checks passed"
[ "$failures" -eq 0 ]
