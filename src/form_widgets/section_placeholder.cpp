/*
 * Supplies a label that keeps itself as wide as the parent it is given. It starts without a
 * parent, so it listens for the change of parent, moves its event filter to the new one and lays
 * itself out again on each resize there.
 */
#include "form_widgets/section_placeholder.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace {

// "Секция отсутствует", centred at the top of whatever shows it, 100 px down.
class SectionPlaceholder final : public QLabel {
public:
    SectionPlaceholder() : QLabel(QStringLiteral("Секция отсутствует"))
    {
        QFont f = font();
        f.setPixelSize(20);
        setFont(f);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        place();
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ParentChange) {
            // The old parent may be gone by now; the QPointer is then null and there is no filter
            // to remove.
            if (m_watched)
                m_watched->removeEventFilter(this);
            m_watched = parentWidget();
            if (m_watched)
                m_watched->installEventFilter(this);
            place();
        }
        return QLabel::event(e);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_watched && e->type() == QEvent::Resize)
            place();
        return QLabel::eventFilter(o, e);
    }

private:
    void place()
    {
        const int width = parentWidget() ? parentWidget()->width() : 410;
        setGeometry(0, 100, width, sizeHint().height());
    }
    QPointer<QWidget> m_watched;
};

} // namespace

QWidget *newSectionPlaceholder() { return new SectionPlaceholder; }
