/*
 * Offers the three app themes as a row of checkable buttons over a rounded track. A button's
 * position, its group id and its ThemeType value are the same number, which ties the row to the
 * model. A click goes through choose() to ThemeModel, and the model's changed signal leads to
 * refresh(), which checks the matching segment and restyles the row.
 */
#include "statement_widget/segment_theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include "models/app_context.h"
#include "ui/accessibility.h"
#include "ui/sheet_kit.h"
#include "models/theme_model.h"

// The app must not be null, as it is dereferenced before the body runs. The model is held weakly:
// once it is gone, choose() and refresh() do nothing.
SegmentTheme::SegmentTheme(AppContext *app, QWidget *parent) : QWidget(parent), m_theme(&app->theme())
{
    setObjectName(QStringLiteral("SegmentTheme"));
    // One choice of three: a radio group.
    accessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Тема приложения"));
    auto *row = new QHBoxLayout(this);
    // The track shows 2 px around the segments; its corner radius of 9 less 2 gives the segments'
    // 7, so the curves run parallel.
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    // The order is fixed by the cast to ThemeType in choose(): the third name is sent as value 2.
    const QStringList names{QStringLiteral("Стандартная"), QStringLiteral("Светлая"), QStringLiteral("Темная")};
    for (int i = 0; i < names.size(); ++i) {
        auto *b = new QPushButton(names.at(i));
        b->setObjectName(QStringLiteral("segment%1").arg(i));
        b->setCheckable(true);
        b->setFlat(true);
        b->setMinimumHeight(30);
        b->setCursor(Qt::PointingHandCursor);
        b->setAccessibleName(names.at(i));
        accessibility::setRole(b, QAccessible::RadioButton);
        group->addButton(b, i);
        row->addWidget(b, 1);
        m_segments << b;
        // Listens to clicked, not toggled: setChecked() in refresh() emits no click, so a model
        // change does not come back as a choice.
        connect(b, &QPushButton::clicked, this, [this, i] { choose(i); });
    }
    connect(m_theme, &ThemeModel::changed, this, &SegmentTheme::refresh);
    // The first state has to be fetched, since changed tells only of later ones.
    refresh();
}

int SegmentTheme::selected() const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments.at(i)->isChecked())
            return i;
    return -1;
}

void SegmentTheme::choose(int index)
{
    if (!m_theme || index < 0 || index > 2)
        return;
    m_segments.at(index)->setChecked(true);
    m_theme->changeTheme(ThemeType(index));
}

void SegmentTheme::refresh()
{
    if (!m_theme)
        return;
    const ThemeColors c = ThemeColors::of(*m_theme);
    for (int i = 0; i < m_segments.size(); ++i) {
        QPushButton *b = m_segments.at(i);
        // An exclusive group ignores unchecking its checked button. Going from 0 to 2, the call on
        // segment 0 has no effect, and checking segment 2 then clears it.
        b->setChecked(i == c.themeType);
        b->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-radius: 7px; padding: 4px 2px; text-align: center;"
                           " color: %1; background: transparent; font-size: 13px; }"
                           "QPushButton:checked { background: %2; color: %3; }")
                .arg(cssColor(c.text), cssColor(c.primary), cssColor(c.onPrimary)));
    }
    update();
}

void SegmentTheme::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 128, 50)); // the translucent grey track
    p.drawRoundedRect(QRectF(rect()), 9, 9);
}
