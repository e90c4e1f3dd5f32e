#!/usr/bin/env bash
# Makes the TLS test certificates (committed; re-run only to replace them):
#   ca.pem                 a test certificate authority the TLS tests trust
#   good.pem/.key          for 127.0.0.1 and localhost, signed by the test CA
#   expired.pem/.key       for 127.0.0.1, signed by the test CA, expired in 2021
#   wronghost.pem/.key     for other.invalid only, signed by the test CA
#   selfsigned.pem/.key    for 127.0.0.1, signed by itself
# Test material only: nothing outside tests/ may use these keys.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 36500 \
  -subj "/CN=Darta Chalani Test CA" -keyout "$work/ca.key" -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
leaf() { # name san [ca options...]
  local name="$1" san="$2"
  shift 2
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$name" \
    -keyout "$name.key" -out "$work/$name.csr"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" \
    >"$work/$name.ext"
  "$@" "$work/$name.csr" "$work/$name.ext" "$name.pem"
}
signed() { # csr ext out
  openssl x509 -req -in "$1" -CA ca.pem -CAkey "$work/ca.key" -CAcreateserial \
    -CAserial "$work/ca.srl" -days 36500 -extfile "$2" -out "$3"
}
expired() { # csr ext out: an old validity needs `openssl ca`
  mkdir -p "$work/db" && : >"$work/db/index.txt"
  cat >"$work/ca.cnf" <<CNF
[ca]
default_ca = test
[test]
database = $work/db/index.txt
new_certs_dir = $work/db
serial = $work/db/serial
default_md = sha256
policy = any
copy_extensions = none
[any]
commonName = supplied
CNF
  echo 01 >"$work/db/serial"
  openssl ca -batch -config "$work/ca.cnf" -cert ca.pem -keyfile "$work/ca.key" \
    -startdate 20200101000000Z -enddate 20210101000000Z -extfile "$2" -in "$1" -out "$3" \
    -notext
}
selfsigned() { # csr ext out
  openssl x509 -req -in "$1" -signkey selfsigned.key -days 36500 -extfile "$2" -out "$3"
}
leaf good "IP:127.0.0.1,DNS:localhost" signed
leaf expired "IP:127.0.0.1,DNS:localhost" expired
leaf wronghost "DNS:other.invalid" signed
leaf selfsigned "IP:127.0.0.1,DNS:localhost" selfsigned
