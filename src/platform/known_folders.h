#pragma once

#include <QString>

// The user's folders that received files go to. "" when the platform has none.
class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    virtual QString downloads() const = 0;
    virtual QString documents() const = 0;

    // The client's own folder inside the Documents folder, for the files the
    // server sends: never the Documents folder itself, which is the home
    // folder on a desktop where it is not set up. "" without a Documents folder.
    QString receivedFiles() const;
};

// The desktop's own Downloads and Documents folders.
class DesktopKnownFolders final : public KnownFolders {
public:
    QString downloads() const override;
    QString documents() const override;
};

// Fixed folders, for tests.
class MemoryKnownFolders final : public KnownFolders {
public:
    MemoryKnownFolders(QString downloads, QString documents)
        : m_downloads(std::move(downloads)), m_documents(std::move(documents))
    {}
    QString downloads() const override { return m_downloads; }
    QString documents() const override { return m_documents; }

private:
    QString m_downloads;
    QString m_documents;
};
