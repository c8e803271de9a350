# The Debian 13 root of scripts/test-debian13, made by mmdebstrap from the
# archive apt already uses, with every package of `scripts/install-deps --list 13`.
# Kept under the user's cache and made again only when the list (or the way it
# is made) changes; the downloaded packages are kept beside it, so that a new
# root downloads only what changed.
# Sourced; needs: cache (folder), root_stamp_extra (text that changes the root).

debian13_suite=trixie

# The Debian archive of apt's own sources (the entry for this machine's release),
# or QUILLBIN_DEBIAN_MIRROR.
debian_mirror() {
  if [ -n "${QUILLBIN_DEBIAN_MIRROR:-}" ]; then
    echo "$QUILLBIN_DEBIAN_MIRROR"
    return
  fi
  python3 - <<'EOF'
import glob, re
codename = ""
for line in open("/etc/os-release"):
    if line.startswith("VERSION_CODENAME="):
        codename = line.split("=", 1)[1].strip().strip('"')
found = []
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        words = re.sub(r"\[[^]]*\]", " ", line.split("#", 1)[0]).split()
        if len(words) >= 3 and words[0] == "deb":
            found.append((words[1], words[2:3]))
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in re.split(r"\n\s*\n", open(path).read()):
        fields = {}
        for line in stanza.splitlines():
            if ":" in line and not line.startswith("#"):
                name, value = line.split(":", 1)
                fields[name.strip().lower()] = value.split()
        if "deb" in fields.get("types", []):
            for uri in fields.get("uris", []):
                found.append((uri, fields.get("suites", [])))
for uri, suites in found:
    if codename in suites:
        print(uri)
        break
EOF
}

# Makes (or keeps) the root; prints its path.
debian13_root() {
  local root="$cache/debian13-root" debs="$cache/debian13-debs" list mirror want
  list="$(scripts/install-deps --list 13)"
  want="$( (echo "$list"; echo "$root_stamp_extra") | sha256sum | cut -d' ' -f1)"
  if [ -f "$root.stamp" ] && [ "$(cat "$root.stamp")" = "$want" ] && [ -x "$root/usr/bin/g++" ]; then
    echo "$root"
    return
  fi
  mirror="$(debian_mirror)"
  if [ -z "$mirror" ]; then
    echo "test-debian13: no Debian archive in apt's sources (set QUILLBIN_DEBIAN_MIRROR)" >&2
    return 1
  fi
  echo "test-debian13: making the Debian 13 root in $root (the package list changed or there is none)" >&2
  mkdir -p "$debs"
  rm -rf "$root.new" "$root.stamp"
  # apt fetches into the root's own archive folder; the hooks carry the kept
  # packages in and the new ones out. No recommends: the list names what runs.
  mmdebstrap --mode=root --variant=apt --format=directory \
    --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
    --aptopt='APT::Install-Recommends "false"' \
    --include="$(echo "$list" | paste -sd,)" \
    --skip=download/empty --skip=essential/unlink \
    --setup-hook='mkdir -p "$1"/var/cache/apt/archives/' \
    --setup-hook="sync-in $debs /var/cache/apt/archives/" \
    --customize-hook="sync-out /var/cache/apt/archives $debs" \
    --customize-hook='rm -f "$1"/var/cache/apt/archives/*.deb' \
    --customize-hook='dbus-uuidgen >"$1/etc/machine-id"' \
    "$debian13_suite" "$root.new" \
    "deb $mirror $debian13_suite main" "deb $mirror $debian13_suite-updates main" >&2
  rm -rf "$root"
  mv "$root.new" "$root"
  echo "$want" >"$root.stamp"
  echo "$root"
}
