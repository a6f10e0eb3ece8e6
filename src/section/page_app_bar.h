#pragma once

class AppBarButton;
class QFrame;
class QHBoxLayout;
class QLabel;
class ThemeModel;

// The app bar of the pages that host a server form: the section page, the
// modal form page and the parameter dialog page.
namespace page_app_bar {

constexpr int kHeight = 56;

// Names the bar "appBar", gives it its height and a row with 4-pixel side
// margins that starts with the back arrow; the page adds the rest. The title
// shows plain text.
QHBoxLayout *setUp(QFrame *bar, AppBarButton *back, QLabel *title);

// The bar's background and shadow line, the back arrow's colour and the
// title's font and colour, from the theme.
void paint(const ThemeModel &theme, QFrame *bar, AppBarButton *back, QLabel *title);

} // namespace page_app_bar
