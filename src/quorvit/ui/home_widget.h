#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "quorvit/core/sign_request.h"

class CertificateRepository;
class CertificatesView;
class LockService;
class Navigator;
class QLabel;

// The certificate page's fixed texts and scroll behaviour.
struct QuorvitTheme {
    QString title = QStringLiteral("Подпись");
    QString subtitle = QStringLiteral("Выберите сертификат");
    bool bouncingPhysics = true;
};

// What the page gives everything inside it: the page itself (it closes
// through the client's navigator), its theme and the request it serves.
struct QuorvitProvider {
    QPointer<QWidget> context;
    QuorvitTheme theme;
    SignRequest<SignResult>::Signer signer;
};

// The busy layer over the page's body: black at 50 % with a card and a
// spinner while the page's LockService is locked; takes every tap then.
class LockerWidget final : public QWidget {
    Q_OBJECT
public:
    explicit LockerWidget(LockService *lock, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    QPointer<LockService> m_lock;
};

// The certificate page: app bar with "Назад", the title and the version,
// the provider's start-up, then the certificate list, under the busy layer.
class HomeWidget final : public QWidget {
    Q_OBJECT
public:
    // A ".pfx" file chosen by the user; nothing when cancelled. Tests replace it.
    using FilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;
    static void setFilePicker(FilePicker picker);
    static constexpr const char *kVersion = "5.0.42798";

    HomeWidget(Navigator *navigator, std::shared_ptr<CertificateRepository> repository,
               SignRequest<SignResult>::Signer signer, QWidget *parent = nullptr);
    ~HomeWidget() override;

    // Native::initCSP, then true; fails as it fails.
    static QCoro::Task<Result<bool>> init();
    // Closes the page through the client's navigator (after its fade), with a result or none.
    void close(std::optional<SignResult> result);

    LockService *lockService() const { return m_lock; }
    CertificatesView *certificatesView() const;
    QWidget *appBar() const { return m_appBar; }
    QWidget *body() const { return m_body; }

protected:
    void showEvent(QShowEvent *) override;

private:
    class PageContext;
    QWidget *makeAppBar();

    QPointer<Navigator> m_navigator;
    std::shared_ptr<CertificateRepository> m_repository;
    QuorvitProvider m_provider;
    LockService *m_lock;
    PageContext *m_pageContext;
    QWidget *m_appBar = nullptr;
    QWidget *m_body = nullptr;
    LockerWidget *m_locker = nullptr;
    bool m_faded = false;
    bool m_closing = false;
};
