#!/bin/sh
# --output on a file system that is really full, not one told so: an ext4
# image of 8 MiB on a loop device, filled to leave less room than the output
# needs. The run must fail, each name of the file must hold its old bytes,
# no temporary file may be left, and the file system must have the room it
# had before (to ext4's own block or two): a rewrite in place reserves the
# new content's space first, and a reservation that fails part of the way
# must be given back.
#   check_output_full_disk.sh QUORVANE WORK_DIR
# Exits 77 (skipped) where an image cannot be made and mounted (not root,
# no loop devices, no mkfs.ext4).
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$2
rm -rf "$work"
mkdir -p "$work/disk"
cd "$work" || exit 1
skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "mounting an image needs root"
command -v mkfs.ext4 > /dev/null || skip "mkfs.ext4 is not installed"
truncate -s 8M image && mkfs.ext4 -q image 2> /dev/null || skip "mkfs.ext4 cannot make an image"
mount -o loop image disk 2> /dev/null || skip "the image cannot be mounted on a loop device here"
trap 'umount "$work/disk" 2> /dev/null' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# About 480 KB of output, against about 300 KB of room.
{ printf 'close\n' && seq 100000 130000; } > big.csv
room() { sync && df --output=avail -k disk | tail -1 | tr -d ' '; }
# The directory's own blocks are kept once it has grown: grow it beforehand,
# so that the temporary file's name costs no room of its own.
for k in $(seq 1 64); do : > "disk/.grow-the-directory-beforehand-$k"; done
rm -f disk/.grow-the-directory-beforehand-*
avail=$(room)
dd if=/dev/zero of=disk/filler bs=1k count=$((avail - 300)) 2> /dev/null

# One file with two names, rewritten in place, by root: root may use the
# blocks that ext4 keeps back for it, and there the failing reservation gets
# part of its space before it fails. Then one with one name, replaced by a
# rename, by a user (nobody), whose room is what df shows.
chmod 777 disk
for names in 2 1; do
  printf 'old\n' > disk/out
  as=""
  if [ "$names" -eq 2 ]; then
    ln disk/out disk/out2
  else
    chown 65534:65534 disk/out
    as="setpriv --reuid=65534 --regid=65534 --clear-groups"
  fi
  before=$(room)
  $as "$tool" big.csv --output disk/out 2> err
  status=$?
  after=$(room)
  what="a full disk, a file of $names name(s)"
  [ "$status" -ne 0 ] || fail "$what: exit 0"
  grep -q 'No space left on device' err || fail "$what: the message: $(cat err)"
  [ "$(cat disk/out)" = old ] || fail "$what: the file no longer holds its old bytes"
  [ "$names" -eq 1 ] || [ "$(cat disk/out2)" = old ] || fail "$what: the second name no longer holds the old bytes"
  leftover=$(find disk -name '.quorvane-*')
  [ -z "$leftover" ] || fail "$what: left behind: $leftover"
  # A reservation that is not given back keeps hundreds of KiB (the room,
  # up to the output's size) in the target's blocks. ext4 may keep a block or
  # two of its own past the run (the extent block of a tree that grew while
  # the reservation was made, a preallocation that moved), so the room may be
  # up to 4 KiB short, and the target may hold that much beyond its data.
  [ $((before - after)) -le 4 ] || fail "$what: the file system had $before KiB free before the run, $after after"
  held=$(($(stat -c '%b * %B' disk/out) / 1024))
  [ "$held" -le 5 ] || fail "$what: the file of 4 bytes holds $held KiB"
  rm -f disk/out disk/out2
done

[ "$failures" -eq 0 ] && echo "all full-disk checks passed"
[ "$failures" -eq 0 ]
