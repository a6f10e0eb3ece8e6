// The layout builder: one container of a form into positioned element widgets.

#include "models/form_layout.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>

#include "data_parsers/logger.h"
#include "json_models/personal_account_model.h"
#include "models/form_fields.h"
#include "models/form_session.h"
#include "models/numbers.h"

namespace {

PopupMenu popNull()
{
    PopupMenu menu;
    menu.type = QStringLiteral("popNull");
    return menu;
}

// The last menu of the form named as the element names it, else "popNull".
PopupMenu resolveMenu(const QList<PopupMenu> &menus, const QString &name)
{
    // Searched from the back, so a later menu hides an earlier one of the same name: of A, B, A
    // the second A is returned.
    for (auto it = menus.crbegin(); it != menus.crend(); ++it) {
        if (it->name == name)
            return *it;
    }
    return popNull();
}

// The requires test is decided at compile time for the container type, so a type without the field
// yields an empty string instead of failing to compile. In layOut the result goes to the buttons.
template <class C>
QString anchorsOf(const C &container)
{
    if constexpr (requires { container.anchors; })
        return container.anchors;
    else
        return QString(); // a category panel has no anchors of its own
}

// One layout run: the extent so far and the first failure.
struct Run {
    // Both edges start at 0, so a container that is empty, or whose boxes end at negative
    // positions, reports 0 rather than a negative extent.
    double bottom = 0;
    double right = 0;
    // Empty means "no failure", so whoever sets it must give a non-empty text.
    QString error;
    // The set compares pointers, not letters. That is enough because a kind's literal is passed
    // from one place in layOut. A Run belongs to one layOut call, so a nested page or the next
    // slice logs its kinds again.
    QSet<const char *> skipped; // kinds without a widget, logged once per run
    // Raised before the element is checked, so after a failure it includes the element that
    // failed.
    qsizetype started = 0;      // elements of this level begun

    bool failed() const { return !error.isEmpty(); }

    // A bad number is reported twice: in error, where the text and the field name are kept for the
    // user of the result, and by the empty return, which tells the caller to stop.
    std::optional<double> number(const QString &text, const char *what)
    {
        const auto v = parseDecimal(text);
        if (!v)
            error = QStringLiteral("Неверное число \"%1\" в %2").arg(text, QLatin1StringView(what));
        return v;
    }

    // Grows the extent by the element's box; a NaN sum never does.
    template <class E>
    bool measure(const E &e)
    {
        // Top, Height, Left and Width are read in this order, and the first bad one is the one the
        // error names. With Top 10 and Height 30 bottom becomes 40; a later box with Top 5 and
        // Height 20 ends at 25 and leaves it at 40.
        const auto top = number(e.top, "Top");
        if (!top)
            return false;
        const auto height = number(e.height, "Height");
        if (!height)
            return false;
        if (*top + *height > bottom)
            bottom = *top + *height;
        const auto left = number(e.left, "Left");
        if (!left)
            return false;
        const auto width = number(e.width, "Width");
        if (!width)
            return false;
        if (*left + *width > right)
            right = *left + *width;
        return true;
    }

    void append(const WidgetListPtr &target, QWidget *widget, const char *kind)
    {
        // A null from the factory costs the element its widget but not the run, so the list can
        // end up shorter than the container.
        if (widget) {
            target->append(widget);
        } else if (!skipped.contains(kind)) {
            skipped.insert(kind);
            logger().i(QStringLiteral("layout: no widget for %1 yet, skipped").arg(QLatin1StringView(kind)));
        }
    }
};

// Elements of the container and everything nested in it, counted until past limit.
template <class C>
qsizetype elementCount(const C &container, qsizetype limit)
{
    // The container's own elements are summed first, without recursion. Tab pages and category
    // panels are not counted themselves, just what lies in them.
    qsizetype n = container.shape.size() + container.label.size() + container.image.size() +
                  container.sectionCheckBox.size() + container.radioButton.size() + container.sectionEditor.size() +
                  container.sectionPanel.size() + container.tabbedPages.size() + container.categoryPanelGroup.size() +
                  container.gradientPanel.size() + container.memo.size() + container.button.size();
    for (const FTabbedPages &e : container.tabbedPages)
        for (const FTabPagePanel &page : e.tabPagePanel) {
            if (n > limit)
                return n;
            // The nested call gets what is left of the limit. With limit 50000 and n at 49990 it
            // may count up to 10 and returns more than 10 once past that, so the sum passes 50000
            // too. Past the limit the result is no exact count; it serves for the comparison
            // alone.
            n += elementCount(page, limit - n);
        }
    for (const FCategoryPanelGroup &e : container.categoryPanelGroup)
        for (const FCategoryPanel &panel : e.categoryPanel) {
            if (n > limit)
                return n;
            n += elementCount(panel, limit - n);
        }
    for (const FGradientPanel &e : container.gradientPanel) {
        if (n > limit)
            return n;
        n += elementCount(e, limit - n);
    }
    return n;
}

// The elements from..to of the form in layout order, as a form of their own
// (with the form's type and anchors, which the layout of its elements reads).
PAForm partOf(const PAForm &form, qsizetype from, qsizetype to)
{
    PAForm part;
    part.type = form.type;
    part.anchors = form.anchors;
    qsizetype at = 0;
    // Treats the lists as one long row, with "at" as the position where the current list begins.
    // For 10 shapes, 40 labels and the range 32..64: no shape is taken (10..10), then labels
    // 22..40, then with "at" at 50 the first 14 images.
    auto take = [&](const auto &list, auto &into) {
        const qsizetype n = list.size();
        const qsizetype a = std::clamp<qsizetype>(from - at, 0, n);
        const qsizetype b = std::clamp<qsizetype>(to - at, 0, n);
        if (a < b)
            into = list.mid(a, b - a);
        at += n;
    };
    // This order must stay that of the loops in layOut: the count that recordForm hands out is a
    // position in that order, and a different order here would make widgets for the wrong
    // elements.
    take(form.shape, part.shape);
    take(form.label, part.label);
    take(form.image, part.image);
    take(form.sectionCheckBox, part.sectionCheckBox);
    take(form.radioButton, part.radioButton);
    take(form.sectionEditor, part.sectionEditor);
    take(form.sectionPanel, part.sectionPanel);
    take(form.tabbedPages, part.tabbedPages);
    take(form.categoryPanelGroup, part.categoryPanelGroup);
    take(form.gradientPanel, part.gradientPanel);
    take(form.memo, part.memo);
    take(form.button, part.button);
    return part;
}

// Elements made between two looks at the clock; the time one UI step spends
// making widgets before the event loop turns, and the most elements it makes
// however fast they come.
constexpr qsizetype kSliceElements = 32;
constexpr qint64 kStepMs = 15;
constexpr qsizetype kStepElements = 1024;

// An empty text means the form is accepted. Exactly 50000 elements still pass, 50001 do not.
QString refusalOf(const PAForm &form)
{
    if (elementCount(form, FormLayout::kMaxFormElements) > FormLayout::kMaxFormElements)
        return QStringLiteral("форма слишком велика: больше %1 элементов").arg(FormLayout::kMaxFormElements);
    return QString();
}

} // namespace

// The session and the fields are kept as references, so both must outlive the layout.
FormLayout::FormLayout(FormSession &session, FormFields &fields, QObject *parent)
    : QObject(parent), m_session(session), m_fields(fields)
{}

void FormLayout::setWidgetFactory(std::shared_ptr<ElementWidgetFactory> factory) { m_factory = std::move(factory); }

// Creates the base factory on first need, also after a null factory was set. Layout runs ask for
// the factory anew, so a list made later uses the one set by then.
ElementWidgetFactory &FormLayout::widgetFactory()
{
    if (!m_factory)
        m_factory = std::make_shared<ElementWidgetFactory>();
    return *m_factory;
}

// Splits one container into a recording now and a making later. The caller gets the recorded
// extent or failure at once; during a Make pass it gets a zero extent that counts as success. The
// maker is set even after a failed recording, so the elements before the bad one still get widgets
// when the list is used.
template <class C>
LayoutResult FormLayout::layOutLater(C &container, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus,
                                     double formWidth, LayoutPass pass)
{
    // A run that only makes widgets has recorded all of this already.
    const LayoutResult result = pass == LayoutPass::Make
                                    ? LayoutResult(LayoutExtent{})
                                    : layOut(container, target, popupMenus, formWidth, LayoutPass::Record);
    if (pass == LayoutPass::Record)
        return result;
    // The widgets come from the container as it is now (its pages sorted),
    // read again when the list is first used; by then the model's values
    // and the theme are what the widgets would have been rebuilt with.
    target->setMaker([self = QPointer<FormLayout>(this), container, popupMenus, formWidth](WidgetList &list) mutable {
        // The maker belongs to the list and may be called after the layout is gone; the list then
        // stays empty.
        if (!self)
            return;
        // The list is alive while it is being made: its owner holds it.
        self->layOut(container, WidgetListPtr(&list, [](WidgetList *) {}), popupMenus, formWidth, LayoutPass::Make);
    });
    return result;
}

// Walks the element lists in a fixed order, and in whichever pass measures an element before
// recording or making it. A Make pass therefore stops at the same element as the Record pass
// before it. Nested containers go through the same function with the same pass, or through
// layOutLater.
template <class C>
LayoutResult FormLayout::layOut(C &container, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus,
                                double formWidth, LayoutPass pass, qsizetype *whole)
{
    const bool records = pass != LayoutPass::Make;
    const bool makes = pass != LayoutPass::Record;
    // Make passes are not counted, so a form recorded first and made in slices afterwards counts
    // like one laid out in a single Full pass.
    if (records)
        ++layoutCount;
    Run run;
    ElementWidgetFactory &factory = widgetFactory();
    // Held until this run returns. A nested run opens its own scope for its own list while this
    // one is still open.
    const ElementWidgetFactory::TargetScope targetScope(factory, target.get());
    AppContext *ctx = m_session.context();
    auto done = [&]() -> LayoutResult {
        // A failed element was already counted in started, hence the minus one: if the third
        // element has a bad Width, started is 3 and whole becomes 2.
        if (whole)
            *whole = run.failed() ? run.started - 1 : run.started;
        if (run.failed())
            return Failure{run.error};
        return LayoutExtent{run.bottom, run.right};
    };

    for (const FShape &e : container.shape) {
        ++run.started;
        if (!run.measure(e))
            return done();
        if (makes)
            run.append(target, factory.shape(ctx, e, formWidth), "TShape");
    }
    for (const FLabel &e : container.label) {
        ++run.started;
        if (!run.measure(e))
            return done();
        if (makes)
            run.append(target, factory.label(ctx, e, formWidth, resolveMenu(popupMenus, e.namePopupMenu)), "TLabel");
    }
    for (const FImage &e : container.image) {
        ++run.started;
        if (!run.measure(e))
            return done();
        if (makes)
            run.append(target, factory.image(ctx, e, formWidth), "TImage");
    }
    for (const FSectionCheckBox &e : container.sectionCheckBox) {
        ++run.started;
        if (!run.measure(e))
            return done();
        // Stored after the box has been measured, so an element with bad geometry leaves no value
        // behind. The key here is nameText, while the other kinds use name.
        if (records)
            m_fields.setCheckBoxValue(e.nameText, e.checked);
        if (makes)
            run.append(target, factory.checkBox(ctx, e, formWidth), "TSectionCheckBox");
    }
    for (const FRadioButton &e : container.radioButton) {
        ++run.started;
        if (!run.measure(e))
            return done();
        if (records)
            m_fields.setRadioValue(e.name, e.checked);
        if (makes)
            run.append(target, factory.radioButton(ctx, e, formWidth), "TRadioButton");
    }
    for (const FSectionEditor &e : container.sectionEditor) {
        ++run.started;
        if (!run.measure(e))
            return done();
        // The empty branch keeps a Make pass from writing values again, which could overwrite what
        // was entered since the recording. An editor whose style contains "чек" stores its checked
        // state and no tag; the others store text and tag.
        if (!records) {
        } else if (e.editStyle.contains(u"чек")) {
            m_fields.setEditorValue(e.name, e.checked);
        } else {
            m_fields.setEditorValue(e.name, e.text);
            m_fields.setEditorTag(e.name, e.tag);
        }
        if (makes)
            run.append(target, factory.sectionEditor(ctx, e, formWidth), "TSectionEditor");
    }
    for (const FSectionPanel &e : container.sectionPanel) {
        ++run.started;
        if (!run.measure(e))
            return done();
        if (records)
            m_fields.setPanelValue(e.name, e.text, e.tag);
        if (makes)
            run.append(target, factory.sectionPanel(ctx, e, formWidth), "TSectionPanel");
    }
    for (FTabbedPages &e : container.tabbedPages) {
        ++run.started;
        // Pages in ascending "Index"; equal numbers keep their order.
        QList<std::pair<qint64, FTabPagePanel>> keyed;
        // The numbers are checked before the pages are touched, so a bad "Index" leaves their
        // order as it was. It is also reported ahead of a bad box of the same element.
        for (const FTabPagePanel &page : e.tabPagePanel) {
            const auto index = parseWhole(page.index);
            if (!index) {
                run.error = QStringLiteral("Неверный номер страницы \"%1\"").arg(page.index);
                return done();
            }
            keyed.append({*index, page});
        }
        // Pages numbered 2, 1, 1 become 1, 1, 2 with the two ones in their old order. The result
        // is written back into the caller's container, so a later pass over it finds the pages
        // sorted and changes nothing.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        e.tabPagePanel.clear();
        for (auto &k : keyed)
            e.tabPagePanel.append(std::move(k.second));
        if (!run.measure(e))
            return done();
        QList<WidgetListPtr> pages;
        // The page shown first is made now; the others when they first show.
        bool first = true;
        for (FTabPagePanel &page : e.tabPagePanel) {
            WidgetListPtr list = newWidgetList();
            // With visible "0", "1", "1" the second page is made now and the other two are
            // deferred. If no page has "1", all are deferred. A Record pass makes nothing, so
            // there each page is simply recorded.
            const bool now = first && page.visible == u"1";
            first = first && !now;
            const LayoutResult inner = now || !makes ? layOut(page, list, popupMenus, formWidth, pass)
                                                     : layOutLater(page, list, popupMenus, formWidth, pass);
            // A failing page fails the whole container, unlike a category panel further down. The
            // extent of a page is not used; the element's own box counts.
            if (!inner.ok()) {
                run.error = inner.error();
                return done();
            }
            pages.append(list);
        }
        if (makes)
            run.append(target, factory.tabbedPages(ctx, e, formWidth, pages), "TTabbedPages");
    }
    for (FCategoryPanelGroup &e : container.categoryPanelGroup) {
        ++run.started;
        if (!run.measure(e))
            return done();
        QList<WidgetListPtr> panels;
        for (FCategoryPanel &panel : e.categoryPanel) {
            WidgetListPtr list = newWidgetList();
            // Every card starts closed: its widgets are made when it first opens.
            const LayoutResult inner = makes ? layOutLater(panel, list, popupMenus, formWidth, pass)
                                             : layOut(panel, list, popupMenus, formWidth, pass);
            // A bad panel keeps what it laid out; the rest of the form goes on.
            if (!inner.ok() && records)
                logger().e(QStringLiteral("layout: category panel: ") + inner.error());
            // Added even after a failure, so that the lists match the panels of the group one to
            // one.
            panels.append(list);
        }
        if (makes)
            run.append(target, factory.categoryPanelGroup(ctx, e, formWidth, panels), "TCategoryPanelGroup");
    }
    for (FGradientPanel &e : container.gradientPanel) {
        ++run.started;
        if (!run.measure(e))
            return done();
        WidgetListPtr content = newWidgetList();
        // The content is laid out at once, since the panel's height depends on its extent. The
        // panel counts in its parent by its own box, even if the content reaches further.
        const LayoutResult inner = layOut(e, content, popupMenus, formWidth, pass);
        if (!inner.ok()) {
            run.error = inner.error();
            return done();
        }
        const auto height = run.number(e.height, "Height");
        if (!height)
            return done();
        const auto border = run.number(e.borderWidth, "BorderWidth");
        if (!border)
            return done();
        // The content is at least as high as the panel inside its borders. Height 200 and
        // BorderWidth 5 give 190: a content bottom of 150 is raised to 190, one of 240 stays.
        double contentHeight = inner->bottom;
        if (*height - 2 * *border > contentHeight)
            contentHeight = *height - 2 * *border;
        // Decided by the type of the container that holds the panel, not of the panel itself: the
        // 190 above becomes 215 on a tab page.
        if (container.type == u"TTabPagePanel")
            contentHeight += 25;
        if (makes)
            run.append(target,
                       factory.gradientPanel(ctx, e, formWidth, contentHeight, inner->right, content,
                                             resolveMenu(popupMenus, e.namePopupMenu)),
                       "TGradientPanel");
    }
    // A memo's text is not handed to the field values here, in contrast to the editors and section
    // panels.
    for (const FMemo &e : container.memo) {
        ++run.started;
        if (!run.measure(e))
            return done();
        if (makes)
            run.append(target, factory.memo(ctx, e, formWidth), "TMemo");
    }
    const QString anchors = anchorsOf(container);
    for (const FButton &e : container.button) {
        ++run.started;
        if (!run.measure(e))
            return done();
        if (makes)
            run.append(target, factory.button(ctx, anchors, e, formWidth, resolveMenu(popupMenus, e.namePopupMenu)),
                       "TButton");
    }
    return done();
}

LayoutResult FormLayout::loadOutPutList(PAForm &container, const WidgetListPtr &target,
                                        const QList<PopupMenu> &popupMenus, double formWidth)
{
    // A form past the bound is refused before anything of it is laid out:
    // its widgets would hold the window for many seconds and a gigabyte.
    if (const QString refused = refusalOf(container); !refused.isEmpty())
        return Failure{refused};
    // Opened after the refusal check, so a refused form touches no values, and held over the
    // nested runs, so their values belong to the same update.
    const FormFields::Update update(m_fields);
    return layOut(container, target, popupMenus, formWidth);
}

// The overloads for a single page or panel do not check the element bound; it applies to whole
// forms.
LayoutResult FormLayout::loadOutPutList(FTabPagePanel &container, const WidgetListPtr &target,
                                        const QList<PopupMenu> &popupMenus, double formWidth)
{
    const FormFields::Update update(m_fields);
    return layOut(container, target, popupMenus, formWidth);
}

LayoutResult FormLayout::loadOutPutList(FCategoryPanel &container, const WidgetListPtr &target,
                                        const QList<PopupMenu> &popupMenus, double formWidth)
{
    const FormFields::Update update(m_fields);
    return layOut(container, target, popupMenus, formWidth);
}

LayoutResult FormLayout::loadOutPutList(FGradientPanel &container, const WidgetListPtr &target,
                                        const QList<PopupMenu> &popupMenus, double formWidth)
{
    const FormFields::Update update(m_fields);
    return layOut(container, target, popupMenus, formWidth);
}

LayoutResult FormLayout::recordForm(PAForm &form, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus,
                                    double formWidth, qsizetype &toMake)
{
    // Zero until the form is accepted, so after a refusal the caller can still call makeWidgets,
    // which then does nothing.
    toMake = 0;
    if (const QString refused = refusalOf(form); !refused.isEmpty())
        return Failure{refused};
    const FormFields::Update update(m_fields);
    // Sorts the pages inside form, so the same object should be handed to makeWidgets afterwards.
    // After a failure toMake stops short of the bad element, and the widgets before it can still
    // be made.
    return layOut(form, target, popupMenus, formWidth, LayoutPass::Record, &toMake);
}

// The arguments are taken by value because they must live through the suspensions. No field update
// is opened, since a Make pass writes no values.
QCoro::Task<> FormLayout::makeWidgets(PAForm form, WidgetListPtr target, QList<PopupMenu> popupMenus, double formWidth,
                                      qsizetype count)
{
    QPointer<FormLayout> self(this);
    QElapsedTimer step;
    step.start();
    const std::chrono::milliseconds nextTurn(0);
    qsizetype inStep = 0;
    for (qsizetype from = 0; from < count; from += kSliceElements, inStep += kSliceElements) {
        // Looked at between slices, so a slow slice can exceed the 15 ms. The second bound ends a
        // step after 32 slices of 32 elements. Just the form's own elements are counted: a
        // gradient panel is one, however much it contains.
        if (step.elapsed() >= kStepMs || inStep >= kStepElements) {
            co_await QCoro::sleepFor(nextTurn);
            // Gone, or laid out for nobody (a newer form replaced it).
            if (!self || target.use_count() == 1)
                co_return;
            // Both measures restart together, so the new step gets its full time and its full
            // number of elements.
            step.restart();
            inStep = 0;
        }
        // The last slice is cut at count: 100 elements give 0..32, 32..64, 64..96 and 96..100.
        PAForm part = partOf(form, from, std::min(from + kSliceElements, count));
        // The result is dropped because the elements below count have already passed the
        // recording.
        layOut(part, target, popupMenus, formWidth, LayoutPass::Make);
    }
}
