# Sourced by the scripts that run deskbake.exe (scripts/test-windows.sh,
# scripts/check-packages.sh): the DLLs the program may import, and a 32-bit
# Wine session to run it in. Nothing here needs a display or standard input.

wine_loader=/usr/lib/wine/wine
wineserver_program=/usr/lib/wine/wineserver32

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
    echo "Adding the i386 architecture to dpkg (for 32-bit Wine)"
    "${sudo_cmd[@]}" dpkg --add-architecture i386 || return 1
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

# Sets up Wine's environment for a prefix of its own (created on first use)
# and starts one Wine server and Wine's own services for everything run
# after it. End the session with: "$wineserver_program" -k
# Usage: start_wine_session PREFIX
start_wine_session() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer
  export LC_ALL=C.UTF-8                       # file names pass as UTF-8
  export WINEARCH=win32
  export WINEPREFIX=$1
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    "$wine_loader" wineboot -i </dev/null >/dev/null 2>&1
    "$wineserver_program" -w  # the registry is written when the server ends
  fi
  # One server for every program started (it answers 2 when one is already
  # running, which serves as well).
  "$wineserver_program" -p || true
  # Wine's services started now, detached from every pipe: started by the
  # first program they would hold its output open and its reader would wait.
  "$wine_loader" cmd /c exit </dev/null >/dev/null 2>&1
}
