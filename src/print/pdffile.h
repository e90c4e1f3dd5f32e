#pragma once
// A PDF file being written: Cairo's PDF surface streams into a temporary
// file beside the target, which commit() moves into place. Destroyed
// without commit() (an error, a cancel), it leaves whatever was there.

#include <QSaveFile>
#include <QString>
#include <cairo.h>

namespace print {

class PdfFile
{
public:
    // Throws PrintError when the temporary file cannot be made.
    PdfFile(const QString &path, double widthPt, double heightPt, const QString &title);
    ~PdfFile();
    PdfFile(const PdfFile &) = delete;
    PdfFile &operator=(const PdfFile &) = delete;

    [[nodiscard]] cairo_t *cr() const { return m_cr; }
    // Ends the current page.
    void showPage();
    // Finishes the document and moves it into place. Throws PrintError.
    void commit();

private:
    static cairo_status_t write(void *closure, const unsigned char *data, unsigned int length);

    QString m_path;
    QSaveFile m_file;
    cairo_surface_t *m_surface = nullptr;
    cairo_t *m_cr = nullptr;
    bool m_writeFailed = false;
};

// A PDF document written into memory: a part of a larger one, which
// PdfJoiner joins with the others.
class PdfBuffer
{
public:
    PdfBuffer(double widthPt, double heightPt, const QString &title);
    ~PdfBuffer();
    PdfBuffer(const PdfBuffer &) = delete;
    PdfBuffer &operator=(const PdfBuffer &) = delete;

    [[nodiscard]] cairo_t *cr() const { return m_cr; }
    void showPage();
    // Finishes the document and hands over its bytes. Throws PrintError.
    [[nodiscard]] QByteArray finish();

private:
    static cairo_status_t write(void *closure, const unsigned char *data, unsigned int length);

    QByteArray m_bytes;
    cairo_surface_t *m_surface = nullptr;
    cairo_t *m_cr = nullptr;
};

} // namespace print
