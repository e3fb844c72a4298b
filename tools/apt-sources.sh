# apt-sources.sh: the archives this machine's apt uses, for the tools that
# set up an apt of their own from them (fresh-debian.sh, build-windows.sh).
# Sourced.
#
# apt_entries [ETC]: one line "URI SUITE KEY COMPONENTS..." for every URI and
# suite of every enabled "deb" entry of the apt sources under ETC (default
# /etc/apt): sources.list.d/*.sources in the deb822 format (continuation
# lines, comments and "Enabled: no" included) and sources.list and
# sources.list.d/*.list in the one-line format. KEY is the entry's signed-by
# keyring file, or "-" when it names none (or holds the key itself).
apt_entries() {
    local etc=${1:-/etc/apt} f
    for f in "$etc"/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'function flush(   nu, ns, i, j, u, s) {
                 if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
                     nu = split(uris, u, " "); ns = split(suites, s, " ")
                     for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j], (key == "" ? "-" : key), comps
                 }
                 types = uris = suites = comps = key = last = ""; enabled = "yes"
             }
             BEGIN { flush() }
             /^#/ { next }
             /^[ \t]*$/ { flush(); next }
             /^[ \t]/ {   # a continuation of the field before
                 line = $0; gsub(/^[ \t]+|[ \t]+$/, "", line)
                 if (line == ".") line = ""
                 if (last == "types") types = types " " line
                 else if (last == "uris") uris = uris " " line
                 else if (last == "suites") suites = suites " " line
                 else if (last == "components") comps = comps " " line
                 else if (last == "signed-by") key = ""   # the key itself, not a file
                 next
             }
             {
                 name = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
                 gsub(/^[ \t]+|[ \t]+$/, "", value); last = name
                 if (name == "types") types = value
                 else if (name == "uris") uris = value
                 else if (name == "suites") suites = value
                 else if (name == "components") comps = value
                 else if (name == "enabled") enabled = value
                 else if (name == "signed-by") key = (value ~ /^\// ? value : "")
             }
             END { flush() }' "$f"
    done
    for f in "$etc"/sources.list "$etc"/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk '{ sub(/#.*/, "") }
             $1 != "deb" { next }
             {
                 key = "-"; rest = substr($0, index($0, "deb") + 3)
                 if (match(rest, /^[ \t]*\[[^]]*\]/)) {
                     options = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
                     if (match(options, /signed-by=\/[^] \t]+/)) key = substr(options, RSTART + 10, RLENGTH - 10)
                 }
                 n = split(rest, field, " ")
                 if (n < 2) next
                 line = field[1] " " field[2] " " key
                 for (i = 3; i <= n; i++) line = line " " field[i]
                 print line
             }' "$f"
    done
}
