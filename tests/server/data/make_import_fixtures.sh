#!/bin/sh
# Writes the workbooks the import tests read, each by the program an office uses, from the
# flat OpenDocument sources kept beside them (typed as a clerk types a register: a title
# merged over the columns, a two-row header under merged cells, numbers typed and as
# formulas, BS and Gregorian dates in date cells and as text, a remark long enough to be
# continued across records):
#   register-calc.xlsx, register-calc.xls, register-calc.ods   LibreOffice Calc 7.4
#                                                              (soffice --headless --convert-to)
#   register-gnumeric.xls       Gnumeric 1.12 from register-calc.xlsx
#                               (ssconvert -T Gnumeric_Excel:excel_biff8): its mixed-script
#                               texts are RSTRING records
#   date1904-calc.xlsx, date1904-calc.xls   LibreOffice Calc from a sheet in the 1904 date
#                                           system (date1904="true", DATEMODE 1)
# The import only reads: the files are made once and kept; run again only to change them
# (needs libreoffice-calc and gnumeric).
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
export HOME="$work"
cp register-source.fods "$work/register-calc.fods"
cp date1904-source.fods "$work/date1904-calc.fods"
for f in register-calc date1904-calc; do
    soffice --headless --convert-to xlsx --outdir "$work" "$work/$f.fods" >/dev/null
    soffice --headless --convert-to "xls:MS Excel 97" --outdir "$work" "$work/$f.fods" >/dev/null
done
soffice --headless --convert-to ods --outdir "$work" "$work/register-calc.fods" >/dev/null
ssconvert -T Gnumeric_Excel:excel_biff8 "$work/register-calc.xlsx" "$work/register-gnumeric.xls" \
    >/dev/null 2>&1
cp "$work"/register-calc.xlsx "$work"/register-calc.xls "$work"/register-calc.ods \
    "$work"/register-gnumeric.xls "$work"/date1904-calc.xlsx "$work"/date1904-calc.xls .
rm -rf "$work"
