#pragma once
// Reads a Lottie animation from the zipped ".lottie" container (manifest.json
// plus animations/<id>.json) and hands Qt Lottie a file it can load: Qt Lottie
// reads plain Lottie JSON only, so the animation is extracted to a private
// temporary file. A missing or broken package leaves `animationUrl` empty and
// logs one line; it never throws.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QIODevice;
class QTemporaryDir;

class LottiePackage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A file path or a resource path (":/..." or "qrc:/...").
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QUrl animationUrl READ animationUrl NOTIFY loaded)
    Q_PROPERTY(QString errorString READ errorString NOTIFY loaded)

public:
    explicit LottiePackage(QObject *parent = nullptr);
    ~LottiePackage() override;

    [[nodiscard]] QString path() const { return m_path; }
    void setPath(const QString &path);
    [[nodiscard]] QUrl animationUrl() const { return m_url; }
    [[nodiscard]] QString errorString() const { return m_error; }

    // The animation JSON of the first animation the manifest lists (or, with
    // no usable manifest, the first animations/*.json entry). Empty with
    // `error` set when the container cannot be read or holds no valid
    // animation object.
    [[nodiscard]] static QByteArray extract(QIODevice *device, QString *error);
    [[nodiscard]] static QByteArray extractFile(const QString &path, QString *error);

signals:
    void pathChanged();
    void loaded();

private:
    void load();

    QString m_path;
    QUrl m_url;
    QString m_error;
    std::unique_ptr<QTemporaryDir> m_dir;
};
