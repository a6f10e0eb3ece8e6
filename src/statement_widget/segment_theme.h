#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class AppContext;
class QPushButton;
class ThemeModel;

// The theme switch of the drawers: "Стандартная", "Светлая", "Темная". The
// selected segment follows ThemeModel; a choice changes and stores the theme.
class SegmentTheme final : public QWidget {
    Q_OBJECT
public:
    explicit SegmentTheme(AppContext *app, QWidget *parent = nullptr);

    QList<QPushButton *> segments() const { return m_segments; }
    int selected() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void choose(int index);
    void refresh();

    QPointer<ThemeModel> m_theme;
    QList<QPushButton *> m_segments;
};
