/*
 * Writes PDF documents through Cairo, to a file or into memory. Both classes give Cairo a static
 * write() with the object itself as closure; the caller draws on cr() and ends each page with
 * showPage(). commit() or finish() comes last and once: it ends the document, checks Cairo's
 * status and gives up the drawing context.
 */
#include "pdffile.h"

#include "printerror.h"

#include <cairo-pdf.h>

namespace print {

namespace {

void setMetadata(cairo_surface_t *surface, const QString &title)
{
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Darta Chalani");
}

} // namespace

PdfFile::PdfFile(const QString &path, double widthPt, double heightPt, const QString &title)
    : m_path(path), m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly))
        throw PrintError(QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString()));
    // Cairo keeps this pointer for its callbacks, so the object must stay where it is. A failed
    // creation returns an error surface rather than null, and commit() finds its status.
    m_surface = cairo_pdf_surface_create_for_stream(&PdfFile::write, this, widthPt, heightPt);
    setMetadata(m_surface, title);
    m_cr = cairo_create(m_surface);
}

PdfFile::~PdfFile()
{
    if (m_cr) cairo_destroy(m_cr);
    // Destroying an unfinished surface makes Cairo write out the rest through write(). m_file is
    // still there to take it, as members are destroyed after this body.
    if (m_surface) cairo_surface_destroy(m_surface);
    // An uncommitted QSaveFile removes its temporary file.
}

cairo_status_t PdfFile::write(void *closure, const unsigned char *data, unsigned int length)
{
    auto *self = static_cast<PdfFile *>(closure);
    // A short write counts as a failure. The flag lets commit() report the file's own error
    // instead of Cairo's general one.
    if (self->m_file.write(reinterpret_cast<const char *>(data), length) != qint64(length)) {
        self->m_writeFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

void PdfFile::showPage()
{
    cairo_show_page(m_cr);
}

void PdfFile::commit()
{
    cairo_destroy(m_cr);
    m_cr = nullptr;
    // Finishing sends the last bytes through write(), so errors can still arise here. The status
    // is read after it, and before the surface is destroyed.
    cairo_surface_finish(m_surface);
    const cairo_status_t status = cairo_surface_status(m_surface);
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    if (m_writeFailed || status != CAIRO_STATUS_SUCCESS) {
        const QString reason = m_writeFailed ? m_file.errorString()
                                             : QString::fromUtf8(cairo_status_to_string(status));
        m_file.cancelWriting();
        throw PrintError(QStringLiteral("cannot write %1: %2").arg(m_path, reason));
    }
    if (!m_file.commit())
        throw PrintError(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
}

PdfBuffer::PdfBuffer(double widthPt, double heightPt, const QString &title)
{
    m_surface = cairo_pdf_surface_create_for_stream(&PdfBuffer::write, this, widthPt, heightPt);
    setMetadata(m_surface, title);
    m_cr = cairo_create(m_surface);
}

PdfBuffer::~PdfBuffer()
{
    if (m_cr) cairo_destroy(m_cr);
    if (m_surface) cairo_surface_destroy(m_surface);
}

cairo_status_t PdfBuffer::write(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<PdfBuffer *>(closure)->m_bytes.append(reinterpret_cast<const char *>(data),
                                                      qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

void PdfBuffer::showPage()
{
    cairo_show_page(m_cr);
}

QByteArray PdfBuffer::finish()
{
    cairo_destroy(m_cr);
    m_cr = nullptr;
    cairo_surface_finish(m_surface);
    const cairo_status_t status = cairo_surface_status(m_surface);
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    if (status != CAIRO_STATUS_SUCCESS)
        throw PrintError(QStringLiteral("cannot write the book: %1")
                             .arg(QString::fromUtf8(cairo_status_to_string(status))));
    // A member is not moved from implicitly on return, so the move is spelled out.
    return std::move(m_bytes);
}

} // namespace print
