#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class QWidget;

// Hands a received file to the user. The desktop never runs or opens the file
// with another program: it shows the file in its folder.
class FileShare {
public:
    virtual ~FileShare() = default;
    virtual bool share(const QString &path) = 0;
};

class DesktopFileShare final : public FileShare {
public:
    bool share(const QString &path) override;
};

class MemoryFileShare final : public FileShare {
public:
    bool share(const QString &path) override
    {
        shared << path;
        return true;
    }
    QStringList shared;
};

// The system browser for external links.
class SystemBrowser {
public:
    virtual ~SystemBrowser() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

class DesktopSystemBrowser final : public SystemBrowser {
public:
    bool openUrl(const QUrl &url) override;
};

class MemorySystemBrowser final : public SystemBrowser {
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return opens;
    }
    QList<QUrl> opened;
    bool opens = true; // what the "browser" answers
};

// The platform's file-open dialog: several files, no type filter. Nothing
// when it was cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual QCoro::Task<std::optional<QStringList>> openFiles(QWidget *parent) = 0;
};

class DesktopFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<QStringList>> openFiles(QWidget *parent) override;
};

class MemoryFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<QStringList>> openFiles(QWidget *) override
    {
        ++asked;
        co_return answer;
    }
    std::optional<QStringList> answer;
    int asked = 0;
};
