#pragma once

#include <QString>

// The user's folders that received files go to. "" when the platform has none.
class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    virtual QString downloads() const = 0;
    virtual QString documents() const = 0;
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
