/*
 * Fills a bottom sheet with one long line of text in a scroll area and opens it through the
 * navigator. The line does not wrap, so it is read by scrolling sideways; the vertical bar is
 * switched off.
 */
#include "form_widgets/test_scroll.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace test_scroll {

const char16_t ButtonsContainerWidget::kText[] =
    u"title lonmggggggggggggssssssssssasdasdaasdasds323423sss756ggggggggggggggggggggggggtttttttttttttttttttttttt";

ButtonsContainerWidget::ButtonsContainerWidget(QWidget *parent) : Overlay(Kind::BottomSheet, parent)
{
    setObjectName(QStringLiteral("testScroll"));
    setDismissible(false);
    setHeightFactor(1.0);
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("testScrollView"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *line = new QLabel(QString::fromUtf16(kText));
    line->setObjectName(QStringLiteral("testScrollText"));
    line->setTextFormat(Qt::PlainText);
    QFont font = line->font();
    font.setPixelSize(25);
    line->setFont(font);
    // A scroll area does not resize its widget by default, so the label has to take its full text
    // size before it is handed over.
    line->adjustSize();
    scroll->setWidget(line);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(scroll);
    panel()->setAutoFillBackground(true);
}

void ButtonsContainerWidget::keyPressEvent(QKeyEvent *event)
{
    // The sheet is set as not dismissible, so Escape is answered here with done() before Overlay
    // sees it.
    if (event->key() == Qt::Key_Escape) {
        done();
        return;
    }
    Overlay::keyPressEvent(event);
}

} // namespace test_scroll

test_scroll::ButtonsContainerWidget *testScroll(Navigator *navigator)
{
    // Without a navigator no sheet is made and the caller gets null.
    if (!navigator)
        return nullptr;
    auto *sheet = new test_scroll::ButtonsContainerWidget(navigator);
    navigator->open(sheet);
    return sheet;
}
