#!/usr/bin/env bash
# Takes back what the setup scripts changed on this machine, exactly as they
# recorded it when they made each change (scripts/machine-changes.sh), and
# nothing else: the Wine prefixes and their server folders they made, the
# packages they installed by name and those they pulled in, the i386
# architecture, the apt source lists and the binfmt_misc entry. Says each step
# as it takes it, then what it leaves and why (packages upgraded in place,
# root's own ~/.wine, apt's cache, the build folders). A change taken back
# leaves the record; a change that could not be stays in it, and the next run
# tries it again, so a second run after a whole undo has nothing left to do.
# Run as root: bash scripts/undo-setup.sh
#
# DESKBAKE_SETUP_RECORD names another record; DESKBAKE_UNDO_ROOT names a
# folder that stands for / in every path the undo reads or removes
# (tests/undo_setup_test.sh runs it so, with stand-ins for dpkg and apt-get).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/machine-changes.sh"

root=${DESKBAKE_UNDO_ROOT:-}
if [ -n "$root" ] && { [[ $root != /?* ]] || [ ! -d "$root" ]; }; then
  echo "undo-setup: DESKBAKE_UNDO_ROOT=$root is not the absolute path of a folder" >&2
  exit 2
fi
if [ -z "$root" ] && [ "$(id -u)" -ne 0 ]; then
  echo "undo-setup: run it as root (it removes packages and dpkg's architectures)" >&2
  exit 2
fi

if ! grep -q -v '^#' "$setup_record" 2>/dev/null; then
  # A record with its heading alone goes too.
  [ ! -f "$setup_record" ] || rm -f -- "$setup_record"
  echo "Nothing left to undo: $setup_record records no change by the setup scripts."
  exit 0
fi

tab=$'\t'
native=$(dpkg --print-architecture)
log=$(mktemp "${TMPDIR:-/tmp}/deskbake-undo-XXXXXX.log")
trap 'rm -f "$log"' EXIT

# The first fields of the record's lines of KIND, one line each, the fields
# separated by tabs. Usage: recorded KIND
recorded() {
  awk -F '\t' -v kind="$1" '$1 == kind { sub(/^[^\t]*\t/, ""); print }' "$setup_record"
}
# Takes the line KIND<tab>FIELDS out of the record: that change is undone.
# Usage: forget KIND FIELDS
forget() {
  local line="$1$tab$2" rest
  rest=$(mktemp "$setup_record.XXXXXX")
  grep -v -x -F -e "$line" "$setup_record" >"$rest" || true
  mv "$rest" "$setup_record"
}

# True when PATH is absolute, below / and reached without a "." or ".."
# step or an empty one: it can mean no other entry than itself.
plain_path() {
  [[ $1 == /?* && $1 != */ && $1 != *//* && ! $1 =~ (^|/)\.\.?(/|$) && $1 != *$'\n'* ]]
}

# Removes PATH, a folder the setup made, when it is still the plain folder it
# made, and says so. Usage: remove_folder WHAT PATH
remove_folder() {
  local what=$1 path=$2 target=$root$2
  if ! plain_path "$path"; then
    echo "Kept $what \"$path\": the record names no plain absolute path"
    return 1
  fi
  if [ ! -e "$target" ] && [ ! -L "$target" ]; then
    echo "$what $path is gone already"
    return 0
  fi
  if [ -L "$target" ] || [ ! -d "$target" ]; then
    echo "Kept $what $path: it is no longer the folder the setup made"
    return 1
  fi
  rm -rf -- "$target"
  echo "Removed $what $path"
}

# "1 package", "2 packages". Usage: counted N WORD
counted() {
  if [ "$1" -eq 1 ]; then echo "1 $2"; else echo "$1 $2s"; fi
}

# dpkg's state of a package: "ii" installed, "rc" its configuration left, and
# so on; nothing when dpkg does not know it.
package_state() {
  dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | tr -d ' ' || true
}

# --- Wine, while its programs are still there: the prefixes, then the
# folders of their servers.
wineserver_program=$root/usr/lib/wine/wineserver32
while IFS= read -r prefix; do
  target=$root$prefix
  if plain_path "$prefix" && [ -d "$target" ] && [ ! -L "$target" ]; then
    if [ ! -e "$target/system.reg" ] && [ ! -e "$target/dosdevices" ] && [ -n "$(ls -A "$target")" ]; then
      echo "Kept the Wine prefix $prefix: it holds neither system.reg nor dosdevices, as a prefix does"
      continue
    fi
    # Its server, if one still runs, ends first.
    if [ -x "$wineserver_program" ]; then
      WINEPREFIX=$target "$wineserver_program" -k </dev/null >/dev/null 2>&1 || true
    fi
  fi
  remove_folder "the Wine prefix" "$prefix" && forget wine-prefix "$prefix"
done < <(recorded wine-prefix)
while IFS= read -r folder; do
  if [[ ! $folder =~ ^/tmp/wine-[A-Za-z0-9]+$ ]]; then
    echo "Kept \"$folder\": a Wine server folder is named /tmp/wine-XXXXXX"
    continue
  fi
  remove_folder "Wine's server folder" "$folder" && forget wine-server-folder "$folder"
done < <(recorded wine-server-folder)

# --- The packages installed, by name and pulled in, purged in one dpkg run
# (dpkg takes them in the order their dependencies ask). dpkg refuses to
# remove a package that another one still needs: a package installed since
# that needs one of them keeps it, and says so. A package dpkg calls
# essential (or protected) is removed only where it is of a foreign
# architecture: the i386 C library and what it needs, which 32-bit Wine
# brought.
purge=()
force=()
for kind in package pulled; do
  while IFS= read -r package; do
    state=$(package_state "$package")
    if [ -z "$state" ] || [ "$state" = un ] || [ "$state" = pn ]; then
      forget "$kind" "$package"
      continue
    fi
    if dpkg-query -W -f='${Essential} ${Protected}\n' "$package" 2>/dev/null | grep -q yes; then
      case "$package" in
        *:"$native" | *:all)
          echo "Kept $package: dpkg counts it as essential to the system"
          continue
          ;;
      esac
      force=(--force-remove-essential --force-remove-protected)
    fi
    purge+=("$package")
  done < <(recorded "$kind")
done
if [ ${#purge[@]} -gt 0 ]; then
  named=$(recorded package | grep -c -x -F -f <(printf '%s\n' "${purge[@]}") || true)
  echo "Purging the $(counted ${#purge[@]} package) the setup installed ($named named, $((${#purge[@]} - named)) that they needed):" \
    "dpkg --purge ${force[*]:+${force[*]} }PACKAGES"
  dpkg --purge "${force[@]}" "${purge[@]}" </dev/null >"$log" 2>&1 || true
  kept=()
  for package in "${purge[@]}"; do
    state=$(package_state "$package")
    if [ -z "$state" ] || [ "$state" = un ] || [ "$state" = pn ]; then
      forget package "$package"
      forget pulled "$package"
    else
      kept+=("$package")
    fi
  done
  if [ ${#kept[@]} -gt 0 ]; then
    sed 's/^/    /' "$log"
    echo "Kept $(counted ${#kept[@]} package) of them, which dpkg would not remove (its words above): ${kept[*]}"
  fi
fi

# --- Upgrades and removals by apt, which stay.
# Only those still installed: one the setup installed too has gone above.
upgraded=$(recorded upgraded | while IFS= read -r line; do
  [ "$(package_state "${line%%"$tab"*}")" != ii ] || echo "$line"
done)
if [ -n "$upgraded" ]; then
  echo "Left as they are, $(counted "$(echo "$upgraded" | wc -l)" package) upgraded in place by apt, each a newer version" \
    "of the same package that the machine had (the older version is not kept to go back to):"
  echo "$upgraded" | awk -F '\t' '{ printf "    %s %s (was %s)\n", $1, $3, $2 }'
fi
replaced=$(recorded replaced)
if [ -n "$replaced" ]; then
  echo "Not installed again, $(counted "$(echo "$replaced" | wc -l)" package) apt removed to make way:"
  echo "$replaced" | awk -F '\t' '{ printf "    %s %s\n", $1, $2 }'
fi
while IFS= read -r line; do
  forget upgraded "$line"
done < <(recorded upgraded)
while IFS= read -r line; do
  forget replaced "$line"
done < <(recorded replaced)

# --- The architectures, once no package of theirs is left.
apt_changed=0
while IFS= read -r architecture; do
  if ! dpkg --print-foreign-architectures | grep -q -x -F -e "$architecture"; then
    echo "The $architecture architecture is gone from dpkg already"
    forget architecture "$architecture"
    continue
  fi
  others=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture}\n' 2>/dev/null |
    awk -v arch="$architecture" '$1 != "un" && $1 != "pn" && $2 ~ (":" arch "$") { print $2 }' | paste -sd ' ')
  if [ -n "$others" ]; then
    echo "Kept the $architecture architecture in dpkg: packages of it are still there: $others"
    continue
  fi
  if dpkg --remove-architecture "$architecture" >"$log" 2>&1; then
    echo "Removed the $architecture architecture from dpkg: dpkg --remove-architecture $architecture"
    forget architecture "$architecture"
    apt_changed=1
  else
    echo "Kept the $architecture architecture in dpkg: $(cat "$log")"
  fi
done < <(recorded architecture)

# --- The apt source lists, then apt's index without them.
while IFS= read -r list; do
  target=$root$list
  if ! plain_path "$list" || [[ $list != /etc/apt/sources.list.d/* ]]; then
    echo "Kept \"$list\": not an apt source list's path"
  elif [ -L "$target" ] || { [ -e "$target" ] && [ ! -f "$target" ]; }; then
    echo "Kept $list: it is no longer the file the setup made"
  elif [ -e "$target" ]; then
    rm -f -- "$target"
    echo "Removed the apt source $list"
    forget list "$list"
    apt_changed=1
  else
    echo "The apt source $list is gone already"
    forget list "$list"
  fi
done < <(recorded list)
if [ "$apt_changed" -eq 1 ]; then
  echo "Updating apt's index without them: apt-get update"
  apt-get update -qq </dev/null >"$log" 2>&1 || {
    sed 's/^/    /' "$log"
    echo "apt-get update failed (its words above); run it again later"
  }
fi

# --- binfmt_misc: the entry, then the mount, each only where the setup made it.
while IFS= read -r entry; do
  if ! plain_path "$entry" || [[ $entry != /proc/sys/fs/binfmt_misc/* ]]; then
    echo "Kept \"$entry\": not a binfmt_misc entry's path"
  elif [ -e "$root$entry" ]; then
    if (echo -1 >"$root$entry") 2>"$log"; then
      echo "Unregistered the binfmt_misc entry $entry"
      forget binfmt "$entry"
    else
      echo "Kept the binfmt_misc entry $entry: $(cat "$log")"
    fi
  else
    echo "The binfmt_misc entry $entry is gone already (a reboot takes it)"
    forget binfmt "$entry"
  fi
done < <(recorded binfmt)
while IFS= read -r mount_point; do
  if ! plain_path "$mount_point"; then
    echo "Kept \"$mount_point\": not a plain path"
  elif [ ! -e "$root$mount_point/register" ]; then
    echo "binfmt_misc is no longer mounted on $mount_point"
    forget binfmt-mount "$mount_point"
  elif others=$(ls "$root$mount_point" | grep -v -x -e register -e status | paste -sd ' ') && [ -n "$others" ]; then
    echo "Left binfmt_misc mounted on $mount_point: it holds entries the setup did not make ($others)"
    forget binfmt-mount "$mount_point"
  elif umount "$root$mount_point" >"$log" 2>&1; then
    echo "Unmounted binfmt_misc from $mount_point"
    forget binfmt-mount "$mount_point"
  else
    echo "Left binfmt_misc mounted on $mount_point: $(cat "$log")"
  fi
done < <(recorded binfmt-mount)

# --- What stays, and how to take it away.
home=$(getent passwd root | cut -d: -f6)
if [ -d "$root$home/.wine" ]; then
  server=$(cat "$root$home/.wine/wineserver" 2>/dev/null || true)
  [[ $server =~ ^wine-[A-Za-z0-9]+$ ]] && [ -d "$root/tmp/$server" ] || server=""
  echo "Left: $home/.wine ($(du -sh "$root$home/.wine" | cut -f 1)), the Wine prefix of \`wine\` run by hand" \
    "(as in README.md); the setup did not make it. Once no Wine program runs," \
    "\`rm -rf $home/.wine${server:+ /tmp/$server}\` removes it${server:+ and the folder of its server}."
fi
for list in "$root"/etc/apt/sources.list.d/deskbake-*.list; do
  [ -e "$list" ] || continue
  grep -q -x -F -e "list$tab${list#"$root"}" "$setup_record" ||
    echo "Left: ${list#"$root"}, not in the record (an older checkout's scripts added it):" \
      "\`rm ${list#"$root"} && apt-get update\` removes it."
done
cache=$({ find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -printf '%s\n' 2>/dev/null || true; } |
  awk '{ s += $1 } END { printf "%d", s / 1048576 }')
if [ "${cache:-0}" -gt 0 ]; then
  echo "Left: $cache MB of downloaded packages in apt's cache /var/cache/apt/archives, the setup's among" \
    "others; \`apt-get clean\` empties it (apt downloads again what it needs)."
fi
# Temporary files: the tests' scratch folders and install logs (deskbake-*;
# a test ended by a sanitizer's report leaves its folder) and lintian's
# (its mldbm-* files it never removes). Named, not removed: another run may
# be using them.
leftovers=$({ find "$root/tmp" -maxdepth 1 \( -name 'deskbake-*' -o -name 'lintian-*' -o -name 'mldbm-*' \) \
  ! -name 'deskbake-undo-*' -printf '/tmp/%P\n' 2>/dev/null || true; } | LC_ALL=C sort | paste -sd ' ')
if [ -n "$leftovers" ]; then
  echo "Left in /tmp, temporary files of the tests and of lintian (a reboot clears /tmp; once no" \
    "test, install or lintian runs, rm -rf removes them): $leftovers"
fi
repository=$(cd "$here/.." && pwd)
echo "Left: the build folders in $repository (build/, build-*/, dist/, about 4 GB):" \
  "\`rm -rf build build-* dist\` there removes them."

# --- The record itself, once nothing is left in it.
if grep -q -v '^#' "$setup_record"; then
  echo "Not undone, and kept in $setup_record for the next run:"
  grep -v '^#' "$setup_record" | tr '\t' ' ' | sed 's/^/    /'
  exit 1
fi
rm -f -- "$setup_record"
if [ "${setup_record%/*}" = /var/lib/deskbake-setup ]; then
  rmdir /var/lib/deskbake-setup 2>/dev/null || true
fi
echo "Everything the setup recorded is undone; its record $setup_record is removed."
