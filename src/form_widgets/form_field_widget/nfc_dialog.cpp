/*
 * Drives a bottom sheet on which one NFC tag at a time is scanned or written. Both buttons start a
 * coroutine that first asks readerThere whether NFC can be used, then waits for the next tag, and
 * ends with operationEnded if the widget still lives. A scan leaves its result in m_tagText and
 * m_tagId, and redraw copies these to the labels and to the spoken texts. The widget can be
 * destroyed during any wait, so each co_await is followed by a check of a QPointer to it before a
 * member is touched.
 */
#include "form_widgets/form_field_widget/nfc_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "platform/nfc_tags.h"
#include "ui/accessibility.h"

namespace {
// In milliseconds: a scan or a write is given 20 seconds.
constexpr int kTimeoutMs = 20000;
}

NfcKitWidget::NfcKitWidget(AppContext *app, std::shared_ptr<NfcTags> nfc, QWidget *parent)
    : QWidget(parent), m_nfc(std::move(nfc)), m_textLabel(new QLabel),
      m_scan(new QPushButton(QStringLiteral("сканировать"))), m_field(new QLineEdit),
      m_write(new QPushButton(QStringLiteral("Записать"))), m_idLabel(new QLabel), m_status(new QLabel)
{
    setObjectName(QStringLiteral("NfcKitWidget"));
    m_textLabel->setObjectName(QStringLiteral("nfcTagText"));
    m_idLabel->setObjectName(QStringLiteral("nfcTagId"));
    m_status->setObjectName(QStringLiteral("nfcStatus"));
    m_status->setText(QStringLiteral("NFC не включен или не доступен"));
    m_status->hide();
    m_scan->setObjectName(QStringLiteral("nfcScan"));
    m_write->setObjectName(QStringLiteral("nfcWrite"));
    m_field->setObjectName(QStringLiteral("nfcField"));
    m_field->setAccessibleName(QStringLiteral("Текст для записи"));
    m_field->setFixedWidth(200);
    // Plain text matters here: a tag's text is put into these labels, and markup in it has to show
    // as written instead of being rendered.
    for (QLabel *l : {m_textLabel, m_idLabel, m_status}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
    }
    // The widget also works without an app, with black label text.
    const QColor text = app ? app->theme().textColor() : QColor(Qt::black);
    setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 16px; }"
                                 " QLineEdit { border: 1px solid black; border-radius: 4px; padding: 6px;"
                                 " background: white; color: black; }")
                      .arg(text.name(QColor::HexArgb)));

    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(m_textLabel);
    column->addSpacing(10);
    column->addWidget(m_scan, 0, Qt::AlignCenter);
    column->addSpacing(10);
    column->addWidget(m_field, 0, Qt::AlignCenter);
    column->addSpacing(10);
    column->addWidget(m_write, 0, Qt::AlignCenter);
    column->addSpacing(10);
    column->addWidget(m_idLabel);
    column->addWidget(m_status);
    column->addStretch(1);

    // The returned task is dropped. The coroutine keeps running without it, so its end is told by
    // operationEnded and not by the click handler.
    connect(m_scan, &QPushButton::clicked, this, [this] { nfcStart(); });
    connect(m_write, &QPushButton::clicked, this, [this] { nfcWrite(); });
    // Comes last, as it reads the status label's hidden state and fills the labels made above.
    redraw();
}

void NfcKitWidget::redraw()
{
    m_textLabel->setText(QStringLiteral("Текст метки:") + m_tagText);
    m_idLabel->setText(QStringLiteral("id:") + m_tagId);
    // The tag's text and id are no stops of their own: the controls say them.
    QStringList said;
    // isHidden, not isVisible: it tells whether the label itself was hidden, even while the sheet
    // is not on screen yet.
    if (!m_status->isHidden())
        said << m_status->text();
    said << m_textLabel->text() << m_idLabel->text();
    accessibility::announce(this, said.join(QStringLiteral(". ")));
    m_field->setAccessibleDescription(said.join(QStringLiteral(". ")));
}

QCoro::Task<bool> NfcKitWidget::readerThere()
{
    QPointer<NfcKitWidget> self(this);
    bool there = false;
    if (m_nfc) {
        // The local copy keeps the reader object alive through the wait, even if the widget and
        // its m_nfc are destroyed meanwhile.
        const std::shared_ptr<NfcTags> nfc = m_nfc;
        there = co_await nfc->isAvailable();
    }
    if (!self)
        co_return false;
    // Set on both outcomes, so a message from an earlier attempt disappears once a reader is
    // found. It has to precede redraw, which speaks the status only when it is not hidden.
    m_status->setVisible(!there);
    if (!there)
        logger().i(QStringLiteral("NFC: ") + m_status->text());
    redraw();
    co_return there;
}

QCoro::Task<> NfcKitWidget::nfcStart()
{
    QPointer<NfcKitWidget> self(this);
    const bool there = co_await readerThere();
    if (!self)
        co_return;
    if (!there) {
        emit operationEnded();
        co_return;
    }
    // m_nfc is not null here, since readerThere answers false without it.
    const NfcResult<NfcTagRead> read = co_await readNextTag(m_nfc, kTimeoutMs);
    if (!self)
        co_return;
    if (!read) {
        logger().i(QStringLiteral("NFC: ") + read.error());
        emit operationEnded();
        co_return;
    }
    for (const NfcRecord &record : read->records) {
        if (record.isText) {
            // With several text records the last one stays on show. A text record that carries no
            // text counts as an empty string.
            m_tagText = record.text.value_or(QString());
            logger().i(record.text ? *record.text : QStringLiteral("пусто"));
        } else {
            logger().i(QStringLiteral("empty"));
        }
    }
    logger().i(read->tag.type);
    m_tagId = read->tag.id;
    redraw();
    emit operationEnded();
}

QCoro::Task<> NfcKitWidget::nfcWrite()
{
    QPointer<NfcKitWidget> self(this);
    const bool there = co_await readerThere();
    if (!self)
        co_return;
    if (!there) {
        emit operationEnded();
        co_return;
    }
    // Read after the reader check, so what is typed during that wait is still written.
    const QString text = m_field->text();
    const QString language = QStringLiteral("ru");
    const NfcResult<> written = co_await writeNextTag(m_nfc, text, language, kTimeoutMs);
    if (!self)
        co_return;
    // A failed write goes to the log only; the status label speaks just of a missing reader.
    if (!written)
        logger().i(QStringLiteral("NFC: ") + written.error());
    redraw();
    emit operationEnded();
}

QCoro::Task<> nfcDialog(Navigator *navigator, AppContext *app)
{
    if (!navigator)
        co_return;
    // May stay null; the sheet opens all the same and reports the missing reader at the first tap.
    std::shared_ptr<NfcTags> nfc = app ? app->form().session().platform.nfc : nullptr;
    auto *sheet = new Overlay(Overlay::Kind::BottomSheet, navigator);
    sheet->setObjectName(QStringLiteral("nfcDialog"));
    sheet->setAccessibleName(QStringLiteral("Проверка NFC"));
    sheet->setDismissible(true);
    sheet->setHeightFactor(0.5);
    sheet->panel()->setAutoFillBackground(true);
    if (app) {
        QPalette pal = sheet->panel()->palette();
        pal.setColor(QPalette::Window, app->theme().backgroundColor());
        sheet->panel()->setPalette(pal);
    }
    auto *column = new QVBoxLayout(sheet->panel());
    column->setContentsMargins(0, 0, 0, 0);
    auto *kit = new NfcKitWidget(app, nfc);
    column->addWidget(kit);
    // The keyboard starts where the screen does, at the first button.
    kit->scanButton()->setFocus(Qt::OtherFocusReason);
    co_await navigator->open(sheet);
}
