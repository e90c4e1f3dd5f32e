#include "documents/xlsxwriterapi.h"

#include "documents/documenterror.h"

#include <optional>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace documents {

#if defined(__linux__)
namespace {

#ifndef DC_XLSXWRITER_SONAME
#define DC_XLSXWRITER_SONAME "libxlsxwriter.so"
#endif

std::optional<XlsxApi> loadApi(QString &error)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's runtime refuses RTLD_DEEPBIND; a link-map
    // namespace of its own keeps the library's minizip apart just as well.
    // (Memory never crosses the boundary: the workbook is made, written and
    // freed by the library itself.)
    void *handle = dlmopen(LM_ID_NEWLM, DC_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
#else
    void *handle = dlopen(DC_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
#endif
    if (!handle) {
        error = QString::fromLocal8Bit(dlerror());
        return std::nullopt;
    }
    XlsxApi api{};
    bool ok = true;
    auto get = [&](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
        if (!fn) {
            ok = false;
            error = QStringLiteral("%1 has no %2")
                        .arg(QLatin1String(DC_XLSXWRITER_SONAME), QLatin1String(name));
        }
    };
    get(api.workbookNewOpt, "workbook_new_opt");
    get(api.addWorksheet, "workbook_add_worksheet");
    get(api.writeString, "worksheet_write_string");
    get(api.workbookClose, "workbook_close");
    get(api.strerror, "lxw_strerror");
    if (!ok) return std::nullopt;
    return api; // the handle stays loaded for the life of the program
}

} // namespace

const XlsxApi &xlsxApi()
{
    static QString error;
    static const std::optional<XlsxApi> api = loadApi(error);
    if (!api)
        throw DocumentError(
            QStringLiteral("The spreadsheet library is not available: %1").arg(error));
    return *api;
}

#else

const XlsxApi &xlsxApi()
{
    static const XlsxApi api{workbook_new_opt, workbook_add_worksheet, worksheet_write_string,
                             workbook_close, lxw_strerror};
    return api;
}

#endif

} // namespace documents
