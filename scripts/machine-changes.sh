# Sourced by the scripts that change the machine beyond this folder
# (packages, apt sources, dpkg's architectures, binfmt_misc, Wine's folders):
# each change is said on one line as it happens, so that it reaches the
# terminal even from a step whose own output goes to a log, and recorded
# where scripts/undo-setup.sh finds it to take it back.
#
# The line goes to standard error, or, when DESKBAKE_CHANGES_LOG names a file,
# to the end of that file: scripts/test.sh sets it, keeps each step's output
# in a log of its own, and prints each new line of that file on the terminal
# within a second.
# Usage: say_change TEXT...
say_change() {
  if [ -n "${DESKBAKE_CHANGES_LOG:-}" ]; then
    echo "$*" >>"$DESKBAKE_CHANGES_LOG"
  else
    echo "$*" >&2
  fi
}

# The record of the changes: one a line, its kind and its fields separated by
# tabs, added as each change is made. It lives outside the repository, since
# the build folders may be gone before the undo, in /var/lib (the machine's
# state, kept across reboots) unless DESKBAKE_SETUP_RECORD names another file.
# The kinds, and what scripts/undo-setup.sh does with each:
#   package NAME:ARCH        installed by name: purged
#   pulled NAME:ARCH         installed because a named one needs it: purged
#   upgraded NAME:ARCH OLD NEW  upgraded in place: stays (said so)
#   replaced NAME:ARCH OLD   removed by apt to make way: stays gone (said so)
#   architecture ARCH        added to dpkg: removed after its packages
#   list PATH                an apt source list added: removed
#   binfmt-mount PATH        binfmt_misc mounted there: unmounted
#   binfmt PATH              a binfmt_misc entry registered: unregistered
#   wine-prefix PATH         a Wine prefix made: removed
#   wine-server-folder PATH  the folder of a prefix's Wine server: removed
setup_record=${DESKBAKE_SETUP_RECORD:-/var/lib/deskbake-setup/changes}

# Adds one change to the record, once: a line already there is not added
# again. Usage: record_change KIND FIELD...
record_change() {
  local line sudo_cmd=()
  line=$(
    IFS=$'\t'
    echo "$*"
  )
  if [ "$(id -u)" -ne 0 ] && [ ! -w "${setup_record%/*}" ]; then
    sudo_cmd=(sudo)
  fi
  if [ ! -f "$setup_record" ]; then
    "${sudo_cmd[@]}" mkdir -p "${setup_record%/*}"
    printf '%s\n' "# What deskbake's setup scripts changed on this machine, one change a line;" \
      "# scripts/undo-setup.sh takes it back. Kept until then: do not edit." |
      "${sudo_cmd[@]}" tee "$setup_record" >/dev/null
  fi
  if ! grep -q -x -F -e "$line" "$setup_record"; then
    echo "$line" | "${sudo_cmd[@]}" tee -a "$setup_record" >/dev/null
  fi
}

# Every installed package, fully named (NAME:ARCH), with its version, one a
# line and sorted, as the record compares them before and after an install.
installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture} ${Version}\n' 2>/dev/null |
    awk '$1 == "ii" {print $2, $3}' | LC_ALL=C sort
}

# Records what an install changed against BEFORE (what installed_packages
# printed before it): each package new to the machine, as installed by name
# when it is one of NAMES (NAME or NAME:ARCH, as given to apt-get) and as
# pulled in otherwise, each upgraded and each removed. Prints the counts as
# "NEW NAMED UPGRADED REPLACED". Usage: record_package_changes BEFORE NAME...
record_package_changes() {
  local before=$1
  shift
  local native after package version old new=0 named=0 upgraded=0 replaced=0
  native=$(dpkg --print-architecture)
  after=$(installed_packages)
  while read -r package version; do
    [ -n "$package" ] || continue
    if printf '%s\n' "$@" | grep -q -x -F -e "$package" -e "${package%:"$native"}" -e "${package%:all}"; then
      record_change package "$package"
      named=$((named + 1))
    else
      record_change pulled "$package"
    fi
    new=$((new + 1))
  done < <(LC_ALL=C join -v 1 <(echo "$after") "$before")
  while read -r package version old; do
    [ -n "$package" ] || continue
    record_change upgraded "$package" "$old" "$version"
    upgraded=$((upgraded + 1))
  done < <(LC_ALL=C join <(echo "$after") "$before" | awk '$2 != $3')
  while read -r package old; do
    [ -n "$package" ] || continue
    record_change replaced "$package" "$old"
    replaced=$((replaced + 1))
  done < <(LC_ALL=C join -v 2 <(echo "$after") "$before")
  echo "$new $named $upgraded $replaced"
}
