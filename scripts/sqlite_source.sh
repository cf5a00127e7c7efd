#!/usr/bin/env bash
# Makes SQLite's amalgamation for the Windows builds from Debian's source
# package of the installed libsqlite3-dev, so both platforms run one engine.
# Usage: scripts/sqlite_source.sh FOLDER
#
# FOLDER/<Debian version>/ then holds sqlite3.c, sqlite3.h and
# compile_flags.txt, the flags Debian's own build compiles SQLite with, one a
# line; once they are there nothing is fetched again. apt's ordinary client
# fetches the source through a source list of this folder's own, verified
# against Debian's archive keyring; the machine's apt setup is only read.
set -euo pipefail

root="$(realpath -m "$1")"
read -r package version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' libsqlite3-dev)
out="$root/$version"
[ -f "$out/compile_flags.txt" ] && exit 0

mkdir -p "$root"
exec 9>"$root/lock"
flock 9  # another build of this tree may be making the same folder
[ -f "$out/compile_flags.txt" ] && exit 0

apt_dir="$root/apt"
work="$root/$version.partial"
rm -rf "$apt_dir" "$work"
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work"
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
# A stable release keeps only the current revision of a package, in the
# release itself, its updates or its security suite.
cat > "$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main
EOF
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
)
# As root apt would hand the downloads to its sandbox user, who may not
# write into this tree.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)

echo "sqlite_source.sh: fetching Debian's source of $package $version"
apt-get -qq "${apt_options[@]}" update
(cd "$work" && apt-get -qq "${apt_options[@]}" source --download-only "$package=$version")
# apt has checked every file against the archive's signed index and
# dpkg-source checks them again; of the uploader's own signature, which needs
# Debian's developer keyring, it only warns, into its log.
dpkg-source --no-copy -x "$work/${package}_${version#*:}.dsc" "$work/source" \
  >"$work/unpack.log" 2>&1 || { cat "$work/unpack.log" >&2; exit 1; }

# The flags of debian/rules' own, as make reads them: dpkg's distribution-wide
# flags (hardening, debug information) are set empty, being the Linux
# toolchain's and not SQLite's. Then the feature options its configure line
# gives, without --disable-amalgamation, which only says how Debian's
# library is compiled.
source_dir="$work/source"
rules_flags="$(cd "$source_dir" && DEB_CFLAGS_SET= make -s -f - print-cflags <<'EOF'
include debian/rules
print-cflags:
	@echo $(CFLAGS)
EOF
)"
mapfile -t configure_options < <(sed -n '/^configure-stamp:/,/^$/p' "$source_dir/debian/rules" |
  grep -o -- '--\(enable\|disable\)-[a-z0-9-]*' | grep -vx -- --disable-amalgamation)
mkdir "$work/build"
(cd "$work/build" &&
  "$source_dir/configure" "${configure_options[@]}" CFLAGS="$rules_flags" >configure.log &&
  make -s sqlite3.c >make.log)
# SQLITE_OS_UNIX, which configure adds, is the Linux build's platform.
feature_flags="$(sed -n 's/^OPT_FEATURE_FLAGS = //p' "$work/build/Makefile")"
printf '%s\n' $rules_flags $feature_flags | grep -v '^-DSQLITE_OS_UNIX' | awk '!seen[$0]++' \
  > "$work/compile_flags.txt"

# The build may have made the folder already, as its outputs' folder. The
# flags go last: they say that the folder is whole.
mkdir -p "$out"
mv "$work/build/sqlite3.c" "$work/build/sqlite3.h" "$out/"
mv "$work/compile_flags.txt" "$out/"
rm -rf "$work"
echo "sqlite_source.sh: SQLite's amalgamation and Debian's flags are in $out"
