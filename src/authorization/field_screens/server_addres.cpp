/*
 * Shows the user's servers as rows with pick, edit and delete buttons, and below them an add
 * button or the add form. What is on the page comes from the model's listRegion and a few members:
 * the typed texts, the two form flags and the edited index. Button handlers change those and call
 * rebuild, which discards the widgets and makes them again, so nothing that must last may be kept
 * in a widget. Changes to the list go through list_region, whose notification also leads to
 * rebuild. The page ends through sendDataBack, with a server or with an empty value.
 */
#include "authorization/field_screens/server_addres.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "authorization/field_screens/list_region.h"
#include "ui/signin_app_bar.h"
#include "ui/keyboard_focus.h"
#include "ui/signin_field.h"
#include "ui/widget_kit.h"
#include "models/authorization_model.h"
#include "data_parsers/form_parsers.h"
#include "models/theme_model.h"
#include "statement_widget/show_error.h"

namespace {

// The typed address without its surrounding blanks, or nothing (with a
// message) when it is not a host with an optional port.
std::optional<QString> checkedHost(AppContext *context, const QString &typed)
{
    // The check sees the trimmed text and the same text is returned, so blanks around the address
    // do not reach the list.
    const QString host = typed.trimmed();
    if (isServerHost(host))
        return host;
    show_error::showError(navigatorOf(context),
                          QStringLiteral("Адрес сервера — имя или IP-адрес сервера и, если нужно, порт через "
                                         "двоеточие, без «http://», например server.ru или server.ru:8080"));
    return std::nullopt;
}

} // namespace

ServerAddres::ServerAddres(AppContext *context, QWidget *parent)
    : QWidget(parent), m_ctx(context), m_bar(new SigninAppBar(QStringLiteral("Сервера"), this))
{
    setObjectName(QStringLiteral("ServerAddres"));
    // Without this the page would not paint the Window colour that rebuild puts in its palette.
    setAutoFillBackground(true);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(m_bar);
    QAbstractButton *back = m_bar->setLeading(SigninGlyph::Back, QStringLiteral("Назад"));
    connect(back, &QAbstractButton::clicked, this, [this] { sendDataBack({}); });
    // Escape and Alt+Left press it, as on every page with a back arrow.
    keyboard_focus::setBackButton(back);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because scroll->setWidget below takes ownership of it.
    m_box = new QWidget;
    m_list = new QVBoxLayout(m_box);
    m_list->setContentsMargins(12, 12, 12, 12);
    m_list->setSpacing(8);
    // The stretch stays the last layout item: rebuild inserts from position 0, in front of it,
    // which keeps the rows at the top.
    m_list->addStretch();
    scroll->setWidget(m_box);
    l->addWidget(scroll);

    // Connected before loadListRegion at the end of the constructor, so the notification from
    // loading redraws the page with the stored servers.
    connect(&m_ctx->authorization(), &AuthorizationModel::changed, this, &ServerAddres::rebuild);
    connect(&m_ctx->theme(), &ThemeModel::changed, this, &ServerAddres::rebuild);
    // Draws the page with what the model already holds; loading then follows and brings a second
    // rebuild.
    rebuild();
    list_region::loadListRegion(m_ctx->authorization());
}

void ServerAddres::sendDataBack(const QVariant &value)
{
    if (Navigator *nav = navigatorOf(m_ctx))
        nav->removePage(this, value);
}

// Builds one form for both uses. The edit flag picks the object name, which focusFormField
// searches for, and the handlers of the two buttons; the fields and the typed texts behind them
// are shared.
QWidget *ServerAddres::makeForm(const QString &confirm, bool edit)
{
    const ThemeColors p = signinPalette(m_ctx);
    auto *form = new QWidget(m_box);
    form->setObjectName(edit ? QStringLiteral("editForm") : QStringLiteral("addForm"));
    auto *l = new QVBoxLayout(form);
    l->setContentsMargins(0, 4, 0, 4);
    auto *name = new SigninField(QStringLiteral("Название сервера"), false, form);
    auto *host = new SigninField(QStringLiteral("Адрес сервера, без 'http'"), false, form);
    for (SigninField *f : {name, host})
        f->applyPalette(p);
    // The typed texts live in the page, not in the fields, because a theme or model change
    // rebuilds the form while the user is typing. Filling the fields here does not write back:
    // textEdited comes only from user edits, not from setText.
    name->setText(m_nameInput);
    host->setText(m_hostInput);
    connect(name, &QLineEdit::textEdited, this, [this](const QString &t) { m_nameInput = t; });
    connect(host, &QLineEdit::textEdited, this, [this](const QString &t) { m_hostInput = t; });
    l->addWidget(name);
    l->addWidget(host);
    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), form);
    auto *ok = new QPushButton(confirm, form);
    for (QPushButton *b : {cancel, ok}) {
        b->setStyleSheet(raisedButtonStyle(p));
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
    }
    l->addLayout(row);
    // Enter in either field confirms the form.
    for (SigninField *f : {name, host}) {
        connect(f, &QLineEdit::returnPressed, ok, &QPushButton::click);
        keyboard_focus::keepReturn(f);
    }
    if (edit) {
        // Cancelling leaves the typed texts as they are. They do not leak into the next form,
        // since the pencil overwrites them and the add button clears them.
        connect(cancel, &QPushButton::clicked, this, [this] {
            m_editFormShown = false;
            rebuild();
        });
        connect(ok, &QPushButton::clicked, this, [this] {
            const std::optional<QString> h = checkedHost(m_ctx, m_hostInput);
            if (!h)
                return;
            // The index and name are copied out and the form state is reset before the model
            // changes. editRegion notifies, and the rebuild this causes already reads that state;
            // with the flag still set it would draw the form again.
            const int index = m_editIndex;
            const QString n = m_nameInput;
            m_editFormShown = false;
            m_nameInput.clear();
            m_hostInput.clear();
            list_region::editRegion(m_ctx->authorization(), index, n, *h);
            rebuild();
        });
    } else {
        connect(cancel, &QPushButton::clicked, this, [this] {
            m_addFormShown = false;
            rebuild();
        });
        connect(ok, &QPushButton::clicked, this, [this] {
            const std::optional<QString> host = checkedHost(m_ctx, m_hostInput);
            if (!host)
                return;
            // Lowered before saving, so that the rebuild caused by the model's notification
            // already shows the add button in place of the form. Only the address was checked; the
            // name is stored as typed.
            m_addFormShown = false;
            list_region::saveListRegion(m_ctx->authorization(), m_nameInput, *host);
            rebuild();
        });
    }
    return form;
}

void ServerAddres::focusFormField(const QString &form)
{
    // Only direct children of m_box are searched, by object name. When no such form is there, the
    // focus stays where it is.
    if (auto *shown = m_box->findChild<QWidget *>(form, Qt::FindDirectChildrenOnly))
        if (auto *first = shown->findChild<SigninField *>(QStringLiteral("Название сервера")))
            first->setFocus(Qt::OtherFocusReason);
}

// Makes the rows and forms anew from the model and the page's state. It runs for theme and model
// changes as well as after button presses.
void ServerAddres::rebuild()
{
    const ThemeColors p = signinPalette(m_ctx);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, p.background);
    setPalette(pal);
    // The selector names the box, so the background is not handed down to the rows, fields and
    // buttons inside it.
    m_box->setStyleSheet(QStringLiteral("QWidget#serverBox{background:%1;}").arg(p.background.name()));
    m_box->setObjectName(QStringLiteral("serverBox"));
    m_bar->applyPalette(p);
    discardWidgets(m_items);
    const QList<VornaRegion> servers = m_ctx->authorization().listRegion;
    // The list can shrink while a form is open. With two servers left and an edited index of 2, no
    // row would own the form, so it is closed.
    if (m_editIndex >= servers.size())
        m_editFormShown = false;
    // Counts the layout position, which differs from the server index once a form is in between.
    // With the form open under row 1 of three, the rows take positions 0, 1 and 3, the form takes
    // 2 and the add button 4.
    int at = 0;
    auto add = [&](QWidget *w) {
        m_list->insertWidget(at++, w);
        m_items.append(w);
        // A child added to a parent that is already visible stays hidden until it is shown.
        w->show();
    };
    for (int i = 0; i < servers.size(); ++i) {
        // A copy, which the handlers below capture, so a press works with the server drawn in its
        // row.
        const VornaRegion server = servers[i];
        auto *row = new QFrame(m_box);
        row->setObjectName(QStringLiteral("serverRow"));
        row->setStyleSheet(QStringLiteral("QFrame#serverRow{border:1px solid %1;border-radius:5px;background:%2;}")
                               .arg(p.border.name(), p.fill.name()));
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(8, 4, 4, 4);
        auto *pick = new QPushButton(server.name + u'\n' + server.host, row);
        pick->setObjectName(QStringLiteral("serverPick"));
        pick->setAccessibleName(server.name + u'\n' + server.host);
        pick->setCursor(Qt::PointingHandCursor);
        pick->setStyleSheet(QStringLiteral("QPushButton{text-align:left;border:none;background:transparent;color:%1;"
                                           "font-size:18px;padding:4px;}")
                                .arg(p.text.name()));
        // The width hint is ignored, so a long name or address cannot widen the row; the 5:1:1
        // stretch factors share out the width there is.
        pick->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *edit = glyphButton(SigninGlyph::Pencil, QStringLiteral("Изменить"), p.text, 24, row);
        auto *del = glyphButton(SigninGlyph::Trash, QStringLiteral("Удалить"), p.text, 24, row);
        // Heard apart from the other rows' buttons: each names its server.
        edit->setAccessibleName(QStringLiteral("Изменить: ") + server.name);
        del->setAccessibleName(QStringLiteral("Удалить: ") + server.name);
        rl->addWidget(pick, 5);
        rl->addWidget(edit, 1);
        rl->addWidget(del, 1);
        connect(pick, &QPushButton::clicked, this, [this, server] { sendDataBack(QVariant::fromValue(server)); });
        connect(edit, &QPushButton::clicked, this, [this, i, server] {
            m_nameInput = server.name;
            m_hostInput = server.host;
            m_editIndex = i;
            m_editFormShown = !m_editFormShown;
            rebuild();
            // The keyboard goes on in the form's first field (the pressed button went with the rows).
            focusFormField(QStringLiteral("editForm"));
        });
        connect(del, &QPushButton::clicked, this, [this, i] {
            // The form under a row would otherwise edit whatever row moves into
            // its place.
            m_editFormShown = false;
            // The captured index fits the list because a change to it makes the rows, and with
            // them the indexes, anew.
            list_region::deleteRegion(m_ctx->authorization(), i);
            rebuild();
        });
        add(row);
        if (m_editFormShown && m_editIndex == i)
            add(makeForm(QStringLiteral("Изменить сервер"), true));
    }
    if (m_addFormShown) {
        add(makeForm(QStringLiteral("Сохранить сервер"), false));
    } else {
        auto *addButton = new QPushButton(QStringLiteral("Добавить новый сервер"), m_box);
        addButton->setStyleSheet(raisedButtonStyle(p));
        addButton->setCursor(Qt::PointingHandCursor);
        connect(addButton, &QPushButton::clicked, this, [this] {
            // A new entry starts empty.
            m_nameInput.clear();
            m_hostInput.clear();
            m_addFormShown = true;
            rebuild();
            // The keyboard goes on in the form's first field.
            focusFormField(QStringLiteral("addForm"));
        });
        add(addButton);
    }
}
