# Sourced by .ci/chroot-test and scripts/test-arch: programs of another
# Debian architecture run on this machine (needs root).
#
# runs_natively ARCH: whether this machine's processor runs them itself.
# qemu_name ARCH: qemu's name of the architecture.
# ensure_emulator ARCH LOCK_DIR: where the processor cannot run them, makes
#   the kernel hand them to qemu-user-static (installed when missing): its
#   binfmt_misc entry, as qemu-user-static describes it but with the emulator
#   opened when it is registered (flag F), so that it works inside a system
#   of that architecture too. The entry is registered when missing; a shared
#   lock in LOCK_DIR is held on it for as long as the calling script runs.
# release_emulator: on the way out, removes an entry that one of these
#   scripts registered, once no other run holds the lock.

host_install() {
  apt-get update -q -o DPkg::Lock::Timeout=600
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 "$@"
}

runs_natively() {
  local host
  host=$(dpkg --print-architecture)
  [ "$1" = "$host" ] && return 0
  case $host:$1 in
    amd64:i386 | arm64:armhf) return 0 ;;
  esac
  return 1
}

qemu_name() {
  case $1 in
    amd64) echo x86_64 ;;
    arm64) echo aarch64 ;;
    armhf | armel) echo arm ;;
    ppc64el) echo ppc64le ;;
    mips64el) echo mips64el ;;
    *) echo "$1" ;;
  esac
}

binfmt=/proc/sys/fs/binfmt_misc
emulator_entry=
emulator_mark=
ensure_emulator() {
  local arch=$1 lock_dir=$2 name conf entry
  runs_natively "$arch" && return 0
  name=$(qemu_name "$arch")
  conf=/usr/lib/binfmt.d/qemu-$name.conf
  [ -f "$conf" ] || host_install qemu-user-static
  if [ ! -f "$conf" ]; then
    echo "foreign-arch: qemu-user-static has no $conf" >&2
    return 1
  fi
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
  mkdir -p "$lock_dir"
  exec 8>"$lock_dir/binfmt-$name.lock"
  flock -s 8
  entry=$(cut -d: -f2 "$conf")
  emulator_mark=$lock_dir/binfmt-$name.registered # the entry is one of ours
  if [ ! -e "$binfmt/$entry" ]; then
    sed -E 's/:([A-Z]*)$/:\1F/; s/F(F)$/\1/' "$conf" | head -n 1 >"$binfmt/register"
    touch "$emulator_mark"
    echo "foreign-arch: registered $entry in binfmt_misc" >&2
  fi
  emulator_entry=$binfmt/$entry
}

release_emulator() {
  [ -n "$emulator_entry" ] || return 0
  flock -u 8
  if flock -n -x 8; then
    if [ -e "$emulator_mark" ]; then
      [ -e "$emulator_entry" ] && echo -1 >"$emulator_entry" 2>/dev/null || true
      rm -f "$emulator_mark"
    fi
    flock -u 8
  fi
  emulator_entry=
}
