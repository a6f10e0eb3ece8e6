#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <optional>

#include "authorization/authorization.h"
#include "authorization/vorna_auth.h"

class AppContext;
class Authorization;
class Navigator;
class Overlay;
class SigninAppBar;
class SnowWidget;
class VornaAuth;

// The start screen: the app bar, the settings drawer and, as its body, the
// sign-in screen of the current mode (own server or region), with the
// seasonal snow behind it.
class MyHomePage final : public QWidget {
    Q_OBJECT
public:
    explicit MyHomePage(AppContext *context, FormData formData = FormData::empty(), QWidget *parent = nullptr);
    ~MyHomePage() override;

    FormData formData() const { return m_formData; }
    // A later deep link's request shown on this same start screen.
    void setFormData(const FormData &formData);
    QVariantMap deviceInfo() const { return m_deviceInfo; }
    QString appVersion() const { return m_appVersion; }

    QCoro::Task<> loadThemeData();
    QCoro::Task<> deviceInfoGet();
    QCoro::Task<> versionGet();

    // Shows the sign-in screen of the current mode, the title and the snow.
    void rebuild();
    // Opens the settings drawer; returns it (tests).
    Overlay *openDrawer();

    Authorization *authorizationScreen() const { return m_authorization; }
    VornaAuth *vornaScreen() const { return m_vorna; }
    SigninAppBar *appBar() const { return m_bar; }
    SnowWidget *snow() const { return m_snow; }

    // The device information as this platform reports it.
    static QVariantMap readDeviceInfo();

signals:
    void formDataChanged();
    // The device information has been read: the splash can go.
    void deviceInfoRead();

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void fillDrawer(Overlay *drawer);
    void placeBody();
    QCoro::Task<> onDeveloper();
    QCoro::Task<> onCertificates();
    QCoro::Task<> onBarcode();
    Navigator *navigator() const;

    AppContext *m_ctx;
    FormData m_formData;
    // A region picked on the own-server screen, for the sign-in by region it switches to.
    std::optional<Region> m_pickedRegion;
    QVariantMap m_deviceInfo;
    QString m_appVersion;
    bool m_themeLoaded = false;
    bool m_shownVorna = false;

    SigninAppBar *m_bar;
    QWidget *m_body;
    SnowWidget *m_snow;
    QPointer<Authorization> m_authorization;
    QPointer<VornaAuth> m_vorna;
    QPointer<Overlay> m_drawer;
};

// Falling snow: 25 flakes "❊" in blue, drawn behind the sign-in screen.
class SnowWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SnowWidget(QWidget *parent = nullptr);
    void setRunning(bool on);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    struct Flake {
        double x, y, speed, drift, size, phase;
    };
    void seed(Flake &f, bool anywhere);
    std::vector<Flake> m_flakes;
    class QTimer *m_timer;
};
