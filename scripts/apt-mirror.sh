# Sourced by the scripts that add an apt source: prints the Debian mirror the
# machine's own apt sources take the release CODENAME from, and the key file
# they name with signed-by, as "URI KEY". Where they name none (apt then
# trusts every key it holds), KEY is Debian's own keyring when it is there,
# so that the list added trusts Debian's key alone.
# Usage: release_mirror CODENAME
release_mirror() {
  local codename=$1 uri key
  read -r uri key < <(release_mirror_named "$codename") || true
  [ -n "${uri:-}" ] || return 0
  if [ -z "${key:-}" ] && [ -f /usr/share/keyrings/debian-archive-keyring.gpg ]; then
    key=/usr/share/keyrings/debian-archive-keyring.gpg
  fi
  echo "$uri${key:+ $key}"
}

# The mirror and key as the machine's own apt sources name them.
release_mirror_named() {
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
