#pragma once

#include <QObject>

class AppContext;

enum class ThemeType { standart = 0, light = 1, dark = 2 };

class ThemeModel final : public QObject {
    Q_OBJECT
public:
    explicit ThemeModel(AppContext *context = nullptr, QObject *parent = nullptr);

    ThemeType themeType() const { return m_themeType; }
    void changeTheme(ThemeType theme);

signals:
    void changed();

private:
    AppContext *m_context;
    ThemeType m_themeType = ThemeType::standart;
};
