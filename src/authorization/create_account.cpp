/*
 * Builds a registration form and drives it from a small set of member state. Handlers for typing,
 * organisation cards and the checkbox write that state and then call rebuild(), which restyles the
 * widgets and recreates the cards. Validity, border colour and border width sit in three arrays
 * sharing one index: 0 login, 1 e-mail, 2 password, 3 organisation, 5 consent, while 4 has no
 * widget. The constructor requests the organisation list once the widgets exist, choosing a card
 * requests that organisation's persons, and onRegister() checks the form before reqestCreatePA()
 * sends it. The three requests are coroutines that test whether the page still exists after
 * waiting.
 */
#include "authorization/create_account.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "authorization/cp1251.h"
#include "ui/card_button.h"
#include "ui/signin_app_bar.h"
#include "ui/signin_field.h"
#include "ui/widget_kit.h"
#include "data_parsers/logger.h"
#include "json_models/json_reader.h"
#include "models/authorization_model.h"
#include "models/theme_model.h"
#include "ui/alert_dialog.h"
#include "ui/keyboard_focus.h"
#include "ui/accessibility.h"

namespace {

// Grey is the neutral border and red marks a slot that failed the check in onRegister(). The
// theme's primary colour, set by the edit handlers, is the third state.
const QColor kGrey(0x9E9E9E);
const QColor kRed(0xF44336);
const QString kConsent = QStringLiteral(
    "Я согласен на обработку персональных данных (настоящим подтверждаю,что в случае регистрации мною третьих лиц, "
    "предоставляю пресональные данные с их согласия)");

// A JSON string literal for the text.
QByteArray jsonString(const QString &s)
{
    // Qt escapes the text as the only element of an array, and the two brackets are then cut off.
    // For a"b the array is ["a\"b"], 8 bytes, and the middle 6 bytes "a\"b" are the literal.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

// Returns null both for bytes that do not parse and for valid JSON whose root is not an object,
// such as an array, so callers need a single test.
std::shared_ptr<JsonDocument> parseObject(const QByteArray &bytes)
{
    auto doc = JsonDocument::parse(bytes);
    if (!doc->ok() || !doc->root().isObject())
        return nullptr;
    return doc;
}

} // namespace

// Bad members are not reported through the return value: the callers look at the document's ok()
// after reading and drop the results if it is false.
InnObj InnObj::fromJson(const JsonValue &map) { return {map.requiredText("inn"), map.requiredText("name")}; }
QString InnObj::toString() const { return QStringLiteral("ИНН: ") + inn + QStringLiteral(" Название: ") + name; }

SnilsObj SnilsObj::fromJson(const JsonValue &map) { return {map.requiredText("snils"), map.requiredText("name")}; }
QString SnilsObj::toString() const { return QStringLiteral("СНИЛС: ") + snils + QStringLiteral(" ФИО: ") + name; }

CreateAccount::CreateAccount(AppContext *context, QString url, QWidget *parent)
    : QWidget(parent), m_ctx(context), m_url(std::move(url)),
      m_bar(new SigninAppBar(QStringLiteral("Регистрация"), this))
{
    setObjectName(QStringLiteral("CreateAccount"));
    accessibility::setHeading(this, m_bar->findChild<QLabel *>(QStringLiteral("appBarTitle")));
    setAutoFillBackground(true);
    // Default-constructed QColor values are invalid, so the colours have to be set before the
    // first rebuild() hands them to the fields.
    m_colors.fill(kGrey);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_bar);
    QAbstractButton *back = m_bar->setLeading(SigninGlyph::Back, QStringLiteral("Назад"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (Navigator *nav = navigatorOf(m_ctx))
            nav->removePage(this);
    });
    // Escape and Alt+Left press it, as on every page with a back arrow.
    keyboard_focus::setBackButton(back);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_box = new QWidget;
    m_box->setObjectName(QStringLiteral("registrationBox"));
    auto *col = new QVBoxLayout(m_box);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(14);
    const QString labels[4] = {QStringLiteral("Логин"), QStringLiteral("Почта"), QStringLiteral("Пароль"),
                               QStringLiteral("Организация")};
    // The position in labels is also the slot number used by typed(), m_valid, m_colors and
    // m_widths, so reordering the labels means changing those uses too. Only slot 2, the password,
    // gets true for the second argument.
    for (int i = 0; i < 4; ++i) {
        m_fields[i] = new SigninField(labels[i], i == 2, m_box);
        col->addWidget(m_fields[i]);
    }
    // The organisation field is left out because its text alone is never a valid answer; it has
    // its own handlers below.
    for (int i = 0; i < 3; ++i)
        connect(m_fields[i], &QLineEdit::textEdited, this, [this, i](const QString &t) { typed(i, t); });
    connect(m_fields[2], &SigninField::eyeToggled, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        rebuild();
    });
    SigninField *org = m_fields[3];
    org->installEventFilter(this);
    connect(org, &SigninField::tapped, this, [this] {
        m_listOpen = true;
        rebuild();
    });
    // Editing after a choice drops the stored inn, so the form fails the check until a card is
    // clicked again, even if the typed text equals a full organisation name.
    connect(org, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_inn.clear(); // a typed text is not a choice
        m_listOpen = true;
        runFilterInn(t);
    });
    connect(org, &QLineEdit::returnPressed, this, [this] {
        m_listOpen = false;
        rebuild();
    });
    keyboard_focus::keepReturn(org);

    m_orgList = new QWidget(m_box);
    m_orgLayout = new QVBoxLayout(m_orgList);
    m_orgLayout->setContentsMargins(0, 0, 0, 0);
    m_orgLayout->setSpacing(4);
    col->addWidget(m_orgList);

    auto *consentRow = new QHBoxLayout;
    m_consent = new QCheckBox(m_box);
    m_consent->setAccessibleName(kConsent);
    m_consent->setObjectName(QStringLiteral("consent"));
    m_consentText = new QLabel(kConsent, m_box);
    m_consentText->setWordWrap(true);
    m_consentText->setBuddy(m_consent);
    consentRow->addWidget(m_consent, 0, Qt::AlignTop);
    consentRow->addWidget(m_consentText, 1);
    col->addLayout(consentRow);
    // The validity flag is the source of truth for the box, and rebuild() copies it back with
    // setChecked(). That call does not emit clicked, so the flag is not flipped a second time.
    connect(m_consent, &QCheckBox::clicked, this, [this] {
        m_colors[5] = signinPalette(m_ctx).primary;
        m_valid[5] = !m_valid[5];
        rebuild();
    });

    m_register = new QPushButton(QStringLiteral("Зарегистрироваться"), m_box);
    m_register->setMinimumHeight(48);
    keyboard_focus::setDefaultButton(m_register);
    m_register->setCursor(Qt::PointingHandCursor);
    col->addWidget(m_register);
    connect(m_register, &QPushButton::clicked, this, &CreateAccount::onRegister);
    col->addStretch();
    scroll->setWidget(m_box);
    outer->addWidget(scroll);

    connect(&m_ctx->theme(), &ThemeModel::changed, this, &CreateAccount::rebuild);
    // The request comes last because a QCoro task starts running at once, and its continuation may
    // call rebuild(), which touches every widget created above.
    rebuild();
    requestInn();
}

// Handles slots 0 to 2 only; any slot other than 0 or 1 is stored as the password. Validity here
// means just "not empty", with no check of the e-mail's form. The border width is left alone, so a
// field marked by a failed check stays 2 wide while its colour changes, until the next press of
// the register button.
void CreateAccount::typed(int slot, const QString &text)
{
    if (slot == 0)
        m_login = text;
    else if (slot == 1)
        m_email = text;
    else
        m_password = text;
    if (!text.isEmpty()) {
        m_valid[slot] = true;
        m_colors[slot] = signinPalette(m_ctx).primary;
    } else {
        m_valid[slot] = false; // the frame keeps its colour until the next check
    }
    rebuild();
}

// Each call filters m_all afresh, so deleting letters brings organisations back. The match is a
// case-insensitive substring of the name: "ром" finds "Ромашка". The text is not trimmed, so a
// typed space must occur in the name as well.
void CreateAccount::runFilterInn(const QString &text)
{
    if (text.isEmpty()) {
        m_shown = m_all;
    } else {
        m_shown.clear();
        const QString needle = text.toLower();
        for (const InnObj &o : std::as_const(m_all))
            if (o.name.toLower().contains(needle))
                m_shown.append(o);
    }
    rebuild();
}

// Applies the whole state to the widgets and can be called at any time after construction. It
// changes neither the validity flags nor the typed values, so handlers must update those before
// calling it.
void CreateAccount::rebuild()
{
    const ThemeColors p = signinPalette(m_ctx);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, p.background);
    setPalette(pal);
    m_box->setStyleSheet(QStringLiteral("QWidget#registrationBox{background:%1;}").arg(p.background.name()));
    m_bar->applyPalette(p);
    for (int i = 0; i < 4; ++i) {
        m_fields[i]->applyPalette(p);
        m_fields[i]->setBorder(m_colors[i], m_widths[i]);
    }
    m_fields[2]->setTextHidden(m_passwordHidden);
    m_consentText->setStyleSheet(QStringLiteral("color:%1;font-size:14px;").arg(p.text.name()));
    // The first arg() fills %1 with the border width, and the three-string arg() then fills the
    // lowest markers left, %2 to %4, in order. The consent box therefore ignores m_widths[5] and
    // shows a failed check by colour alone.
    m_consent->setStyleSheet(QStringLiteral("QCheckBox::indicator{width:20px;height:20px;border:%1px solid %2;"
                                            "border-radius:3px;background:%3;}"
                                            "QCheckBox::indicator:checked{background:%4;}")
                                 .arg(2)
                                 .arg(m_colors[5].name(), p.fill.name(), p.primary.name()));
    m_consent->setChecked(m_valid[5]);
    m_register->setStyleSheet(raisedButtonStyle(p));

    // The cards are recreated on each call, so the old ones must go first or the list would show
    // duplicates. This also happens when the list is closed, which leaves no cards behind.
    discardWidgets(m_orgCards);
    m_orgList->setVisible(m_listOpen);
    // The description set in eventFilter() speaks of an open list, so it is cleared once the list
    // closes.
    if (!m_listOpen)
        m_fields[3]->setAccessibleDescription(QString());
    if (m_listOpen) {
        for (const InnObj &o : std::as_const(m_shown)) {
            auto *card = new CardButton(o.name, m_orgList);
            card->applyPalette(p, 15);
            m_orgLayout->addWidget(card);
            m_orgCards.append(card);
            card->show();
            // The organisation is captured by copy, because m_shown can be replaced by a filter or
            // a new reply while the card exists.
            connect(card, &QPushButton::clicked, this, [this, o] {
                m_colors[3] = signinPalette(m_ctx).primary;
                // setText() does not emit textEdited, so the handler that clears m_inn and reopens
                // the list does not run here. This is the one place where m_inn gets a value.
                m_fields[3]->setText(o.name);
                m_inn = o.inn;
                m_listOpen = false;
                m_valid[3] = true;
                requestSnils(m_inn);
                rebuild();
            });
        }
    }
}

bool CreateAccount::eventFilter(QObject *watched, QEvent *event)
{
    // Down or Alt+Down on the organisation field opens its list as a tap
    // does; the field keeps the focus and says what opened (its new
    // description, read out by a screen reader).
    if (watched == m_fields[3] && event->type() == QEvent::KeyPress && !m_listOpen) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Qt sets the keypad modifier for arrows on the numeric pad, and on macOS for the ordinary
        // arrows too. Without the mask those presses would not equal NoModifier or AltModifier.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Down && (mods == Qt::NoModifier || mods == Qt::AltModifier)) {
            m_listOpen = true;
            rebuild();
            m_fields[3]->setAccessibleDescription(m_shown.isEmpty()
                                                      ? QStringLiteral("Список организаций пуст")
                                                      : QStringLiteral("Открыт список организаций: %1, первая: %2")
                                                            .arg(m_shown.size())
                                                            .arg(m_shown.first().name));
            // Returning true keeps the key from the field. With the list already open, Down is not
            // intercepted and goes on to it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CreateAccount::onRegister()
{
    // Slot 4 has no input, so it is set here to let the loop below pass. Slot 3 is derived from
    // the stored inn and not from the field's text. The other flags start as false, so an
    // untouched form fails.
    m_valid[4] = true;
    m_valid[3] = !m_inn.isEmpty();
    bool all = true;
    for (bool v : m_valid)
        all = all && v;
    if (all) {
        m_colors.fill(kGrey);
        m_widths.fill(1.0);
        logger().i(QStringLiteral("registration: login: ") + m_login + QStringLiteral(", email: ") + m_email +
                   QStringLiteral(", inn: ") + m_inn);
        reqestCreatePA();
    } else {
        // With only the e-mail empty, slot 1 becomes red and 2 wide while the others return to
        // grey and 1 wide. The closing rebuild() is what puts this on the screen.
        for (int i = 0; i < 6; ++i) {
            m_colors[i] = m_valid[i] ? kGrey : kRed;
            m_widths[i] = m_valid[i] ? 1.0 : 2.0;
        }
        showMessage(QStringLiteral("Правильно заполните все поля!"));
    }
    rebuild();
}

// Without a navigator the text is dropped silently, so callers cannot rely on the user having seen
// it.
void CreateAccount::showMessage(const QString &text)
{
    Navigator *nav = navigatorOf(m_ctx);
    if (!nav)
        return;
    auto *d = new AlertDialog(QStringLiteral("Сообщение"));
    d->setObjectName(QStringLiteral("registrationMessage"));
    d->setDismissible(false);
    d->setText(text);
    d->addButton(QStringLiteral("Ок"), {});
    nav->open(d);
}

QCoro::Task<> CreateAccount::requestInn()
{
    // The page may be closed while the request is pending. The guarded pointer becomes null when
    // the page is destroyed, and no member may be used after the wait until it has been tested.
    QPointer<CreateAccount> self(this);
    const HttpResult reply = co_await m_ctx->authorization().registrationOrganisations(m_url);
    if (!self)
        co_return;
    QString why = reply.error;
    QList<InnObj> list;
    bool ok = false;
    if (reply.replied) {
        auto doc = JsonDocument::parse(reply.body);
        if (doc->ok() && doc->root().isArray()) {
            doc->root().forEachElement([&](const JsonValue &v) {
                if (!v.isObject())
                    v.fail(QStringLiteral("organisation is not an object"));
                else
                    list.append(InnObj::fromJson(v));
            });
        } else if (doc->ok()) {
            doc->root().fail(QStringLiteral("reply is not a JSON array"));
        }
        // Read again after the loop, since an element may have failed even though the text parsed.
        // One bad organisation thus rejects the whole list.
        ok = doc->ok();
        if (!ok)
            why = doc->error();
    }
    // On failure m_all and m_shown keep their earlier contents, which after the first request
    // means an empty list.
    if (!ok) {
        logger().e(QStringLiteral("registration organisations: ") + why);
        showMessage(QStringLiteral("Произошла ошибка ") + why);
        co_return;
    }
    m_all = list;
    m_shown = list;
    rebuild();
}

// The inn is taken by value so that the coroutine owns its copy while it waits; m_inn may be
// cleared by typing in the meantime. A failure only shows a message: the chosen organisation stays
// chosen and registration is not blocked.
QCoro::Task<> CreateAccount::requestSnils(QString inn)
{
    QPointer<CreateAccount> self(this);
    const HttpResult reply = co_await m_ctx->authorization().registrationPersons(m_url, inn);
    if (!self)
        co_return;
    QString why = reply.error;
    bool ok = false;
    if (reply.replied) {
        auto doc = JsonDocument::parse(reply.body);
        if (doc->ok() && doc->root().isArray()) {
            doc->root().forEachElement([&](const JsonValue &v) {
                if (!v.isObject())
                    v.fail(QStringLiteral("person is not an object"));
                else
                    SnilsObj::fromJson(v); // checked, not kept
            });
        } else if (doc->ok()) {
            doc->root().fail(QStringLiteral("reply is not a JSON array"));
        }
        ok = doc->ok();
        if (!ok)
            why = doc->error();
    }
    if (!ok) {
        logger().e(QStringLiteral("registration persons: ") + why);
        showMessage(QStringLiteral("Произошла ошибка ") + why);
        co_return;
    }
    rebuild();
}

QByteArray CreateAccount::createBody(const QString &login, const QString &email, const QString &inn,
                                     const QString &password)
{
    // The text is joined by hand because QJsonObject would sort the members by name. Values from
    // the form must go through jsonString(), which adds the quotes and escapes; the snils member
    // is a fixed string.
    return "{\"login\":" + jsonString(login) + ",\"email\":" + jsonString(email) + ",\"inn\":" + jsonString(inn) +
           ",\"snils\":\"e-mail\",\"password\":" + jsonString(password) + '}';
}

QString CreateAccount::createReplyMessage(const QByteArray &body)
{
    // The bytes are tried as they came, and only if they give no object are they converted from
    // Windows-1251 and parsed once more. If both attempts fail, the user gets a fixed text.
    auto doc = parseObject(body);
    if (!doc)
        doc = parseObject(fromCp1251(body).toUtf8());
    if (!doc)
        return QStringLiteral("Произошла ошибка при регистрации!!! {}");
    const JsonValue root = doc->root();
    const QString result = root.text("Result");
    QString message;
    // The document was ok when parseObject() returned it, so a false value here can only come from
    // reading "Result".
    if (doc->ok()) {
        if (result.isEmpty()) {
            if (!root["info"].isAbsent()) {
                message = root.requiredText("info");
            } else {
                // Only the first item counts: {"items":[{"error":"A"},{"error":"B"}]} gives "A".
                // If items is not an array or is empty, first stays true and the reply is marked
                // as failed below.
                const JsonValue items = root["items"];
                bool first = true;
                if (items.isArray())
                    items.forEachElement([&](const JsonValue &v) {
                        if (!first)
                            return;
                        first = false;
                        const JsonValue error = v["error"];
                        if (error.isAbsent())
                            message = QStringLiteral("Произошла ошибка при создании аккаунта!");
                        else
                            message = v.requiredText("error");
                    });
                if (first)
                    root.fail(QStringLiteral("reply has no items"));
            }
        } else {
            message = root["message"].isAbsent() ? QStringLiteral("Ошибка регистрации") : root.requiredText("message");
        }
    }
    // Tested again because the reads above can fail the document, in which case the message is
    // discarded. A reply of {"status":"busy"} has neither info nor items, so it ends here and
    // shows "busy"; without a status string the raw reply is shown.
    if (doc->ok())
        return message;
    const JsonValue status = root["status"];
    if (status.isString())
        return status.string();
    return QStringLiteral("Произошла ошибка при регистрации!!! ") + QString::fromUtf8(root.raw());
}

QCoro::Task<> CreateAccount::reqestCreatePA()
{
    QPointer<CreateAccount> self(this);
    // The body is built before the wait, so edits made while the request is pending do not affect
    // what is sent.
    const QByteArray body = createBody(m_login, m_email, m_inn, m_password);
    const HttpResult reply = co_await m_ctx->authorization().registrationCreate(m_url, body);
    if (!self)
        co_return;
    if (!reply.replied) {
        logger().e(QStringLiteral("registration: ") + reply.error);
        showMessage(QStringLiteral("Произошла ошибка ") + reply.error);
        co_return;
    }
    // Any reply is shown through the same dialog, whether the account was created or refused, and
    // the page stays open with its fields unchanged.
    showMessage(createReplyMessage(reply.body));
    rebuild();
}
