#!/bin/bash
# Cross-builds velmo.exe for 64-bit Windows with MinGW-w64, its console
# companion velmo.com, and their installer.
#
#   tools/build-windows.sh [--no-install] [--tests]
#
# wxWidgets for Windows is not packaged by Debian: its source package is
# fetched with apt-get source (through a private apt state, the host's apt
# set-up stays as it is) and built once, statically, into the cache folder
# $VELMO_WIN_CACHE (default ~/.cache/velmo-windows), which later runs reuse.
# The program, the installer and (with --tests) the Windows test programs go
# to build-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

install=1
tests=OFF
for arg in "$@"; do
    case "$arg" in
        --no-install) install= ;;
        --tests) tests=ON ;;
        *) echo "usage: $0 [--no-install] [--tests]" >&2; exit 2 ;;
    esac
done

host=x86_64-w64-mingw32
cache=${VELMO_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmo-windows}
build=${VELMO_WIN_BUILD:-$top/build-windows}
jobs=$(nproc)
wx_version=3.2
# Static, wide strings, and only what the panel uses (tooltips too: without
# them every SetToolTip does nothing, the COM list's too). Debian's source
# leaves out the bundled image and XML libraries. Some features are needed only
# because 3.2 does not build without them on Windows (wxTextCtrl links OLE,
# wx/uilocale.h needs intl).
wx_options=(
    --disable-shared --enable-unicode --without-opengl --disable-debug
    --without-zlib --without-libpng --without-libjpeg --without-libtiff --without-expat
    --without-regex --without-liblzma --without-libcurl --without-nanosvg --disable-svg
    --disable-all-features --enable-pch
    --enable-intl --enable-xlocale --enable-ole --enable-variant --enable-dataobj --enable-regkey --enable-uiactionsim
    --enable-tooltips --enable-button --enable-choice --enable-textctrl --enable-stattext --enable-statline
    --enable-msgdlg --enable-image --enable-ico_cur --enable-uxtheme --enable-ownerdrawn
    --enable-wxdib --enable-dccache --enable-dynlib --enable-dynamicloader --enable-threads
    --enable-stopwatch --enable-datetime --enable-file --enable-ffile --enable-textfile
    --enable-textbuf --enable-stdpaths --enable-longlong --enable-log --enable-timer
    --enable-streams --enable-display --enable-mousewheel --enable-accel --enable-menus --enable-menubar
    --enable-cmdline --enable-compat30
)
# The folder is named after the options too, so that a build with other
# features is made beside the old one instead of being taken for it.
wx_prefix=$cache/wx-$wx_version-$host-$(printf '%s\n' "${wx_options[@]}" | sha1sum | cut -c 1-8)

# ---------------------------------------------------------------- packages
if [ -n "$install" ]; then
    if [ "$tests" = ON ]; then tools/install-deps.sh windows-test; else tools/install-deps.sh windows; fi
fi

# ------------------------------------------------- wxWidgets source from Debian
# A deb-src entry for every archive apt already uses (same URIs, suites,
# components and keyring), kept with its own package lists under the cache.
. tools/apt-sources.sh
write_source_entries() {
    apt_entries | awk '{ printf "deb-src %s%s %s", ($3 == "-" ? "" : "[signed-by=" $3 "] "), $1, $2
                         for (i = 4; i <= NF; i++) printf " %s", $i; print "" }' >"$1/velmo-src.list"
}

fetch_wx_source() {
    local apt=$cache/apt
    rm -rf "$apt/sources.list.d"
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$cache/src"
    write_source_entries "$apt/sources.list.d"
    local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d"
                   -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
                   -o APT::Sandbox::User=root -o Debug::NoLocking=1)
    apt-get "${options[@]}" -q update
    (cd "$cache/src" && apt-get "${options[@]}" -q source "wxwidgets$wx_version")
}

wx_source() {
    find "$cache/src" -maxdepth 1 -type d -name "wxwidgets$wx_version-*" | sort | tail -n 1
}

# ------------------------------------------------------ wxWidgets for Windows
build_wx() {
    [ -n "$(wx_source)" ] || fetch_wx_source
    local src
    src=$(wx_source)
    local tmp=$wx_prefix.build
    rm -rf "$tmp" "$wx_prefix"
    mkdir -p "$tmp"
    (
        cd "$tmp"
        "$src/configure" --host=$host --prefix="$wx_prefix" \
            CC=$host-gcc-posix CXX=$host-g++-posix "${wx_options[@]}" >configure.log 2>&1 || { tail -n 30 configure.log; exit 1; }
        make -k -j"$jobs" >make.log 2>&1 || { grep -E "error|undefined" make.log | sort -u | head -n 20; exit 1; }
        make install >install.log 2>&1
    )
    rm -rf "$tmp"
}

start=$(date +%s)
if [ ! -x "$wx_prefix/bin/wx-config" ]; then
    echo "building wxWidgets $wx_version for $host into $wx_prefix (once)"
    build_wx
    echo "wxWidgets built in $(( $(date +%s) - start )) s"
fi

# ------------------------------------------------------------ the program
# The Windows tests reach velmo-house of the Linux build; without them the
# project has no use for its path.
test_options=(-DVELMO_TESTS="$tests")
[ "$tests" = OFF ] || test_options+=(-DVELMO_HOUSE="$top/build/velmo-house")
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DwxWidgets_CONFIG_EXECUTABLE="$wx_prefix/bin/wx-config" \
    "${test_options[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
(cd "$build" && cpack -G NSIS >cpack.log 2>&1) || { tail -n 30 "$build/cpack.log"; exit 1; }
echo "built $build/velmo.exe, $build/velmo.com and $(ls "$build"/velmo-*-win64.exe) in $(( $(date +%s) - start )) s"
