#!/usr/bin/env bash
# Sets up Debian 13's Wine 10 (amd64) beside the system's Wine 8, from Debian's archive only,
# in a root of the project's own (default build/wine10):
#
#   scripts/install-wine10.sh [FOLDER]
#
# Players run the manager under whatever Wine their distribution brings, and Debian 13 brings
# Wine 10. The folder holds:
#
#   root/  a minimal Debian 13 (debootstrap --variant=minbase) with its wine, wine64, libwine
#          and fonts-wine, and the libraries that a desktop's Wine has beside them: Mesa for the
#          default Direct3D renderer and the X extensions that winex11 loads at run time
#   bin/   wine64 and wineserver, which run the root's Wine with the caller's environment and
#          working folder: TOLVERA_WINE=FOLDER/bin/wine64 and
#          TOLVERA_WINESERVER=FOLDER/bin/wineserver make the project's fixture use it
#
# Each wrapper call runs in a private mount namespace of its own, in which /proc, /dev, /sys,
# /tmp (the X socket and Wine's server sockets) and the source tree are bound into the root at
# their own paths; the namespace and its mounts end with its last process, so nothing is ever
# mounted on the host. The system's Wine, dpkg and apt state stay as they are (debootstrap is
# installed by name when missing).
#
# Safe to run again: it does nothing while the folder matches this script.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
dir=${1:-$source_dir/build/wine10}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
root=$dir/root

die() {
    echo "install-wine10: $*" >&2
    exit 1
}

stamp="trixie; $dir; $source_dir; $(sha256sum "$0" | cut -c1-16)"
if [ "$(cat "$dir/.ready" 2>/dev/null)" = "$stamp" ]; then
    echo "install-wine10: $dir is set up"
    exit 0
fi
rm -f "$dir/.ready"
[ "$(id -u)" -eq 0 ] || die "needs root: debootstrap, chroot and mount namespaces"

# Mounts that an older set-up or a killed debootstrap left under the root, innermost first:
# the root is removed below, and a bound /dev or source tree must not go with it.
unmount_under_root() {
    local target
    findmnt -rn -o TARGET | awk -v r="$root" 'index($0, r "/") == 1' | sort -r |
        while read -r target; do
            umount -l "$target" || die "cannot unmount $target"
        done
}
unmount_under_root

if ! command -v debootstrap >/dev/null; then
    echo "install-wine10: installing debootstrap"
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap \
        >/dev/null
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -f "$keyring" ] || die "no Debian archive keyring ($keyring)"
# The Debian mirror the system's apt is configured with.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
debian_mirror() {
    apt-get indextargets 'Origin: Debian' 'Identifier: Packages' "Release: $codename" \
        --format '$(REPO_URI)' | sort -u | head -1
}
mirror=$(debian_mirror)
if [ -z "$mirror" ]; then
    apt-get update -q >/dev/null
    mirror=$(debian_mirror)
fi
[ -n "$mirror" ] || die "the system's apt knows no Debian repository for $codename"

echo "install-wine10: setting up Debian 13 with Wine in $root (from $mirror)"
rm -rf --one-file-system "$root" "$dir/bin"
mkdir -p "$root" "$dir/bin"
# In a mount namespace of its own, so that the /proc and /sys it mounts in the root end with it.
unshare --mount --propagation private \
    debootstrap --variant=minbase --arch=amd64 --keyring="$keyring" trixie "$root" "$mirror" \
    >"$dir/debootstrap.log" 2>&1 || {
    tail -30 "$dir/debootstrap.log" >&2
    die "debootstrap failed; see $dir/debootstrap.log"
}

# The wrappers. `enter` runs in the new namespace: it binds the host's folders into the root
# and runs the command there, in the caller's working folder.
binds="/proc /dev /sys /tmp $source_dir"
for bind in $binds; do mkdir -p "$root$bind"; done
cat >"$dir/bin/enter" <<EOF
#!/bin/sh
# Runs "\$@" inside $root, in the working folder \$TOLVERA_WINE10_CWD; made by
# scripts/install-wine10.sh, called only in a private mount namespace.
set -e
for bind in $binds; do
    mount --rbind "\$bind" "$root\$bind"
done
exec chroot "$root" /bin/sh -c 'cd "\$TOLVERA_WINE10_CWD" 2>/dev/null || cd /; unset TOLVERA_WINE10_CWD; exec "\$@"' sh "\$@"
EOF
for tool in wine64:/usr/lib/wine/wine64 wineserver:/usr/lib/wine/wineserver; do
    cat >"$dir/bin/${tool%%:*}" <<EOF
#!/bin/sh
# Debian 13's ${tool#*:}, run inside $root; made by scripts/install-wine10.sh.
TOLVERA_WINE10_CWD=\$PWD exec unshare --mount --propagation private "$dir/bin/enter" ${tool#*:} "\$@"
EOF
done
chmod +x "$dir/bin/enter" "$dir/bin/wine64" "$dir/bin/wineserver"

# What a desktop's Wine has through its recommendations and the tests need: Mesa and OpenGL for
# the default Direct3D renderer, the X extensions that winex11 loads. Wine's own packages take
# the rest.
packages=(
    wine wine64 libwine fonts-wine
    libgl1 libglx-mesa0 libgl1-mesa-dri
    libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2 libxrender1
    libxxf86vm1
)
in_root() {
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C DEBIAN_FRONTEND=noninteractive \
        TOLVERA_WINE10_CWD=/ unshare --mount --propagation private "$dir/bin/enter" "$@"
}
echo "install-wine10: installing ${packages[*]}"
{
    in_root apt-get update -q &&
        in_root apt-get install -y -q --no-install-recommends "${packages[@]}" &&
        in_root apt-get clean
} >"$dir/apt.log" 2>&1 || {
    tail -30 "$dir/apt.log" >&2
    die "apt-get in the root failed; see $dir/apt.log"
}
rm -rf "$root/var/lib/apt/lists/"*
version=$(in_root dpkg-query -W -f='${Version}' wine64) || die "no wine64 in the root"
in_root /usr/lib/wine/wine64 --version >/dev/null || die "the root's Wine does not run"

echo "$stamp" >"$dir/.ready"
echo "install-wine10: ready: Wine $version;" \
    "TOLVERA_WINE=$dir/bin/wine64 TOLVERA_WINESERVER=$dir/bin/wineserver"
