#!/bin/bash
# tools/apt-sources.sh, the reader of the apt sources that fresh-debian.sh
# and build-windows.sh set their own apt up from: both formats, continuation
# lines, comments, disabled entries, source-only entries, and keyrings.
set -u
here=$(dirname "$0")
. "$here/checks.sh"
. "$here/../tools/apt-sources.sh"
etc=$(mktemp -d)
trap 'rm -rf "$etc"' EXIT
mkdir "$etc/sources.list.d"

cat >"$etc/sources.list.d/main.sources" <<'SOURCES'
Types: deb deb-src
# a comment inside the entry
URIs: http://a.example/debian
 http://b.example/debian
Suites: bookworm
  bookworm-updates
Components: main
 contrib
Signed-By: /usr/share/keyrings/a.gpg

Types: deb
URIs: http://off.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb-src
URIs: http://source-only.example/debian
Suites: bookworm
Components: main

types: deb
uris: http://inline-key.example/debian
suites: bookworm-security
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBF
 -----END PGP PUBLIC KEY BLOCK-----
SOURCES
cat >"$etc/sources.list.d/off.sources.disabled" <<'SOURCES'
Types: deb
URIs: http://not-a-sources-file.example/debian
Suites: bookworm
Components: main
SOURCES
cat >"$etc/sources.list" <<'LIST'
# deb http://commented.example/debian bookworm main
deb http://one.example/debian bookworm main non-free # a comment
deb [arch=amd64 signed-by=/etc/apt/keyrings/two.gpg] http://two.example/debian bookworm-updates main
deb-src http://one.example/debian bookworm main
  deb	http://three.example/debian	bookworm	main
LIST
cat >"$etc/sources.list.d/extra.list" <<'LIST'
deb [ signed-by=/etc/apt/keyrings/four.gpg ] http://four.example/debian bookworm main
LIST

expected='http://a.example/debian bookworm /usr/share/keyrings/a.gpg main contrib
http://a.example/debian bookworm-updates /usr/share/keyrings/a.gpg main contrib
http://b.example/debian bookworm /usr/share/keyrings/a.gpg main contrib
http://b.example/debian bookworm-updates /usr/share/keyrings/a.gpg main contrib
http://inline-key.example/debian bookworm-security - main
http://one.example/debian bookworm - main non-free
http://two.example/debian bookworm-updates /etc/apt/keyrings/two.gpg main
http://three.example/debian bookworm - main
http://four.example/debian bookworm /etc/apt/keyrings/four.gpg main'
got=$(apt_entries "$etc")
check "every URI and suite of every enabled deb entry, with its keyring" test "$got" = "$expected"
[ "$got" = "$expected" ] || diff <(echo "$expected") <(echo "$got")

: >"$etc/sources.list"
rm "$etc"/sources.list.d/*
check "no entries, no lines" test -z "$(apt_entries "$etc")"
check "this machine's sources give at least one entry" test -n "$(apt_entries)"

checks_done
