#!/usr/bin/env bash
# Signs Windows programs in place with an Authenticode signature (SHA-256, osslsigncode), with
# the certificate these two name:
#   ARRAYS_SIGNING_CERTIFICATE    a PKCS#12 file (.p12, .pfx): the code-signing certificate, its
#                                 key and the certificates that vouch for it
#   ARRAYS_SIGNING_PASSWORD_FILE  a file whose first line is that file's password (unset: none)
# Without ARRAYS_SIGNING_CERTIFICATE the files stay unsigned, and one line says so. The signature
# carries the time of the sources (SOURCE_DATE_EPOCH where given), not of the signing.
#
# Usage: scripts/sign-windows.sh FILE...
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: scripts/sign-windows.sh FILE..." >&2
  exit 2
fi
certificate=${ARRAYS_SIGNING_CERTIFICATE:-}
if [ -z "$certificate" ]; then
  echo "sign-windows: ARRAYS_SIGNING_CERTIFICATE is not set, so these stay unsigned: $*"
  exit 0
fi
fail() {
  echo "sign-windows: $*" >&2
  exit 1
}
[ -r "$certificate" ] || fail "cannot read the certificate $certificate (ARRAYS_SIGNING_CERTIFICATE)"
password=()
if [ -n "${ARRAYS_SIGNING_PASSWORD_FILE:-}" ]; then
  [ -r "$ARRAYS_SIGNING_PASSWORD_FILE" ] ||
    fail "cannot read the password file $ARRAYS_SIGNING_PASSWORD_FILE (ARRAYS_SIGNING_PASSWORD_FILE)"
  password=(-readpass "$ARRAYS_SIGNING_PASSWORD_FILE")
fi
command -v osslsigncode >/dev/null || fail "osslsigncode not found: scripts/setup.sh windows installs it"
time=()
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then time=(-time "$SOURCE_DATE_EPOCH"); fi
for file in "$@"; do
  signed="$file.signed"
  rm -f "$signed"
  if ! output=$(osslsigncode sign -pkcs12 "$certificate" "${password[@]}" -h sha256 -n arrays \
      "${time[@]}" -in "$file" -out "$signed" 2>&1); then
    rm -f "$signed"
    fail "osslsigncode cannot sign $file: $(echo "$output" | grep -v '^$' | tail -n1)"
  fi
  mv "$signed" "$file"
done
