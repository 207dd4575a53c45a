#!/usr/bin/env bash
# The record of the setup's changes and scripts/undo-setup.sh, on a scratch
# machine: a scratch record, a scratch root standing for /, and stand-ins for
# dpkg, dpkg-query, apt-get, umount and Wine's server that keep the package
# state in a file and write each command they are given to a list. Nothing
# of the machine the test runs on is read or changed but the scratch folder.
# The setup's own code (scripts/machine-changes.sh) writes the record; the
# undo must then run exactly the expected commands, remove the paths the
# setup made and keep every other, refuse the names it cannot trust, and
# find nothing left to do the second time.
# Usage: undo_setup_test.sh REPOSITORY
set -uo pipefail
repository=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/deskbake-undo-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
fake=$scratch/fake
mkdir -p "$root" "$fake/bin"
export FAKE_DPKG=$fake
export DESKBAKE_SETUP_RECORD=$scratch/record/changes
export DESKBAKE_UNDO_ROOT=$root
export PATH=$fake/bin:$PATH
unset DESKBAKE_CHANGES_LOG

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# --- The stand-ins. The package state, $fake/packages: "NAME:ARCH VERSION
# FLAG" a line, FLAG "essential" (dpkg removes it only when forced), "needed"
# (dpkg will not remove it: something still depends on it) or "-".
cat >"$fake/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# dpkg-query -W -f=FORMAT [PACKAGE]
format=${2#-f=}
if [ $# -ge 3 ]; then
  lines=$(awk -v p="$3" '$1 == p' "$FAKE_DPKG/packages")
  [ -n "$lines" ] || exit 1
else
  lines=$(cat "$FAKE_DPKG/packages")
fi
while read -r package version flag; do
  essential=no
  [ "$flag" = essential ] && essential=yes
  out=${format//'${db:Status-Abbrev}'/ii }
  out=${out//'${Package}'/${package%:*}}
  out=${out//'${Architecture}'/${package#*:}}
  out=${out//'${Version}'/$version}
  out=${out//'${Essential}'/$essential}
  out=${out//'${Protected}'/no}
  printf '%b' "$out"
done <<<"$lines"
EOF
cat >"$fake/bin/dpkg" <<'EOF'
#!/usr/bin/env bash
case "$1" in
  --print-architecture) echo amd64; exit 0 ;;
  --print-foreign-architectures) cat "$FAKE_DPKG/architectures"; exit 0 ;;
esac
echo "dpkg $*" >>"$FAKE_DPKG/commands"
status=0
case "$1" in
  --purge)
    shift
    forced=no
    while [[ $1 == --force-* ]]; do forced=yes; shift; done
    for package in "$@"; do
      flag=$(awk -v p="$package" '$1 == p { print $3 }' "$FAKE_DPKG/packages")
      if [ "$flag" = needed ] || { [ "$flag" = essential ] && [ $forced = no ]; }; then
        echo "dpkg: dependency problems prevent removal of $package" >&2
        status=1
        continue
      fi
      awk -v p="$package" '$1 != p' "$FAKE_DPKG/packages" >"$FAKE_DPKG/rest" && mv "$FAKE_DPKG/rest" "$FAKE_DPKG/packages"
    done
    ;;
  --remove-architecture)
    if grep -q ":$2 " "$FAKE_DPKG/packages"; then
      echo "dpkg: error: cannot remove architecture '$2' currently in use by the database" >&2
      exit 2
    fi
    grep -v -x -F "$2" "$FAKE_DPKG/architectures" >"$FAKE_DPKG/rest"
    mv "$FAKE_DPKG/rest" "$FAKE_DPKG/architectures"
    ;;
esac
exit "$status"
EOF
for program in apt-get umount; do
  printf '#!/usr/bin/env bash\necho "%s $*" >>"$FAKE_DPKG/commands"\n' "$program" >"$fake/bin/$program"
done
mkdir -p "$root/usr/lib/wine"
printf '#!/usr/bin/env bash\necho "wineserver $* in $WINEPREFIX" >>"$FAKE_DPKG/commands"\n' \
  >"$root/usr/lib/wine/wineserver32"
chmod +x "$fake/bin/"* "$root/usr/lib/wine/wineserver32"

# --- The scratch machine before the setup.
cat >"$fake/packages" <<'EOF'
base-files:amd64 12.4 essential
coreutils:amd64 9.1-1 -
libc6:amd64 2.36-9 -
oldpkg:amd64 1.0 -
EOF
: >"$fake/architectures"
: >"$fake/commands"
mkdir -p "$root/etc/apt/sources.list.d" "$root/proc/sys/fs/binfmt_misc" "$root/tmp/wine-Other9" \
  "$root/root/.wine" "$root/work/repo"
echo "deb http://example.org/ bookworm main" >"$root/etc/apt/sources.list.d/theirs.list"
touch "$root/proc/sys/fs/binfmt_misc/"{register,status,python3}
echo "wine-Other9" >"$root/root/.wine/wineserver"

# --- The setup, through its own record keeping: an install that named
# three packages, one of them of the foreign architecture, pulled in a fourth,
# upgraded libc6 in place and removed oldpkg; then the other changes as the
# scripts record them, one of them twice.
(
  source "$repository/scripts/machine-changes.sh"
  installed_packages >"$scratch/before"
  cat >"$fake/packages" <<'EOF'
base-files:amd64 12.4 essential
coreutils:amd64 9.1-1 -
g++-mingw-w64-i686:all 12.2.0-14 -
libc6:amd64 2.36-9+deb12u10 -
libc6:i386 2.36-9+deb12u10 essential
wine32:i386 8.0~repack-4 -
wine:amd64 8.0~repack-4 -
EOF
  echo "$(record_package_changes "$scratch/before" wine wine32:i386 g++-mingw-w64-i686)" >"$scratch/counts"
  record_change architecture i386
  record_change list /etc/apt/sources.list.d/deskbake-backports.list
  record_change list /etc/apt/sources.list.d/deskbake-sources.list
  record_change binfmt /proc/sys/fs/binfmt_misc/qemu-i386
  record_change binfmt-mount /proc/sys/fs/binfmt_misc
  record_change wine-prefix /work/repo/build-wine
  record_change wine-server-folder /tmp/wine-Abc123
  record_change wine-server-folder /tmp/wine-Abc123
)
echo i386 >"$fake/architectures"
touch "$root/etc/apt/sources.list.d/deskbake-"{backports,sources}.list "$root/proc/sys/fs/binfmt_misc/qemu-i386"
mkdir -p "$root/work/repo/build-wine/drive_c" "$root/tmp/wine-Abc123"
touch "$root/work/repo/build-wine/system.reg"

check "the install counts 4 new packages, 3 of them named, 1 upgraded and 1 removed" \
  test "$(cat "$scratch/counts")" = "4 3 1 1"
expected_record=$(printf '%s\n' \
  $'package\tg++-mingw-w64-i686:all' \
  $'pulled\tlibc6:i386' \
  $'package\twine32:i386' \
  $'package\twine:amd64' \
  $'upgraded\tlibc6:amd64\t2.36-9\t2.36-9+deb12u10' \
  $'replaced\toldpkg:amd64\t1.0' \
  $'architecture\ti386' \
  $'list\t/etc/apt/sources.list.d/deskbake-backports.list' \
  $'list\t/etc/apt/sources.list.d/deskbake-sources.list' \
  $'binfmt\t/proc/sys/fs/binfmt_misc/qemu-i386' \
  $'binfmt-mount\t/proc/sys/fs/binfmt_misc' \
  $'wine-prefix\t/work/repo/build-wine' \
  $'wine-server-folder\t/tmp/wine-Abc123')
check "the record names each change once, the named packages apart from those pulled in" \
  test "$(grep -v '^#' "$DESKBAKE_SETUP_RECORD")" = "$expected_record"

# --- The undo.
bash "$repository/scripts/undo-setup.sh" >"$scratch/first.out" 2>&1
status=$?
cat "$scratch/first.out"
check "the undo ends with status 0" test "$status" = 0
expected_commands="wineserver -k in $root/work/repo/build-wine
dpkg --purge --force-remove-essential --force-remove-protected g++-mingw-w64-i686:all wine32:i386 wine:amd64 libc6:i386
dpkg --remove-architecture i386
apt-get update -qq"
check "it runs exactly the expected commands, packages before the architecture" \
  test "$(cat "$fake/commands")" = "$expected_commands"
check "the packages left are those of before, libc6 upgraded" test "$(cat "$fake/packages")" = "base-files:amd64 12.4 essential
coreutils:amd64 9.1-1 -
libc6:amd64 2.36-9+deb12u10 -"
check "dpkg has no foreign architecture left" test ! -s "$fake/architectures"
for made in work/repo/build-wine tmp/wine-Abc123 etc/apt/sources.list.d/deskbake-backports.list \
  etc/apt/sources.list.d/deskbake-sources.list; do
  check "/$made, which the setup made, is removed" test ! -e "$root/$made"
done
for kept in work/repo tmp/wine-Other9 root/.wine etc/apt/sources.list.d/theirs.list \
  proc/sys/fs/binfmt_misc/python3 usr/lib/wine/wineserver32; do
  check "/$kept, which the setup did not make, is kept" test -e "$root/$kept"
done
check "the binfmt_misc entry the setup registered is told -1" \
  test "$(cat "$root/proc/sys/fs/binfmt_misc/qemu-i386")" = -1
check "it says libc6 stays upgraded, and what it was" grep -q -F "libc6:amd64 2.36-9+deb12u10 (was 2.36-9)" "$scratch/first.out"
check "it names root's own ~/.wine and the folder of its server" \
  grep -q -F "rm -rf /root/.wine /tmp/wine-Other9" "$scratch/first.out"
check "it leaves binfmt_misc mounted while it holds another entry" \
  grep -q -F "Left binfmt_misc mounted on /proc/sys/fs/binfmt_misc" "$scratch/first.out"
check "the record is removed" test ! -e "$DESKBAKE_SETUP_RECORD"

bash "$repository/scripts/undo-setup.sh" >"$scratch/second.out" 2>&1
status=$?
check "a second undo ends with status 0, saying there is nothing left to undo" \
  bash -c '[ "$1" = 0 ] && grep -q "^Nothing left to undo" "$2"' - "$status" "$scratch/second.out"
check "a second undo runs no command" test "$(cat "$fake/commands")" = "$expected_commands"

# --- Names the undo must not trust, and packages dpkg keeps: it removes
# nothing, runs dpkg only on what may go, and keeps every line for later.
echo "usr-lib:i386 1.0 -" >>"$fake/packages"
echo "needed:amd64 1.0 needed" >>"$fake/packages"
echo i386 >"$fake/architectures"
mkdir -p "$root/work/not-a-prefix" "$root/tmp/wine-x" "$(dirname "$DESKBAKE_SETUP_RECORD")"
touch "$root/work/not-a-prefix/notes"
ln -s /tmp/wine-Other9 "$root/tmp/wine-Link1"
: >"$fake/commands"
{
  echo "# heading"
  printf '%s\n' $'wine-prefix\t' $'wine-prefix\t/' $'wine-prefix\t/work/repo/../repo' $'wine-prefix\t/work//repo' \
    $'wine-prefix\t/work/not-a-prefix' $'wine-server-folder\t/tmp/' $'wine-server-folder\t/tmp/wine-' \
    $'wine-server-folder\t/tmp/wine-x/..' $'wine-server-folder\t/tmp/wine-Link1' $'list\t/etc/passwd' \
    $'list\t/etc/apt/sources.list.d/../../passwd' $'binfmt\t/proc/sys/fs/binfmt_misc/../../../../etc/passwd' \
    $'pulled\tbase-files:amd64' $'pulled\tneeded:amd64' $'architecture\ti386'
} >"$DESKBAKE_SETUP_RECORD"
cp "$DESKBAKE_SETUP_RECORD" "$scratch/hostile-record"
(cd "$root" && find . | LC_ALL=C sort) >"$scratch/tree-before"
bash "$repository/scripts/undo-setup.sh" >"$scratch/hostile.out" 2>&1
status=$?
cat "$scratch/hostile.out"
check "with changes it cannot undo, it ends with status 1" test "$status" = 1
check "it removes no path" bash -c 'diff "$1" <(cd "$2" && find . | LC_ALL=C sort)' - "$scratch/tree-before" "$root"
check "it purges only what dpkg may remove, keeps the architecture in use and updates nothing" \
  test "$(cat "$fake/commands")" = "dpkg --purge needed:amd64"
check "every line stays in the record for the next run" cmp "$scratch/hostile-record" "$DESKBAKE_SETUP_RECORD"
check "it says why it keeps base-files, needed and the i386 architecture" bash -c \
  'grep -q "Kept base-files:amd64: dpkg counts it as essential" "$1" && grep -q "Kept 1 package of them.*needed:amd64" "$1" &&
   grep -q "Kept the i386 architecture in dpkg: packages of it are still there: usr-lib:i386" "$1"' - "$scratch/hostile.out"

echo "undo-setup: $failures failed"
[ "$failures" -eq 0 ]
