/*
 * Prepares and colours the app bar that the form pages share. A page calls setUp() once when it is
 * built, and paint() again on every redraw, so that a theme change reaches the bar.
 */
#include "section/page_app_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include "form_widgets/element_style.h"
#include "models/theme_model.h"
#include "ui/app_bar_button.h"
#include "ui/accessibility.h"
#include "ui/keyboard_focus.h"

namespace page_app_bar {

// The returned row belongs to the bar and holds just the back arrow so far. The title is not in
// it: the caller adds it, in the position and with the stretch it needs. A widget takes one
// layout, so a bar must not be set up twice.
QHBoxLayout *setUp(QFrame *bar, AppBarButton *back, QLabel *title)
{
    bar->setObjectName(QStringLiteral("appBar"));
    // A tool bar named by the page's title, its buttons in the order shown.
    accessibility::setRole(bar, QAccessible::ToolBar);
    accessibility::setTitle(bar, title);
    bar->setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    back->setFixedSize(48, 48);
    keyboard_focus::setBackButton(back);
    row->addWidget(back);
    title->setTextFormat(Qt::PlainText);
    return row;
}

void paint(const ThemeModel &theme, QFrame *bar, AppBarButton *back, QLabel *title)
{
    element_style::setStyleSheetIfNew(bar, QStringLiteral(
                                               "#appBar { background: %1; border-bottom: %2px solid rgba(0,0,0,40); }")
                                               .arg(theme.appBarColor().name(QColor::HexArgb))
                                               .arg(theme.appBarElevation() > 0 ? 1 : 0));
    back->setIconColor(theme.accentColor());
    QFont f = title->font();
    f.setPixelSize(18);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    const bool standard = theme.themeType() == ThemeType::standart;
    const QColor titleColor = standard ? QColor(Qt::black) : theme.primarySwatch().base;
    element_style::setStyleSheetIfNew(title, QStringLiteral("color: %1;").arg(titleColor.name(QColor::HexArgb)));
}

} // namespace page_app_bar
