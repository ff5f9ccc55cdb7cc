#!/usr/bin/env bash
# Runs a command inside a small QEMU virtual machine that has a real ALSA sequencer, for machines
# whose kernel has no sound support (no /dev/snd, no modules).
#
#   in-vm.sh [--timeout SECONDS] [--memory MIB] [--cache DIR] [--env NAME[=VALUE]]... [--verbose]
#            [--accel auto|kvm|tcg|kvm,tcg] [--boot-bound SECONDS] [--usb-midi N]
#            [--] COMMAND [ARGS...]
#
# The guest boots the installed Debian kernel (linux-image-amd64) with a small initramfs made here
# from busybox-static and the kernel's own modules, cached in DIR (default
# $XDG_CACHE_HOME/rqt60-vm) and made again when the kernel or this script changes. It sees the
# host's / read-only over 9p with a RAM overlay on top (writes are lost when the VM ends), so a
# checkout or build under the host's /tmp is there too; it has fresh tmpfs on /run and /dev/shm,
# and snd-seq-dummy ("Midi Through") and snd-virmidi
# (four "Virtual Raw MIDI" ports) loaded, so /dev/snd/seq exists.
#
# With --usb-midi N (1 to 4; RQT60_VM_USB_MIDI), the guest also has N identical USB MIDI 1.0
# devices that are not plugged in yet: Linux's USB gadget framework on dummy_hcd (num=N, full
# speed, as most instruments are), each a configfs gadget /sys/kernel/config/usb_gadget/rqt60-K
# (K from 0) with one "midi" function, product "TARN RQT-60", maker "TARN", test id 1209:0001.
# Writing dummy_udc.K into its UDC file (writable by COMMAND's user) plugs it in: the guest's own
# snd-usb-audio then shows it on the sequencer as client 'TARN RQT-60', port 'TARN RQT-60 MIDI 1',
# and the gadget's side as client 'f_midi' (tell the devices apart through sysfs: the gadget's
# card is under /sys/devices/platform/dummy_udc.K/gadget*/sound/). Writing an empty line unplugs
# it and takes the gadget apart; writing "disconnect" to /sys/class/udc/dummy_udc.K/soft_connect
# (writable too) pulls it off the bus as a cable pulled out would (to plug it in again, unbind it
# and bind it anew: dummy_hcd does not enumerate a gadget that comes back on the bus).
#
# COMMAND runs as the caller's user and groups, in the caller's directory, with stdin from
# /dev/null, PATH, HOME, USER, LOGNAME, TERM, TZ, LANG, LC_*, every ALSA_*, JACK_*, GTEST_* and
# RQT60_* variable, and the ones --env names (NAME alone takes the caller's value). Its stdout
# and stderr come back on ours as it runs; the kernel's console goes to a log that is shown only
# when the VM fails (or always with --verbose, which also prints timings).
#
# Accelerators (--accel, or RQT60_VM_ACCEL): tcg, kvm, or a list tried in order, kvm,tcg; auto
# (the default) is kvm,tcg where /dev/kvm is usable, else tcg. On some machines KVM boots stall
# for good right after the firmware ("Booting from ROM..."): the guest never reaches its kernel.
# So a boot must show a sign of life (the guest's init writes a line on the console) within
# --boot-bound seconds (RQT60_VM_BOOT_BOUND, default 30; a KVM boot takes 1 to 3 s) under KVM,
# or within 6 times that (at least 180 s) under TCG, which is 2 to 4 times slower and can crawl
# on a loaded machine; a boot that does not is stopped and the next accelerator tried. A VM
# that ends before the command started (QEMU has been seen to crash while booting under TCG) is
# booted once more with the same accelerator. Which accelerator ran, and how long the boot
# took, goes to stderr.
#
# Exit status: COMMAND's; 124 when the VM ran out of time (default 600 s, for all boots
# together); 125 when the VM could not be made, started or could not run the command.
set -uo pipefail

timeout_s=600
memory_mib=1536
cache_dir="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/rqt60-vm"
verbose=0
accel_choice=${RQT60_VM_ACCEL:-auto}
boot_bound=${RQT60_VM_BOOT_BOUND:-30}
usb_midi=${RQT60_VM_USB_MIDI:-0}
extra_env=()
usage() {
  echo "usage: $0 [--timeout SECONDS] [--memory MIB] [--cache DIR] [--env NAME[=VALUE]]..." \
       "[--verbose] [--accel auto|kvm|tcg|kvm,tcg] [--boot-bound SECONDS] [--usb-midi N]" \
       "[--] COMMAND [ARGS...]" >&2
  exit 125
}
while [ $# -gt 0 ]; do
  case "$1" in
    --timeout) [ $# -ge 2 ] || usage; timeout_s=$2; shift 2 ;;
    --memory) [ $# -ge 2 ] || usage; memory_mib=$2; shift 2 ;;
    --cache) [ $# -ge 2 ] || usage; cache_dir=$2; shift 2 ;;
    --env) [ $# -ge 2 ] || usage; extra_env+=("$2"); shift 2 ;;
    --verbose) verbose=1; shift ;;
    --accel) [ $# -ge 2 ] || usage; accel_choice=$2; shift 2 ;;
    --boot-bound) [ $# -ge 2 ] || usage; boot_bound=$2; shift 2 ;;
    --usb-midi) [ $# -ge 2 ] || usage; usb_midi=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || usage
[[ "$timeout_s" =~ ^[0-9]+$ && "$memory_mib" =~ ^[0-9]+$ && "$boot_bound" =~ ^[0-9]+$ ]] || usage
[[ "$usb_midi" =~ ^[0-4]$ ]] || usage
kvm_usable() { [ -r /dev/kvm ] && [ -w /dev/kvm ]; }
case "$accel_choice" in
  auto) if kvm_usable; then accels=(kvm tcg); else accels=(tcg); fi ;;
  kvm | tcg) accels=("$accel_choice") ;;
  kvm,tcg) accels=(kvm tcg) ;;
  *) usage ;;
esac
mkdir -p "$cache_dir" && cache_dir=$(cd "$cache_dir" && pwd) || exit 125

say() { echo "in-vm: $*" >&2; }
PATH="$PATH:/usr/sbin:/sbin"  # modprobe, for a caller whose PATH lacks them

qemu=$(command -v qemu-system-x86_64) || { say "qemu-system-x86_64 is missing (scripts/test.sh installs it)"; exit 125; }
busybox=/bin/busybox
# Not grep -q: it would stop reading early, and with pipefail busybox's broken pipe would fail
# the test.
"$busybox" --list 2>/dev/null | grep -x insmod >/dev/null || { say "busybox-static is missing"; exit 125; }

# The newest installed kernel that has its modules.
kernel_version=""
while read -r v; do
  if [ -r "/boot/vmlinuz-$v" ]; then kernel_version=$v; break; fi
done < <(ls /lib/modules 2>/dev/null | sort -rV)
[ -n "$kernel_version" ] || { say "no readable /boot/vmlinuz-* with /lib/modules (linux-image-amd64)"; exit 125; }
kernel=/boot/vmlinuz-$kernel_version

# PID 1 of the guest. It mounts the host's root, loads the sound modules, runs the job the host
# left in the job share, leaves the exit status there and powers off. Any failure powers off
# without a status, which the host reports with the console log.
read -r -d '' guest_init <<'EOF'
#!/bin/busybox sh
/bin/busybox mkdir -p /bin /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
off() { sync; poweroff -f; echo o >/proc/sysrq-trigger; }
fail() { echo "in-vm init: $*"; off; }
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# The host waits for this line: a boot that never shows it has stalled.
echo "in-vm init: alive" >/dev/ttyS0
while read -r m; do insmod "/modules/$m" || fail "insmod $m"; done </modules/order
opts=trans=virtio,version=9p2000.L,msize=512000
mkdir -p /lower /rw /root
mount -t 9p -o "$opts,ro,cache=loose" hostroot /lower || fail "cannot mount the host's root"
mount -t tmpfs -o mode=0755 tmpfs /rw && mkdir /rw/upper /rw/work
mount -t overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work overlay /root ||
  fail "cannot mount the overlay"
mount -t proc proc /root/proc
mount -t sysfs sysfs /root/sys
mount -t devtmpfs devtmpfs /root/dev
mkdir -p /root/dev/pts /root/dev/shm
mount -t devpts devpts /root/dev/pts
mount -t tmpfs -o mode=1777 tmpfs /root/dev/shm
mount -t tmpfs -o mode=0755 tmpfs /root/run
mkdir /root/run/in-vm
mount -t 9p -o "$opts" job /root/run/in-vm || fail "cannot mount the job share"
# No udev here: the caller's user must reach the sequencer and the virmidi devices.
chmod 0666 /dev/snd/* /root/dev/snd/*
# USB MIDI devices on dummy_hcd, when the job asks for them (in-vm.sh --usb-midi N): the
# gadgets are made here, unplugged, with UDC files the job's user may write.
if [ -s /root/run/in-vm/usb-midi ]; then
  n=$(cat /root/run/in-vm/usb-midi)
  while read -r m; do
    case "$m" in
      dummy_hcd.ko) insmod "/modules/$m" num="$n" is_high_speed=0 ;;
      *) insmod "/modules/$m" ;;
    esac || fail "insmod $m"
  done </modules/usb-order
  mount -t configfs none /root/sys/kernel/config || fail "cannot mount configfs"
  k=0
  while [ "$k" -lt "$n" ]; do
    g=/root/sys/kernel/config/usb_gadget/rqt60-$k
    mkdir -p "$g/strings/0x409" "$g/configs/c.1/strings/0x409" "$g/functions/midi.usb0" ||
      fail "cannot make gadget $k"
    echo 0x1209 >"$g/idVendor"
    echo 0x0001 >"$g/idProduct"
    echo 0x0100 >"$g/bcdDevice"
    echo 0x0200 >"$g/bcdUSB"
    echo TARN >"$g/strings/0x409/manufacturer"
    echo "TARN RQT-60" >"$g/strings/0x409/product"
    echo MIDI >"$g/configs/c.1/strings/0x409/configuration"
    echo 100 >"$g/configs/c.1/MaxPower"
    echo 1 >"$g/functions/midi.usb0/in_ports"
    echo 1 >"$g/functions/midi.usb0/out_ports"
    ln -s "$g/functions/midi.usb0" "$g/configs/c.1/" || fail "cannot configure gadget $k"
    chmod 0666 "$g/UDC" "/root/sys/class/udc/dummy_udc.$k/soft_connect"
    k=$((k + 1))
  done
fi
ip link set lo up
hostname in-vm
for p in /sys/class/virtio-ports/*; do
  case "$(cat "$p/name")" in
    stdout) out=/dev/${p##*/} ;;
    stderr) err=/dev/${p##*/} ;;
  esac
done
[ -n "$out" ] && [ -n "$err" ] || fail "no output ports"
cat /proc/uptime >/root/run/in-vm/started
chroot /root /bin/bash /run/in-vm/job.sh </dev/null >"$out" 2>"$err"
echo $? >/root/run/in-vm/status
off
EOF

# The initramfs: busybox, the modules in load order (with their dependencies) and the init above.
modules=(virtio_pci virtio_console 9pnet_virtio 9p overlay snd-seq-dummy snd-virmidi)
module_paths=$(for m in "${modules[@]}"; do
  modprobe -S "$kernel_version" --show-depends "$m" || exit 1
done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }') || { say "cannot resolve the kernel modules"; exit 125; }
# Loaded only for --usb-midi, after the ones above (those they share are left out here).
usb_modules=(configfs snd-seq-midi dummy_hcd libcomposite usb_f_midi snd-usb-audio)
usb_module_paths=$( { echo "$module_paths" | sed 's/^/loaded /'
  for m in "${usb_modules[@]}"; do
    modprobe -S "$kernel_version" --show-depends "$m" || exit 1
  done; } | awk '$1 == "loaded" { seen[$2] = 1; next }
                 $1 == "insmod" && !seen[$2]++ { print $2 }') ||
  { say "cannot resolve the USB gadget modules"; exit 125; }
key=$( { echo "$kernel_version"; stat -c '%s %Y' "$kernel" "$busybox"; echo "$module_paths";
         echo "$usb_module_paths"; echo "$guest_init"; } | sha256sum | cut -c1-16)
initramfs="$cache_dir/initramfs-$kernel_version-$key.cpio.gz"
if [ ! -s "$initramfs" ]; then
  stage=$(mktemp -d) || exit 125
  (
    set -e
    mkdir -p "$stage/bin" "$stage/modules" "$stage/proc" "$stage/sys" "$stage/dev"
    cp "$busybox" "$stage/bin/busybox"
    printf '%s\n' "$guest_init" >"$stage/init"
    chmod 0755 "$stage/init"
    while read -r path; do
      cp "$path" "$stage/modules/"
      basename "$path" >>"$stage/modules/order"
    done <<<"$module_paths"
    while read -r path; do
      cp "$path" "$stage/modules/"
      basename "$path" >>"$stage/modules/usb-order"
    done <<<"$usb_module_paths"
    cd "$stage"
    find . | cpio -o -H newc --quiet | gzip -1 >"$initramfs.tmp.$$"
  ) || { rm -rf "$stage" "$initramfs.tmp.$$"; say "cannot make the initramfs"; exit 125; }
  rm -rf "$stage"
  mv -f "$initramfs.tmp.$$" "$initramfs"  # atomic: runs side by side may both build it
  # Older images (another kernel, an older init) are no longer used.
  find "$cache_dir" -maxdepth 1 -name 'initramfs-*.cpio.gz' ! -path "$initramfs" -delete
fi

# The job: directory, environment and command, quoted for the guest's bash (the host's).
job=$(mktemp -d -t in-vm-XXXXXX) || exit 125
qemu_pid=""
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null && wait "$qemu_pid" 2>/dev/null
  rm -rf "$job"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
{
  printf 'cd -- %q || { echo "in-vm: no directory %q in the VM (its /run and /dev/shm are its own)" >&2; exit 125; }\n' "$PWD" "$PWD"
  printf 'umask %s\n' "$(umask)"
  while IFS= read -r name; do
    printf 'export %s=%q\n' "$name" "${!name}"
  done < <(compgen -e | grep -E '^(PATH|HOME|USER|LOGNAME|TERM|TZ|LANG|LC_[A-Z_]+|ALSA_[A-Za-z0-9_]*|JACK_[A-Za-z0-9_]*|GTEST_[A-Za-z0-9_]*|RQT60_[A-Za-z0-9_]*)$')
  for e in "${extra_env[@]}"; do
    if [[ "$e" == *=* ]]; then
      printf 'export %s=%q\n' "${e%%=*}" "${e#*=}"
    elif [ -n "${!e+x}" ]; then
      printf 'export %s=%q\n' "$e" "${!e}"
    fi
  done
  # As the caller: the same user and groups (root stays root).
  if [ "$(id -u)" -ne 0 ]; then
    printf 'exec setpriv --reuid=%s --regid=%s --groups=%s -- ' "$(id -u)" "$(id -g)" "$(id -G | tr ' ' ,)"
  else
    printf 'exec '
  fi
  printf '%q ' "$@"
  printf '\n'
} >"$job/job.sh"
[ "$usb_midi" -gt 0 ] && echo "$usb_midi" >"$job/usb-midi"
started=$(date +%s.%N)
deadline=$(awk -v s="$started" -v t="$timeout_s" 'BEGIN { printf "%.3f", s + t }')
now() { date +%s.%N; }
since() { awk -v s="$1" -v e="$(now)" 'BEGIN { printf "%.1f", e - s }'; }
left() { awk -v d="$deadline" -v n="$(now)" 'BEGIN { l = d - n; printf "%d", (l > 0 ? l + 0.999 : 0) }'; }

# One boot with accelerator $1, its sign of life due within $2 s. Sets boot_result: "done" (the
# VM ended, its status in vm_status), "stalled" (no sign of life in time: stopped), "timeout"
# (out of time for the whole VM).
boot() {
  local accel_name=$1 life_bound=$2 accel
  case "$accel_name" in
    kvm) accel=(-accel kvm -cpu host) ;;
    # Without SMAP: with it, TCG's guest kernel oopses on a user page fault Wine's programs
    # take in their first second (kernel mode, address the user stack), and kills them.
    tcg) accel=(-accel tcg -cpu max,-smap) ;;
  esac
  rm -f "$job/started" "$job/status"
  : >"$job/stdout"
  : >"$job/stderr"
  : >"$job/console.log"
  boot_started=$(now)
  # timeout(1) ends qemu when the VM overruns, and passes our own INT/TERM on to it; it gets a
  # TERM of its own should this script be killed outright.
  setpriv --pdeathsig TERM -- timeout --kill-after=10 "$(left)" "$qemu" \
    -nodefaults -no-user-config -machine pc "${accel[@]}" -smp 2 -m "$memory_mib" \
    -display none -monitor none -no-reboot \
    -kernel "$kernel" -initrd "$initramfs" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
    -serial "file:$job/console.log" \
    -device virtio-serial-pci \
    -chardev "file,id=stdout,path=$job/stdout,append=on" -device virtserialport,chardev=stdout,name=stdout \
    -chardev "file,id=stderr,path=$job/stderr,append=on" -device virtserialport,chardev=stderr,name=stderr \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$job,mount_tag=job,security_model=none" \
    </dev/null >"$job/qemu.log" 2>&1 &
  qemu_pid=$!
  # The command's output streams back while the VM runs; each tail ends once qemu has.
  tail -c +1 -s 0.1 --pid="$qemu_pid" -f "$job/stdout" &
  local out_pid=$!
  tail -c +1 -s 0.1 --pid="$qemu_pid" -f "$job/stderr" >&2 &
  local err_pid=$!
  # The watch: the sign of life within its bound, then the command's start, said once.
  local alive=0 said=0
  while kill -0 "$qemu_pid" 2>/dev/null; do
    if [ "$alive" -eq 0 ] && grep -q '^in-vm init: alive' "$job/console.log" 2>/dev/null; then
      alive=1
    fi
    if [ "$alive" -eq 0 ] && awk -v s="$boot_started" -v n="$(now)" -v b="$life_bound" \
        'BEGIN { exit !(n - s >= b) }'; then
      say "$accel_name: no sign of life from the guest within $life_bound s; stopping this boot"
      kill "$qemu_pid" 2>/dev/null
      wait "$qemu_pid" 2>/dev/null
      qemu_pid=""
      wait "$out_pid" "$err_pid" 2>/dev/null
      boot_result=stalled
      return
    fi
    if [ "$said" -eq 0 ] && [ -s "$job/started" ]; then
      said=1
      say "$accel_name: the command started $(since "$boot_started") s after the boot began"
    fi
    sleep 0.1
  done
  wait "$qemu_pid"
  vm_status=$?
  qemu_pid=""
  wait "$out_pid" "$err_pid"
  if [ "$vm_status" -eq 124 ] || [ "$vm_status" -eq 137 ]; then
    boot_result=timeout
  else
    boot_result=done
  fi
}

show_console() {
  echo "---- qemu:" >&2; cat "$job/qemu.log" >&2
  echo "---- console:" >&2; tail -n 40 "$job/console.log" >&2
}

boot_result=none
for accel_name in "${accels[@]}"; do
  if [ "$accel_name" = kvm ]; then life_bound=$boot_bound; else
    life_bound=$((boot_bound * 6 > 180 ? boot_bound * 6 : 180)); fi
  for attempt in 1 2; do
    [ "$(left)" -gt 0 ] || { boot_result=timeout; break 2; }
    boot "$accel_name" "$life_bound"
    [ "$verbose" -eq 1 ] && show_console
    case "$boot_result" in
      stalled) continue 2 ;;  # the next accelerator
      timeout) break 2 ;;
    esac
    [ -e "$job/started" ] && break 2
    # Ended before the command started: QEMU could not start this accelerator, or crashed.
    if [ "$attempt" -eq 1 ] && grep -q '^in-vm init: alive' "$job/console.log" 2>/dev/null; then
      say "$accel_name: the VM ended before the command started (qemu status $vm_status); booting once more"
      continue
    fi
    say "$accel_name: the VM ended before the command started (qemu status $vm_status)"
    [ "$verbose" -eq 1 ] || show_console
    continue 2
  done
done
ended=$(now)
[ "$verbose" -eq 1 ] && say "kernel $kernel_version; the VM took $(awk -v s="$started" -v e="$ended" 'BEGIN { printf "%.1f", e - s }') s"
if [ "$boot_result" = timeout ]; then
  say "the VM did not finish within $timeout_s s"
  [ "$verbose" -eq 1 ] || show_console
  exit 124
fi
if [ "$boot_result" = stalled ]; then
  say "no boot showed a sign of life (tried: ${accels[*]})"
  [ "$verbose" -eq 1 ] || show_console
  exit 125
fi
if [ ! -s "$job/status" ]; then
  say "the VM ended without running the command (qemu status ${vm_status:-none})"
  [ "$verbose" -eq 1 ] || show_console
  exit 125
fi
exit "$(cat "$job/status")"
