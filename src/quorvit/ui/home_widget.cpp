/*
 * Builds the certificate page: an app bar over a body that runs init() and then holds a
 * CertificatesView. The view reaches the page through PageContext, which opens dialogs on the
 * page's navigator, picks the container file, exposes the lock and closes the page. LockerWidget
 * lies over the body and shows itself while the page's LockService is locked. The back button and
 * closePage() both end in close(), with nothing or with a SignResult, and the navigator gets that
 * value after the fade.
 */
#include "quorvit/ui/home_widget.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "ui/keyboard_focus.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "platform/file_dialog.h"
#include "quorvit/native/native.h"
#include "quorvit/repositories/certificate_repository.h"
#include "quorvit/services/certificate_service.h"
#include "quorvit/services/lock_service.h"
#include "quorvit/ui/certificates_view.h"
#include "quorvit/ui/dialogs.h"
#include "quorvit/ui/page_kit.h"
#include "ui/accessibility.h"

namespace {

// The file dialog inside the window, one ".pfx" file.
QCoro::Task<std::optional<QString>> pickWithDialog(QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Сертификат"),
                                   QStandardPaths::writableLocation(QStandardPaths::HomeLocation),
                                   QStringLiteral("Сертификат (*.pfx)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    const std::optional<QStringList> files = co_await runFileDialog(dialog);
    if (!files)
        co_return std::nullopt;
    const QString file = files->constFirst();
    // The case is ignored, so "key.PFX" passes, while "key.pfx.txt" is dropped and looks to the
    // caller like a closed dialog.
    if (!file.endsWith(QStringLiteral(".pfx"), Qt::CaseInsensitive))
        co_return std::nullopt;
    co_return file;
}

HomeWidget::FilePicker &filePicker()
{
    // One picker for the whole process, made at first use; the reference lets setFilePicker() swap
    // it for pages already open as well.
    static HomeWidget::FilePicker picker = pickWithDialog;
    return picker;
}

} // namespace

// The page's side of its logic: dialogs on the client's navigator, its lock,
// its close. A child of the page: it goes with it.
class HomeWidget::PageContext final : public CertificatePageContext {
public:
    explicit PageContext(HomeWidget *page) : CertificatePageContext(page), m_page(page) {}

    QCoro::Task<std::optional<QString>> pickPfxFile() override
    {
        // A copy, kept in the coroutine frame: the callable stays alive during the wait even when
        // setFilePicker() replaces the shared one.
        auto picker = filePicker();
        if (!picker)
            co_return std::nullopt;
        HomeWidget *page = m_page.data();
        co_return co_await picker(page);
    }
    QCoro::Task<std::optional<QString>> showInputDialog(QString title) override
    {
        Navigator *navigator = m_page ? m_page->m_navigator.data() : nullptr;
        // The :: is needed, since this method hides the free function of the same name. A null
        // navigator comes back as nothing.
        co_return co_await ::showInputDialog(navigator, title);
    }
    void showError(QString message, std::optional<QString> details) override
    {
        if (!m_page)
            return;
        // openError() puts "Ошибка" in place of a missing message but not of an empty one, so an
        // empty message is passed on as missing to get a title.
        dialogs::openError(m_page->m_navigator, message.isEmpty() ? std::nullopt : std::optional<QString>(message),
                           details);
    }
    void closePage(SignResult result) override
    {
        if (m_page)
            m_page->close(std::move(result));
    }
    void showDetails(QString subjectDN) override
    {
        if (m_page)
            dialogs::openDetails(m_page->m_navigator, subjectDN);
    }
    LockService *lockService() override { return m_page ? m_page->m_lock : nullptr; }

private:
    QPointer<HomeWidget> m_page;
};

void HomeWidget::setFilePicker(FilePicker picker)
{
    // An empty picker restores the built-in dialog, so the shared picker is not left without a
    // target.
    filePicker() = picker ? std::move(picker) : FilePicker(pickWithDialog);
}

LockerWidget::LockerWidget(LockService *lock, QWidget *parent) : QWidget(parent), m_lock(lock)
{
    setObjectName(QStringLiteral("lockerWidget"));
    auto *layout = new QVBoxLayout(this);
    auto *card = new SmoothCard;
    card->setObjectName(QStringLiteral("lockerCard"));
    auto *box = new QWidget;
    box->setFixedSize(50, 50);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(20, 20, 20, 20);
    card->setChild(box);
    // The indicator fills what the margins of 20 leave of the 50 box.
    auto *spinner = new LoadingWidget(box, 10, 1, page_theme::primary);
    // Set by hand because the spinner is in no layout: 18 plus half of 14 is 25, the middle of the
    // 50 box.
    spinner->setGeometry(18, 18, 14, 14);
    layout->addWidget(card, 0, Qt::AlignCenter);
    connect(lock, &LockService::changed, this, &LockerWidget::follow);
    // No layout holds the locker, so it watches its parent's resizes and takes over the whole
    // rectangle.
    if (parent)
        parent->installEventFilter(this);
    follow();
}

bool LockerWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void LockerWidget::follow()
{
    const bool on = m_lock && m_lock->lock();
    setVisible(on);
    if (on)
        raise();
}

void LockerWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

// QWidget ignores mouse events by default, which passes them to the parent; accepting them ends
// them at the locker.
void LockerWidget::mousePressEvent(QMouseEvent *e) { e->accept(); }

void LockerWidget::mouseReleaseEvent(QMouseEvent *e) { e->accept(); }

HomeWidget::HomeWidget(Navigator *navigator, std::shared_ptr<CertificateRepository> repository,
                       SignRequest<SignResult>::Signer signer, QWidget *parent)
    : QWidget(parent), m_navigator(navigator), m_repository(std::move(repository)), m_lock(new LockService(this)),
      m_pageContext(new PageContext(this))
{
    setObjectName(QStringLiteral("certificatePage"));
    m_provider.context = this;
    // Set before the builder is made, since its callback reads the signer from here when it
    // creates the view.
    m_provider.signer = std::move(signer);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, page_theme::pageBackground);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Highlight, QColor(0x9E, 0x9E, 0x9E));
    setPalette(pal);
    setFont(page_theme::font(14));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = makeAppBar();
    column->addWidget(m_appBar);
    // Finds the title by the object name makeAppBar() gives it, so the two names must match.
    accessibility::setHeading(this, m_appBar->findChild<QLabel *>(QStringLiteral("pageTitle")));
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("certificatePageBody"));
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    QPointer<HomeWidget> self(this);
    auto *builder = new AsyncFutureBuilder<bool>([] { return init(); },
                                                 [self](bool) -> QWidget * {
                                                     // The callback may come after the page has gone; it
                                                     // must still return a widget, so it returns an empty
                                                     // one.
                                                     if (!self)
                                                         return new QWidget;
                                                     return new CertificatesView(self->m_repository,
                                                                                 self->m_provider.signer,
                                                                                 self->m_pageContext,
                                                                                 self->m_provider.theme.subtitle);
                                                 });
    builder->setObjectName(QStringLiteral("initBuilder"));
    bodyLayout->addWidget(builder);
    // Made after the builder and kept out of the layout, so it covers the body's content. The app
    // bar is not under it, and the back button stays within reach while the page is locked.
    m_locker = new LockerWidget(m_lock, m_body);
    column->addWidget(m_body, 1);
}

HomeWidget::~HomeWidget() = default;

QWidget *HomeWidget::makeAppBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("certificateAppBar"));
    bar->setFixedHeight(40);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#certificateAppBar { background: %1; }").arg(page_theme::pageBackground.name()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 15, 0);
    row->setSpacing(0);
    auto *back = new SmoothButton(QStringLiteral("Назад"));
    back->setObjectName(QStringLiteral("backButton"));
    // Escape and Alt+Left press it, as on every page with a back arrow.
    keyboard_focus::setBackButton(back);
    back->setTextColor(page_theme::redAccent);
    back->setTextPixelSize(16, 400);
    back->setPadding(QMargins(0, 0, 14, 0));
    back->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The two ends are as wide as each other, so the title stands in the middle.
    constexpr int kEndWidth = 80;
    back->setFixedSize(kEndWidth, 40);
    connect(back, &QAbstractButton::clicked, this, [this] { close(std::nullopt); });
    row->addWidget(back);
    auto *title = new QLabel(m_provider.theme.title);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(page_theme::font(18, 500));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(page_theme::text87.name(QColor::HexArgb)));
    row->addWidget(title, 1);
    auto *version = new QLabel(QString::fromLatin1(kVersion));
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setFont(page_theme::font(12));
    version->setStyleSheet(QStringLiteral("color: rgba(128,128,128,128);"));
    // 65 here and the row's right margin of 15 make 80, the width of the back button.
    version->setFixedWidth(kEndWidth - 15);
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(version);
    return bar;
}

// Null until the builder has made the view.
CertificatesView *HomeWidget::certificatesView() const { return findChild<CertificatesView *>(); }

QCoro::Task<Result<bool>> HomeWidget::init()
{
    const Result<> started = co_await Native::initCSP();
    // Carries the failure over from Result<> to Result<bool>; success is plain true, a value the
    // builder's callback ignores.
    if (!started)
        co_return started.failureOf();
    co_return true;
}

void HomeWidget::close(std::optional<SignResult> result)
{
    // A second press during the fade ends here, so the page is removed and its result delivered
    // once.
    if (m_closing || !m_navigator)
        return;
    m_closing = true;
    QPointer<Navigator> navigator(m_navigator);
    QPointer<HomeWidget> self(this);
    const QVariant value = result ? QVariant::fromValue(*result) : QVariant();
    // The fade ends later, when the navigator or the page may be gone, so both are checked before
    // the page is removed. Without a result the value is an invalid QVariant.
    fade_page_route::fadeOut(this, [navigator, self, value] {
        if (navigator && self)
            navigator->removePage(self, value);
    });
}

void HomeWidget::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Show events also come when a minimised window is restored, so the flag limits the fade to
    // the first one.
    if (!m_faded) {
        m_faded = true;
        fade_page_route::fadeIn(this);
    }
}
