#!/bin/sh
# Writes register.xls, the old binary workbook the import tests read, from
# register-xls-source.csv (UTF-8). The import only reads, so the fixture is made
# once with LibreOffice and kept; run again only to change it.
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
cp register-xls-source.csv "$work/register.csv"
HOME="$work" soffice --headless --infilter="CSV:44,34,76,1" --convert-to "xls:MS Excel 97" \
    "$work/register.csv" --outdir "$work" >/dev/null
cp "$work/register.xls" register.xls
rm -rf "$work"
