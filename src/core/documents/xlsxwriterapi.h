#pragma once
// The few libxlsxwriter functions the export uses, reached through a table.
//
// On Linux libxlsxwriter uses the system minizip, and QuaZip (linked into the
// same program for the letters) exports minizip's function names too: linked
// normally, libxlsxwriter's zipOpen would bind to QuaZip's and crash. So on
// Linux the library is loaded with dlopen(RTLD_DEEPBIND), which makes it and
// its own dependencies resolve their symbols first. Elsewhere (Windows DLLs,
// macOS two-level names) it is linked as usual.

#include <xlsxwriter.h>

namespace documents {

struct XlsxApi
{
    lxw_workbook *(*workbookNewOpt)(const char *, lxw_workbook_options *);
    lxw_worksheet *(*addWorksheet)(lxw_workbook *, const char *);
    lxw_error (*writeString)(lxw_worksheet *, lxw_row_t, lxw_col_t, const char *, lxw_format *);
    lxw_error (*workbookClose)(lxw_workbook *);
    char *(*strerror)(lxw_error);
};

// The table; throws DocumentError when the library cannot be loaded.
[[nodiscard]] const XlsxApi &xlsxApi();

} // namespace documents
