#pragma once
// The rows of the uploaded files page: one per attachment of either
// register, Darta entries first, each register in server order.

#include "attachments/uploadedfiles.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <vector>

class UploadedFilesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by UploadedFilesController")
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        FileNameRole = Qt::UserRole + 1, // the path's last piece
        NumberLineRole,                  // "<label>  •  नं. <number>"
        SubjectRole,                     // subject, or the placeholder
        PathRole,                        // the trimmed reference
        IsChalaniRole,                   // the register, for its colours
    };

    explicit UploadedFilesModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setFiles(std::vector<attachments::UploadedFile> files);
    [[nodiscard]] const std::vector<attachments::UploadedFile> &files() const { return m_files; }

    [[nodiscard]] bool loading() const { return m_loading; }
    void setLoading(bool loading);
    [[nodiscard]] QString errorString() const { return m_error; }
    void setErrorString(const QString &error);
    [[nodiscard]] int count() const { return int(m_files.size()); }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void loadingChanged();
    void errorStringChanged();
    void countChanged();

private:
    std::vector<attachments::UploadedFile> m_files;
    bool m_loading = false;
    QString m_error;
};
