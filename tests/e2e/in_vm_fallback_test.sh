#!/usr/bin/env bash
# The VM runner does not depend on KVM: a first boot that shows no sign of life (here a bound of
# 0 s, as a stalled KVM boot does) is stopped, and the command still runs, under TCG.
#
#   in_vm_fallback_test.sh VM_CACHE_DIR
set -uo pipefail
cache=$1
runner="$(dirname "$0")/../../scripts/in-vm.sh"
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
fail() { echo "FAIL: $*"; echo "---- stdout:"; cat "$out"; echo "---- stderr:"; cat "$err"; exit 1; }

"$runner" --cache "$cache" --timeout 300 --accel kvm,tcg --boot-bound 0 -- \
  sh -c 'echo ran; exit 7' >"$out" 2>"$err"
status=$?
[ "$status" -eq 7 ] || fail "the command's status was not passed on (got $status)"
grep -qx ran "$out" || fail "the command did not run"
# Where KVM cannot start at all (no /dev/kvm), QEMU may end before the watch looks: said so.
grep -Eq '^in-vm: kvm: (no sign of life|the VM ended before the command started)' "$err" ||
  fail "the stalled first boot was not said"
grep -q '^in-vm: tcg: the command started' "$err" || fail "the runner did not say it used TCG"

# An explicit choice is taken as it is: TCG alone never tries KVM.
"$runner" --cache "$cache" --timeout 300 --accel tcg -- true >"$out" 2>"$err" ||
  fail "a TCG boot failed"
grep -q 'kvm' "$err" && fail "--accel tcg tried KVM"
grep -q '^in-vm: tcg: the command started' "$err" || fail "the runner did not say it used TCG"
echo "ok"
