#include "statement_widget/modal_progress.h"

#include "ui/accessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "json_models/button_model.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "ui/alert_dialog.h"
#include "statement_widget/stop_message.h"

namespace {

const QColor kBlue(0xFF2196F3);

// A filled blue circle marking one section row.
class SectionDot final : public QWidget {
public:
    SectionDot(int diameter, QWidget *parent) : QWidget(parent), m_d(diameter) { setFixedSize(15, 15); }
    int diameter() const { return m_d; }
    void setDiameter(int d)
    {
        if (d != m_d) {
            m_d = d;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF((width() - m_d) / 2.0, (height() - m_d) / 2.0, m_d, m_d));
    }

private:
    int m_d;
};

} // namespace

ModalProgressContent::ModalProgressContent(AppContext *context, QWidget *parent)
    : QWidget(parent), m_context(context), m_rows(new QVBoxLayout), m_label(new QLabel), m_bar(new QProgressBar),
      m_barLabel(new QLabel)
{
    setObjectName(QStringLiteral("modalProgressContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_rows->setSpacing(4);
    column->addLayout(m_rows);
    column->addSpacing(10);
    m_label->setObjectName(QStringLiteral("progressLabel"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    column->addWidget(m_label);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setFixedHeight(7);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 1000);
    m_bar->setAccessibleName(QStringLiteral("Ход выполнения"));
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: #BBDEFB; }"
                                        "QProgressBar::chunk { background: #2196F3; }"));
    column->addWidget(m_bar);
    m_barLabel->setObjectName(QStringLiteral("progressBarLabel"));
    m_barLabel->setTextFormat(Qt::PlainText);
    m_barLabel->setWordWrap(true);
    column->addWidget(m_barLabel);
    if (context) {
        connect(&context->form().progress(), &FormProgress::changed, this, &ModalProgressContent::rebuild);
        connect(&context->theme(), &ThemeModel::changed, this, &ModalProgressContent::rebuild);
    }
    rebuild();
}

void ModalProgressContent::rebuild()
{
    if (!m_context)
        return;
    const FormProgress &form = m_context->form().progress();
    const QColor text = m_context->theme().textColor();
    rebuildSections(form.progressSections, form.progressSectionIndex, text.name());
    const bool bar = form.showProgressBar;
    m_label->setText(form.progressLabel);
    m_label->setVisible(bar && !form.progressLabel.isEmpty());
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    m_bar->setVisible(bar);
    m_bar->setValue(int(qBound(0.0, form.progressValue, 1.0) * 1000));
    m_barLabel->setVisible(!bar);
    m_barLabel->setText(form.progressLabel);
    m_barLabel->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    // The stage under way (else the progress text) is read out as it changes.
    const QString stage = m_current >= 0 ? form.progressSections.at(m_current) : form.progressLabel;
    QWidget *dialog = this;
    while (dialog->parentWidget() && !qobject_cast<Overlay *>(dialog))
        dialog = dialog->parentWidget();
    accessibility::announce(qobject_cast<Overlay *>(dialog) ? dialog : this, stage);
}

void ModalProgressContent::rebuildSections(const QStringList &sections, int index, const QString &colour)
{
    // The server does not bound the list, and no window shows thousands of
    // rows: at most kShownSections of them are built, a stretch that holds
    // the current one. Rows are kept between builds and only what changed is
    // redone, so a step costs the rows shown, not the whole list again.
    const int count = int(sections.size());
    m_current = index >= 0 && index < count ? index : -1;
    const int shown = std::min(count, kShownSections);
    m_firstShown = 0;
    if (count > kShownSections && m_current >= 0)
        m_firstShown = std::clamp(m_current - kShownSections / 2, 0, count - kShownSections);
    while (m_sections.size() > shown)
        delete m_sections.takeLast().row;
    while (m_sections.size() < shown) {
        SectionRow r;
        r.row = new QWidget;
        r.row->setObjectName(QStringLiteral("progressSection"));
        auto *h = new QHBoxLayout(r.row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        r.dot = new SectionDot(10, r.row);
        h->addWidget(r.dot);
        r.name = new QLabel(r.row);
        r.name->setTextFormat(Qt::PlainText);
        r.name->setObjectName(QStringLiteral("progressSectionName"));
        // Its own interface, so that the step under way can say it is selected.
        accessibility::setRole(r.name, QAccessible::StaticText);
        r.name->setWordWrap(true);
        h->addWidget(r.name, 1);
        m_rows->addWidget(r.row);
        m_sections.append(r);
    }
    for (int i = 0; i < shown; ++i) {
        SectionRow &r = m_sections[i];
        const int at = m_firstShown + i;
        const bool current = at == m_current;
        if (r.name->text() != sections.at(at)) {
            r.name->setText(sections.at(at));
            r.name->setAccessibleName(sections.at(at));
        }
        if (r.current != current) {
            r.current = current;
            static_cast<SectionDot *>(r.dot)->setDiameter(current ? 15 : 10);
            QFont f = r.name->font();
            f.setBold(current);
            r.name->setFont(f);
            // The step under way reads as the selected one, as it shows in bold.
            accessibility::setState(r.name, current ? accessibility::Selected : 0u);
        }
        if (r.colour != colour) {
            r.colour = colour;
            r.name->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
        }
    }
}

int ModalProgressContent::sectionRowCount() const { return int(m_sections.size()); }
int ModalProgressContent::currentRow() const { return m_current; }
bool ModalProgressContent::barShown() const { return !m_bar->isHidden(); }

Overlay *modalProgress(AppContext *context, const ButtonModel &reply)
{
    if (!context || !navigatorOf(context))
        return nullptr;
    auto *d = new AlertDialog(reply.params.title);
    d->setObjectName(QStringLiteral("modalProgress"));
    const ThemeModel &theme = context->theme();
    d->setColors(theme.backgroundColor(), theme.textColor(), theme.textColor());
    d->setContent(new ModalProgressContent(context));
    // "Отмена" opens the stop confirmation and leaves this dialog open.
    QPushButton *b = d->addButton(QStringLiteral("Отмена"), {});
    // Only the dialog's own closing: a bare disconnect() would also cut the
    // button's destroyed() from Qt's accessibility cache, which then hands
    // the dead button's interface to the next widget made at its address.
    QObject::disconnect(b, &QPushButton::clicked, d, nullptr);
    QPointer<AlertDialog> self(d);
    QObject::connect(b, &QPushButton::clicked, d, [context, self] {
        if (self)
            stopMessage(context, self->owner());
    });
    navigatorOf(context)->open(d);
    return d;
}
