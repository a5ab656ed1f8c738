#!/usr/bin/env bash
# Sets up the emulated 32-bit Wine that the i686 manager's Wine tests run under, from Debian's
# archive only, into a folder of the project's own (default build/wine-i386):
#
#   scripts/install-wine-i386.sh [FOLDER]
#
# This kernel runs no 32-bit code, and Wine 8's WoW64 mode cannot run here, so Debian's
# wine32:i386 (the same version as the system's wine64) runs under qemu-i386-static. Nothing of
# the system changes: the packages are fetched through a private apt state that alone knows
# i386, and unpacked with dpkg-deb -x. The folder holds:
#
#   root/    the unpacked 32-bit packages: the 32-bit Wine, its libraries and Mesa
#   qemu/    qemu-i386-static, from qemu-user-static
#   loader/  a copy of the system's wine64 whose neighbour `wine` runs the 32-bit loader under
#            QEMU; TOLVERA_WINE=FOLDER/loader/lib/wine/wine64 makes the project's fixture run
#            every 32-bit program of its prefix emulated, the 64-bit ones natively, on one
#            wineserver
#
# Safe to run again: it does nothing while the folder matches the system's Wine and this script.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
dir=${1:-$source_dir/build/wine-i386}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

die() {
    echo "install-wine-i386: $*" >&2
    exit 1
}

version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null) || die "wine64 is not installed"
mend_source=$source_dir/tests/wine/fixture/qemu_i386_mend.c
stamp="wine64 $version; $dir; $(cat "$0" "$mend_source" | sha256sum | cut -c1-16)"
if [ "$(cat "$dir/.ready" 2>/dev/null)" = "$stamp" ]; then
    echo "install-wine-i386: $dir is set up"
    exit 0
fi
rm -f "$dir/.ready"
echo "install-wine-i386: setting up the emulated 32-bit Wine $version in $dir"

# The 32-bit Wine and what the default Direct3D renderer needs beside it: OpenGL, Mesa's
# drivers and the X extensions that winex11 loads at run time.
packages=(
    "wine32:i386=$version" "libwine:i386=$version"
    libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
    libxcomposite1:i386 libxcursor1:i386 libxfixes3:i386 libxi6:i386 libxinerama1:i386
    libxrandr2:i386 libxrender1:i386 libxxf86vm1:i386 libcups2:i386
)

# A private apt: its own sources (the Debian repositories the system is configured with), lists,
# cache and an empty status, so that every dependency comes along and i386 is known only here.
apt_dir=$dir/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" \
    "$apt_dir/preferences.d" "$dir/debs"
: >"$apt_dir/status"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -f "$keyring" ] || die "no Debian archive keyring ($keyring)"
debian_repositories() {
    apt-get indextargets 'Origin: Debian' 'Identifier: Packages' \
        --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' | sort -u
}
repositories=$(debian_repositories)
if [ -z "$repositories" ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q >/dev/null
    repositories=$(debian_repositories)
fi
[ -n "$repositories" ] || die "the system's apt knows no Debian repository"
awk -v keyring="$keyring" '
    { line[$1 " " $2] = line[$1 " " $2] " " $3 }
    END { for (k in line) print "deb [arch=amd64,i386 signed-by=" keyring "] " k line[k] }
' <<<"$repositories" >"$apt_dir/sources.list"
apt_options=(
    -o APT::Architectures::=amd64 -o APT::Architectures::=i386
    -o Dir::State="$apt_dir" -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::State::status="$apt_dir/status" -o Dir::Cache="$apt_dir/cache"
    -o Dir::Etc::sourcelist="$apt_dir/sources.list"
    -o Dir::Etc::sourceparts="$apt_dir/sources.list.d"
    -o Dir::Etc::preferences="$apt_dir/preferences"
    -o Dir::Etc::preferencesparts="$apt_dir/preferences.d"
    -o Debug::NoLocking=1
)
# Root's downloads into a folder that the sandbox user cannot enter would otherwise warn.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update -q >"$apt_dir/update.log" 2>&1 || {
    cat "$apt_dir/update.log" >&2
    die "apt-get update failed"
}
apt-get "${apt_options[@]}" install -s --no-install-recommends "${packages[@]}" \
    >"$apt_dir/plan.log" 2>&1 || {
    cat "$apt_dir/plan.log" >&2
    die "apt cannot resolve the 32-bit packages"
}
# "Inst NAME [OLD] (VERSION ARCHIVES [ARCH])" for each package of the plan.
mapfile -t wanted < <(sed -n -E \
    's/^Inst ([^ :]+)(:[a-z0-9]+)? (\[[^]]*\] )?\(([^ ]+) .*\[([a-z0-9]+)\]\).*/\1:\5=\4/p' \
    "$apt_dir/plan.log")
[ "${#wanted[@]}" -gt 0 ] || die "apt planned no package; see $apt_dir/plan.log"
(cd "$dir/debs" && apt-get "${apt_options[@]}" download -q "${wanted[@]}" qemu-user-static) \
    >"$apt_dir/download.log" 2>&1 || {
    cat "$apt_dir/download.log" >&2
    die "apt-get download failed"
}

echo "install-wine-i386: unpacking ${#wanted[@]} packages"
root=$dir/root
rm -rf "$root" "$dir/qemu" "$dir/loader"
mkdir -p "$root/etc" "$dir/qemu"
for package in "${wanted[@]}"; do
    # NAME:ARCH=VERSION, in a file NAME_VERSION_ARCH.deb with the epoch's colon escaped.
    name=${package%%:*}
    rest=${package#*:}
    architecture=${rest%%=*}
    package_version=${rest#*=}
    file=$dir/debs/${name}_${package_version//:/%3a}_${architecture}.deb
    [ -f "$file" ] || die "no archive for $package"
    dpkg-deb -x "$file" "$root"
done
qemu_deb=$(find "$dir/debs" -maxdepth 1 -name 'qemu-user-static_*_amd64.deb' | sort -V | tail -1)
[ -n "$qemu_deb" ] || die "no archive for qemu-user-static"
dpkg-deb --fsys-tarfile "$qemu_deb" | tar -x -O ./usr/bin/qemu-i386-static >"$dir/qemu/qemu-i386-static"
chmod +x "$dir/qemu/qemu-i386-static"

# Debian 12's packages put libraries under both /lib and /usr/lib, and the emulated ld.so finds
# a library's own dependencies only through a cache: FreeType, for one, would not load.
printf '%s\n' "$root/lib/i386-linux-gnu" "$root/usr/lib/i386-linux-gnu" >"$dir/ld.so.conf"
ldconfig -X -C "$root/etc/ld.so.cache" -f "$dir/ld.so.conf" || die "ldconfig failed"

# What libwine's install script does: the MinGW zlib becomes a Wine builtin.
zlib=$root/usr/i686-w64-mingw32/lib/zlib1.dll
[ -f "$zlib" ] || die "no 32-bit MinGW zlib in the unpacked packages"
{
    head -c 64 "$zlib"
    printf 'Wine builtin DLL'
    head -c 16 /dev/zero
    tail -c +97 "$zlib"
} >"$root/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"

# The preload library that mends QEMU's MAP_FIXED_NOREPLACE, signal frames and shared TLS
# descriptors for Wine. The emulated ld.so reads the root's /etc/ld.so.preload: QEMU's -L looks
# there first.
mend=/usr/lib/i386-linux-gnu/libtolvera-qemu-mend.so
gcc -m32 -nostdlib -shared -fPIC -O2 -ffreestanding -fno-stack-protector -Wall -Wextra -Werror \
    -o "$root$mend" "$mend_source" || die "the preload library does not build"
echo "$mend" >"$root/etc/ld.so.preload"

# The 64-bit loader runs the program `wine` beside itself for a 32-bit program; Wine takes its
# own folder from /proc/self/exe, hence a copy of wine64 and not a link. The 32-bit loader in
# turn starts 32-bit programs through the `wine` beside it: the wrapper too.
loader=$dir/loader
mkdir -p "$loader/lib/wine" "$loader/lib/x86_64-linux-gnu" "$loader/share"
cp /usr/lib/wine/wine64 "$loader/lib/wine/wine64"
ln -s /usr/lib/wine/wineserver "$loader/lib/wine/wineserver"
ln -s /usr/lib/x86_64-linux-gnu/wine "$loader/lib/x86_64-linux-gnu/wine"
ln -s /usr/share/wine "$loader/share/wine"
mv "$root/usr/lib/wine/wine" "$root/usr/lib/wine/wine.i386"
cat >"$loader/lib/wine/wine" <<EOF
#!/bin/sh
exec "$dir/qemu/qemu-i386-static" -L "$root" -0 "$root/usr/lib/wine/wine" \\
    "$root/usr/lib/wine/wine.i386" "\$@"
EOF
chmod +x "$loader/lib/wine/wine"
ln -s "$loader/lib/wine/wine" "$root/usr/lib/wine/wine"

# The archives and lists are needed again only for another Wine version.
rm -rf "$dir/debs" "$apt_dir/cache" "$apt_dir/lists"
echo "$stamp" >"$dir/.ready"
echo "install-wine-i386: ready: TOLVERA_WINE=$loader/lib/wine/wine64"
