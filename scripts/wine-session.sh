# Sourced by the scripts that run deskbake.exe (scripts/test-windows.sh,
# scripts/check-packages.sh), from the repository's root: the DLLs the
# program may import, and a 32-bit Wine session to run it in. Nothing here
# needs a display or standard input.
source scripts/machine-changes.sh

wine_loader=/usr/lib/wine/wine
wineserver_program=/usr/lib/wine/wineserver32
# The one Wine prefix of every Windows build tree and of the package checks
# (about 600 MB): they run in turn, never side by side.
wine_prefix=$PWD/build-wine

# Lets this machine run 32-bit Wine: i386 programs (through qemu-user where
# the kernel cannot run them), the i386 architecture in dpkg, then the named
# packages besides Wine's own. Usage: prepare_wine32 [PACKAGE...]
prepare_wine32() {
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  bash scripts/setup-i386-emulation.sh || return 1
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386 || return 1
    record_change architecture i386
    say_change "Added the i386 architecture to dpkg (for 32-bit Wine): dpkg --add-architecture i386"
  fi
  bash scripts/install-deps.sh wine wine32:i386 "$@"
}

# True when the program imports only DLLs that every Windows has; names any
# other on standard error. Usage: imports_only_windows_dlls EXE
imports_only_windows_dlls() {
  local dll status=0
  for dll in $(i686-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print tolower($3)}'); do
    case "$dll" in
      kernel32.dll | msvcrt.dll | shlwapi.dll | user32.dll | advapi32.dll) ;;
      *) echo "${1##*/} imports $dll, which Windows does not ship" >&2; status=1 ;;
    esac
  done
  return "$status"
}

# Sets up Wine's environment for the prefix $wine_prefix (created on first
# use) and starts one Wine server and Wine's own services for everything run
# after it. End the session with end_wine_session.
# Usage: start_wine_session
start_wine_session() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer
  export LC_ALL=C.UTF-8                       # file names pass as UTF-8
  export WINEARCH=win32
  export WINEPREFIX=$wine_prefix
  unset DISPLAY WAYLAND_DISPLAY
  # Each build tree once had a prefix of its own. Debian's Wine keeps a
  # prefix's server socket in a folder /tmp/wine-XXXXXX it names in the
  # prefix's file "wineserver", and never removes it: it goes with the prefix.
  local old server_folder
  for old in build-win32/wine-prefix build-package-win32/wine-prefix; do
    if [ -d "$old" ]; then
      server_folder=$(cat "$old/wineserver" 2>/dev/null || true)
      if [[ $server_folder =~ ^wine-[A-Za-z0-9]+$ ]]; then
        rm -rf "/tmp/$server_folder"
      fi
      rm -rf "$old"
      echo "Removed the Wine prefix $old: the build trees share $WINEPREFIX now"
    fi
  done
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    if [ ! -e "$WINEPREFIX" ]; then
      record_change wine-prefix "$WINEPREFIX"
    fi
    echo "Creating the Wine prefix $WINEPREFIX"
    "$wine_loader" wineboot -i </dev/null >/dev/null 2>&1
    "$wineserver_program" -w  # the registry is written when the server ends
  fi
  record_wine_server_folder "$WINEPREFIX"
  # One server for every program started (it answers 2 when one is already
  # running, which serves as well).
  "$wineserver_program" -p || true
  # Wine's services started now, detached from every pipe: started by the
  # first program they would hold its output open and its reader would wait.
  "$wine_loader" cmd /c exit </dev/null >/dev/null 2>&1
}

# Records the folder /tmp/wine-XXXXXX that Debian's Wine made for the
# server of PREFIX, which it names in the prefix's file "wineserver" and
# never removes, and says it the first time. A name of another form is not
# recorded: nothing is ever removed by a name that was not read whole.
# Usage: record_wine_server_folder PREFIX
record_wine_server_folder() {
  local name folder
  name=$(cat "$1/wineserver" 2>/dev/null || true)
  if [[ $name =~ ^wine-[A-Za-z0-9]+$ ]] && [ -d "/tmp/$name" ]; then
    folder=/tmp/$name
    if ! grep -q -x -F -e "wine-server-folder"$'\t'"$folder" "$setup_record" 2>/dev/null; then
      record_change wine-server-folder "$folder"
      say_change "Wine made $folder for the server of the prefix $1 (Wine never removes it)"
    fi
  fi
}

# Ends the prefix's Wine server, and with it every Wine program of the
# session.
end_wine_session() {
  "$wineserver_program" -k || true
}
