#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "models/form_data.h"
#include "ui/sheet_kit.h"

class AppContext;
class AuthorizationModel;
class Navigator;
class Overlay;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// One row of the section list: the icon in a circle, then the section's label.
class HomeSectionRow final : public QAbstractButton {
    Q_OBJECT
public:
    enum class IconState { Loading, Picture, Broken };

    explicit HomeSectionRow(QWidget *parent = nullptr);

    // The icon slot's bytes: none (no slot), "" (not fetched yet) or the picture.
    void setIcon(const std::optional<QByteArray> &bytes, const ThemeColors &colors);
    void setColors(const ThemeColors &colors);
    IconState iconState() const { return m_state; }
    // The picture as drawn in the circle (white in the light and dark themes).
    QImage picture() const { return m_picture; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    IconState m_state = IconState::Loading;
    bool m_iconSet = false;
    std::optional<QByteArray> m_iconBytes;
    QImage m_picture;
    QPixmap m_broken;
    ThemeColors m_colors;
};

// The drawer's first line: blank, or the session GUID to copy; a double tap
// shows or hides it.
class HomeGuidLine final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void doubleTapped();

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override;
};

// The home screen of an open session: the sections to open, the bell with the
// number of notifications, and the drawer. Going away leaves the session.
class Home final : public QWidget {
    Q_OBJECT
public:
    explicit Home(AppContext *app, FormData formData = FormData::empty(), QWidget *parent = nullptr);
    ~Home() override;

    FormData formData() const { return m_formData; }
    bool showLicGuid() const { return m_showLicGuid; }
    bool isLoaded() const { return m_loaded; }

    QToolButton *drawerButton() const { return m_drawerButton; }
    QToolButton *bell() const { return m_bell; }
    QLabel *badge() const { return m_badge; }
    QLabel *titleLabel() const { return m_title; }
    QList<HomeSectionRow *> rows() const { return m_rowWidgets; }
    QLabel *emptyLabel() const { return m_empty; }
    // Opens the drawer (as the drawer button does) and returns it.
    Overlay *openDrawer();
    Overlay *drawer() const { return m_drawer; }

    static const QString kBlankGuidLine;

signals:
    // The first load (icons, deep link) is over.
    void loaded();

private:
    QCoro::Task<> formLoad();
    QCoro::Task<> askAdmin();
    void rebuild();
    void rebuildList();
    void fillDrawer();
    void openSection(int index);

    QPointer<AppContext> m_app;
    // Kept so the session can still be left when the screen goes away.
    QPointer<AuthorizationModel> m_authorizationModel;
    FormData m_formData;
    bool m_showLicGuid = false;
    bool m_loaded = false;

    QWidget *m_appBar;
    QToolButton *m_drawerButton;
    QLabel *m_title;
    QToolButton *m_bell;
    QLabel *m_badge;
    QScrollArea *m_scroll;
    QWidget *m_listHolder;
    QVBoxLayout *m_list;
    QLabel *m_empty;
    QList<HomeSectionRow *> m_rowWidgets;
    QPointer<Overlay> m_drawer;
};
