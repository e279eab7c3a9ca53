#!/bin/sh
# check_fresh_machine.sh: the documented ways in, each run as written in a new
# Debian 12 root that has no compiler and no -dev package, as a new user's
# machine would be:
#   example  the README's scripts/example, then its install lines and command;
#   python   docs/python.md's apt-get and venv lines (pip builds the library);
#   wheel    a wheel built here, installed with docs/python.md's line on a root
#            with only python3-pip, python3-venv, numpy and pandas;
#   npm      the packed npm package, unpacked on a root with only Debian's
#            nodejs (node 18);
#   r        docs/r.md's install lines (apt-get through sudo, bootstrap, build,
#            install), then read_prices and the indicators in Rscript.
# Each step checks what it prints and its indicators against the command's
# golden output on the sample, tests/tool/golden/sample-indicators.csv.
#
#   tests/fresh-machine/check_fresh_machine.sh [STEP...]   # as root, from any folder
#
# One minimal root (mmdebstrap --variant=minbase) is made once and kept in
# build/fresh-machine/; each step unpacks a new copy of it, and the project's
# tracked and new files (as a commit of them would hold) into /project. The
# npm step needs web/dist/ from the wasm preset. Each root lives in a mount
# namespace of its own, so that its /proc is unmounted however the step ends,
# before the root is removed. Apt fetches from Debian's mirrors, so the
# machine needs their network.
set -eu
project=$(cd "$(dirname "$0")/../.." && pwd)
here="$project/tests/fresh-machine"
work="$project/build/fresh-machine"
steps=${*:-example python wheel npm r}

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-machine test skipped: it runs as root (it unpacks roots and chroots into them)" >&2
  exit 0
fi
command -v mmdebstrap >/dev/null 2>&1 || { echo "fresh-machine test: mmdebstrap is needed (scripts/ensure-packages fresh-machine)" >&2; exit 1; }
mkdir -p "$work"
tarball="$work/bookworm-minbase.tar"
if [ ! -s "$tarball" ]; then
  mmdebstrap --quiet --format=tar --variant=minbase --include=ca-certificates bookworm "$tarball.part"
  mv "$tarball.part" "$tarball"
fi

# The project's files as a clone would hold them once committed: tracked and
# untracked but not ignored, without the build trees.
export_project() {
  mkdir -p "$1"
  (cd "$project" && git ls-files -z --cached --others --exclude-standard |
     tar --null --files-from=- --ignore-failed-read --warning=no-failed-read -cf - | tar -xf - -C "$1")
}

# The block of fenced shell lines that follows the first line of PAGE that
# holds TEXT.
block_after() {
  awk -v text="$2" 'index($0, text) { seen = 1 } seen && /^```/ { if (inside) exit; inside = 1; next } inside' "$1"
}

# in_root NAME SCRIPT [FILE...]: runs SCRIPT with sh -eu in /project of a new
# root, as root, with apt answering yes (the docs' lines are typed at a
# terminal), and the FILEs in its /tmp. Its output goes to
# build/fresh-machine/NAME.log.
in_root() {
  name=$1
  script=$2
  shift 2
  root="$work/root-$name"
  rm -rf "$root"
  mkdir -p "$root"
  tar -xf "$tarball" -C "$root"
  export_project "$root/project"
  [ $# -eq 0 ] || cp "$@" "$root/tmp/"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  echo 'APT::Get::Assume-Yes "true";' > "$root/etc/apt/apt.conf.d/90assume-yes"
  echo "fresh-machine test: $name" >&2
  status=0
  unshare --mount --propagation private --fork sh -c '
    mount -t proc proc "$1/proc" && exec chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
      DEBIAN_FRONTEND=noninteractive PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      /bin/sh -euc "cd /project && apt-get update -qq && $2"' sh "$root" "$script" > "$work/$name.log" 2>&1 || status=$?
  if grep -q " $root/" /proc/mounts; then
    echo "fresh-machine test: $root is still mounted; left in place" >&2
    return 1
  fi
  rm -rf "$root"
  if [ "$status" -ne 0 ]; then
    echo "fresh-machine test: $name failed (exit $status); its last lines (all in $work/$name.log):" >&2
    tail -n 20 "$work/$name.log" >&2
    return 1
  fi
}

# expect NAME LINE: the step's output holds LINE, an extended regular
# expression matched against whole lines.
expect() {
  grep -qxE -- "$2" "$work/$1.log" || {
    echo "fresh-machine test: $1 did not print a line '$2' ($work/$1.log)" >&2
    return 1
  }
}
# The packages of one group of scripts/debian-packages.
group() {
  "$project/scripts/ensure-packages" --print "$1"
}
# A literal line as an extended regular expression.
literally() {
  printf '%s\n' "$1" | sed 's/[][\\.^$*+?(){}|]/\\&/g'
}

golden_last=$(tail -n 1 "$project/tests/tool/golden/sample-indicators.csv")
# The package in the virtual environment of the docs' lines, on Debian 12's Python.
package_line="quorvane [0-9.]+ from /root/venv/lib/python3\.[0-9]+/site-packages/quorvane/__init__\.py: 3000 rows, the golden bits"
for step in $steps; do
  case $step in
    example)
      install_lines=$(block_after "$project/README.md" '`scripts/example` builds it in')
      in_root example "scripts/example
        cmp build/sample-indicators.csv tests/tool/golden/sample-indicators.csv
        $install_lines
        quorvane examples/sample-prices.csv | tail -n 1"
      expect example "date,close,phasor,cycle_period,trend_state"
      expect example "$(literally '... all 3000 rows in build/sample-indicators.csv')"
      expect example "$(literally "$golden_last")"
      ;;
    python)
      install_lines=$(block_after "$project/docs/python.md" '## Installing')
      # The page's apt-get line is the library, prices and python groups of the one list.
      groups="$(group library) $(group prices) $(group python)"
      [ "$(printf '%s\n' "$install_lines" | head -n 1)" = "apt-get install $groups" ] ||
        { echo "fresh-machine test: docs/python.md's apt-get line is not 'apt-get install $groups'" >&2; exit 1; }
      in_root python "$install_lines
        ~/venv/bin/python tests/fresh-machine/check_python_package.py"
      expect python "$package_line"
      ;;
    wheel)
      rm -rf "$work/wheel-source" "$work/dist"
      export_project "$work/wheel-source"
      python=/usr/bin/python3
      [ -x "$python" ] || python=python3
      (cd "$work/wheel-source" && QUORVANE_CMAKE_BUILD_DIR="$work/wheel-cmake" \
         "$python" -m build --wheel --no-isolation --outdir "$work/dist" . > "$work/wheel-build.log" 2>&1) ||
        { echo "fresh-machine test: the wheel did not build ($work/wheel-build.log)" >&2; exit 1; }
      rm -rf "$work/wheel-source"
      install_line=$(block_after "$project/docs/python.md" 'needs no compiler where it is installed' | sed -n 2p)
      wheel=$(ls "$work"/dist/quorvane-*.whl)
      in_root wheel "apt-get install -qq --no-install-recommends python3-pip python3-venv python3-numpy python3-pandas > /dev/null
        for tool in cc c++ gcc g++ cmake make; do ! command -v \$tool > /dev/null || { echo \"\$tool is here\"; exit 1; }; done
        (cd /tmp && $install_line)
        ~/venv/bin/python tests/fresh-machine/check_python_package.py
        if ~/venv/bin/pip install --no-build-isolation --no-deps . > /tmp/pip.log 2>&1; then exit 1; fi
        ! grep -q Traceback /tmp/pip.log
        cat /tmp/pip.log" "$wheel"
      expect wheel "$package_line"
      # From the repository without a compiler, pip stops with the one line that names the packages.
      expect wheel " *$(literally "quorvane: building the library needs cmake, make, c++, which this machine lacks; on Debian: apt-get install $(group library) $(group prices)")"
      ;;
    npm)
      [ -s "$project/web/dist/quorvane-simd128.wasm" ] ||
        { echo "fresh-machine test: npm needs web/dist/ (cmake --workflow --preset wasm)" >&2; exit 1; }
      rm -f "$work"/quorvane-*.tgz
      (cd "$project/web" && npm pack --silent --pack-destination "$work" > /dev/null)
      package=$(ls "$work"/quorvane-*.tgz)
      in_root npm "apt-get install -qq --no-install-recommends nodejs > /dev/null
        ! command -v npm > /dev/null || { echo 'npm is here'; exit 1; }
        mkdir -p /app/node_modules/quorvane
        tar -xzf /tmp/$(basename "$package") --strip-components=1 -C /app/node_modules/quorvane
        cp tests/fresh-machine/check_npm_package.mjs /app/
        node /app/check_npm_package.mjs examples/sample-prices.csv tests/tool/golden/sample-indicators.csv" "$package"
      expect npm "quorvane on node v18\.[0-9.]+: 3000 rows, the golden bits"
      ;;
    r)
      install_lines=$(block_after "$project/docs/r.md" '## Installing')
      # The page's apt-get line (two lines, joined) is the library, prices and r groups of the one list.
      groups="$(group library) $(group prices) $(group r)"
      apt_line=$(printf '%s\n' "$install_lines" | sed -n '1{N;s/ *\\\n */ /;p}')
      [ "$apt_line" = "sudo apt-get install $groups" ] ||
        { echo "fresh-machine test: docs/r.md's apt-get line is not 'sudo apt-get install $groups'" >&2; exit 1; }
      # The page is written for a user with sudo, which a minimal root lacks.
      in_root r "apt-get install -qq sudo > /dev/null
        $install_lines
        Rscript tests/fresh-machine/check_r_package.R"
      expect r "quorvane [0-9.]+ for R 4\.2\.[0-9]+: 3000 rows, the golden bits"
      ;;
    *) echo "fresh-machine test: no step '$step' (example, python, wheel, npm, r)" >&2; exit 2 ;;
  esac
  echo "fresh-machine test: $step passed" >&2
done
