# Sourced by the scripts that change the machine beyond this folder
# (packages, apt sources, dpkg's architectures, binfmt_misc): each change is
# said on one line as it happens, so that it reaches the terminal even from a
# step whose own output goes to a log.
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
