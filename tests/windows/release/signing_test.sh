#!/usr/bin/env bash
# The release signing step with a certificate made here: a test root and a code-signing
# certificate it issued, as PKCS#12 with a password. The installer is made the way the release
# build makes it (packaging/windows/make-installer --sign), installed silently under Wine, and the
# installer, the installed program and the installed uninstaller must each carry a signature by
# that certificate that verifies against the test root (and not against another root). Without a
# certificate the same step leaves them unsigned and says so.
#   signing_test.sh <kestrow.exe> <version>
# Runs inside scripts/with-wine (ctest does); installs into a folder of its own and uninstalls.
set -euo pipefail
program=$1
version=$2
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
make_installer=$source_dir/packaging/windows/make-installer

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-signing-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The test root, its code-signing certificate, and another root that issued nothing here.
for root in root other-root; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Kestrow test $root" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$root.key" -out "$root.pem" 2>/dev/null
done
openssl req -newkey rsa:2048 -nodes -subj "/CN=Kestrow test publisher/O=Kestrow test" \
  -keyout signer.key -out signer.csr 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
  >signer.ext
openssl x509 -req -in signer.csr -CA root.pem -CAkey root.key -CAcreateserial -days 30 \
  -extfile signer.ext -out signer.pem 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile root.pem \
  -passout pass:'test pass' -out signer.pfx

installer_name=Kestrow-Setup-$version.exe

# Whether a file carries a signature by the test publisher that verifies against the root.
signed_by_test_publisher() {
  local file=$1 report
  report=$(osslsigncode verify -CAfile root.pem -in "$file" 2>&1) || {
    echo "$report" | tail -5 >&2
    return 1
  }
  grep -q "CN=Kestrow test publisher" <<<"$report"
}

# 1. No certificate: the step says so for each file and signs nothing.
env -u KESTROW_SIGN_PFX -u KESTROW_SIGN_PASSWORD \
  "$make_installer" --sign "$program" "$version" "$work/unsigned" 2>unsigned.log >/dev/null
grep -c "is NOT signed" unsigned.log >skipped.count || true
[ "$(cat skipped.count)" -eq 3 ] || fail "expected 3 'not signed' lines, got: $(cat unsigned.log)"
osslsigncode verify -CAfile root.pem -in "unsigned/$installer_name" >/dev/null 2>&1 &&
  fail "the installer made without a certificate carries a signature"

# 2. With the certificate: the installer, and what it installs, signed by it.
KESTROW_SIGN_PFX=$work/signer.pfx KESTROW_SIGN_PASSWORD='test pass' \
  "$make_installer" --sign "$program" "$version" "$work/signed" 2>signed.log >/dev/null ||
  { cat signed.log >&2; fail "make-installer with a certificate failed"; }
[ "$(grep -c "signed" signed.log)" -ge 3 ] || fail "expected 3 signing lines: $(cat signed.log)"
signed_by_test_publisher "signed/$installer_name" || fail "the installer is not signed by the test publisher"
osslsigncode verify -CAfile other-root.pem -in "signed/$installer_name" >/dev/null 2>&1 &&
  fail "the installer's signature verifies against a root that never issued its certificate"

# A wrong password signs nothing and fails the build.
KESTROW_SIGN_PFX=$work/signer.pfx KESTROW_SIGN_PASSWORD='wrong' \
  "$make_installer" --sign "$program" "$version" "$work/wrong" >/dev/null 2>&1 &&
  fail "a wrong password did not stop the build"

# The uninstaller exists only inside the installer: install it into a folder of this test.
mkdir -p installed
target=$(winepath -w "$work/installed/Kestrow")
timeout 300 wine "signed/$installer_name" /S "/D=$target" || fail "the silent install failed"
for file in installed/Kestrow/kestrow.exe installed/Kestrow/Uninstall.exe; do
  if [ ! -f "$file" ]; then
    fail "$file was not installed"
  else
    signed_by_test_publisher "$file" || fail "$file is not signed by the test publisher"
  fi
done
# The packed program is the one given, signed: the same program plus its signature.
cmp -s "$program" installed/Kestrow/kestrow.exe && fail "the installed program is the unsigned file"

# Leave the prefix as it was: the uninstaller, waited for in place.
if [ -f installed/Kestrow/Uninstall.exe ]; then
  timeout 300 wine installed/Kestrow/Uninstall.exe /S "_?=$target" || true
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installer, program and uninstaller signed by the test certificate; unsigned without it"
