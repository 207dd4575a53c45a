# Sourced by the scripts that add an apt source: prints the Debian mirror the
# machine's own apt sources take the release CODENAME from, and the key file
# they name with signed-by (empty when they name none), as "URI KEY".
# Usage: release_mirror CODENAME
release_mirror() {
  local codename=$1
  {
    # One-line style: deb [OPTIONS] URI SUITE COMPONENTS...
    grep -hsE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
      awk -v s="$codename" '{
        key = ""
        for (i = 2; i <= NF; i++) {
          if ($i ~ /^\[/ || options) {
            options = ($i !~ /\]$/)
            if (match($i, /signed-by=[^] ]+/)) key = substr($i, RSTART + 10, RLENGTH - 10)
            continue
          }
          if ($(i + 1) == s) print $i, key
          break
        }
        options = 0
      }' || true
    # deb822 style: a stanza with URIs and Suites naming the release.
    awk -v s="$codename" '
      function done() { if (uri != "" && suite) print uri, key; uri = ""; key = ""; suite = 0 }
      /^[[:space:]]*$/ { done(); next }
      /^URIs:/ { uri = $2 }
      /^Signed-By:/ { key = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == s) suite = 1 }
      END { done() }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true
  } | head -n 1
}
