// The layout builder: kind order, extent, popup menus, nested containers,
// value maps and failures, with a factory of plain named widgets.

#include "engine_fixture.h"
#include "form_widgets/element_style.h"
#include "models/numbers.h"

namespace {

// Left, Top, Width and Height of an element.
QByteArray box(const QByteArray &top, const QByteArray &height, const QByteArray &left = "0",
               const QByteArray &width = "10")
{
    // Every value is written as a JSON string, not a JSON number, so a row can pass text such as
    // "", " 1e1 " or "wide" and test how the layout reads it. The fragment has no comma at either
    // end; the caller joins it.
    return R"("Left":")" + left + R"(","Top":")" + top + R"(","Width":")" + width + R"(","Height":")" + height + '"';
}

// The text in `more` goes in raw after the box, so it can hold extra fields or whole child
// entries, which is how the nested containers are built. With the default box an element has both
// its bottom and its right at 0 + 10 = 10.
QByteArray entry(const QByteArray &key, const QByteArray &type, const QByteArray &more = {},
                 const QByteArray &boxText = box("0", "10"))
{
    QByteArray e = '"' + key + R"(":{"Type":")" + type + R"(",)" + boxText;
    // The comma is added only when something follows; a trailing one would make the JSON invalid.
    if (!more.isEmpty())
        e += ',' + more;
    return e + '}';
}

// A decode error is printed and gives a default form instead of stopping the test, so a typo in
// the entries shows up as a failed comparison with a warning above it.
PAForm decoded(const QByteArray &entries)
{
    const auto r = decodeForm(sectionReply("N", entries));
    if (!r.ok()) {
        qWarning() << r.error();
        return PAForm();
    }
    return r.value().form;
}

// The list is kept beside the result because a failed run still leaves its earlier widgets there,
// while the result then holds only the error.
struct Laid {
    WidgetListPtr list;
    LayoutResult result;
};

// The form is not const because the run sorts its tab pages in place; a caller that wants to look
// at the form afterwards uses this overload.
Laid layOut(EngineFixture &f, PAForm &form)
{
    WidgetListPtr list = newWidgetList();
    LayoutResult result = f.model().layout().loadOutPutList(form, list, form.popupMenu, 400);
    return Laid{list, std::move(result)};
}

// The decoded form lives only for this call. Use the other overload when the test reads the form
// after the run.
Laid layOut(EngineFixture &f, const QByteArray &entries)
{
    PAForm form = decoded(entries);
    return layOut(f, form);
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in `_data` first to fill the
// table for the slot of the same name, which then runs once per row. The two names must stay in
// step.
class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void kindsInFixedOrder();
    void extentAndFailures_data();
    void extentAndFailures();
    void popupMenus();
    void tabPagesSortedByIndex();
    void gradientContentHeight_data();
    void gradientContentHeight();
    void valueMaps();
    void badCategoryPanelKeepsTheForm();
    void kindWithoutWidgetIsSkipped();
    void wholeNumbersReadAsToDouble_data();
    void wholeNumbersReadAsToDouble();
};

void TestLayout::kindsInFixedOrder()
{
    EngineFixture f;
    // Document order is the reverse of the layout order.
    const Laid laid =
        layOut(f, entry("B1", "TButton") + ',' + entry("M1", "TMemo", R"("Name":"M1")") + ',' +
                      entry("G1", "TGradientPanel", R"("BorderWidth":"0")") + ',' + entry("C1", "TCategoryPanelGroup") +
                      ',' + entry("T1", "TTabbedPages") + ',' + entry("P1", "TSectionPanel", R"("Name":"P1")") + ',' +
                      entry("E1", "TSectionEditor", R"("Name":"E1")") + ',' +
                      entry("R1", "TRadioButton", R"("Name":"R1")") + ',' + entry("K1", "TSectionCheckBox") + ',' +
                      entry("I1", "TImage") + ',' + entry("L1", "TLabel") + ',' + entry("L2", "TLabel") + ',' +
                      entry("S1", "TShape", {}, box("0", "10", "7")));
    QVERIFY(laid.result.ok());
    // The factory names a shape by its Left, hence "shape:7", and the tabs by their page indexes,
    // empty here. L1 stands before L2 in the document too: within a kind, document order is kept.
    QCOMPARE(namesOf(laid.list),
             names({"shape:7", "label:L1", "label:L2", "image:I1", "check:K1", "radio:R1", "editor:E1", "panel:P1",
                    "tabs:", "category:C1", "gradient:G1", "memo:M1", "button:B1"}));
    QCOMPARE(f.model().layout().layoutCount, 2); // the form and the gradient panel's content
}

// For rows with `ok` false, `bottom` and `right` are not compared; only `made` and the presence of
// an error are.
void TestLayout::extentAndFailures_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("right");
    QTest::addColumn<QStringList>("made");

    QTest::newRow("no elements") << QByteArray() << true << 0.0 << 0.0 << QStringList{};
    // The two maxima come from different elements: the bottoms are 10 + 20 = 30 and 100 + 5 = 105,
    // the rights 5 + 100 = 105 and 0 + 50 = 50.
    QTest::newRow("largest bottom and right") << entry("L1", "TLabel", {}, box("10", "20", "5", "100")) + ',' +
                                                     entry("L2", "TLabel", {}, box("100", "5", "0", "50"))
                                              << true << 105.0 << 105.0 << names({"label:L1", "label:L2"});
    // 10 + NaN is NaN and must not count, so the bottom is L2's 0 + 4. The right of L1, 0 + 30,
    // still counts.
    QTest::newRow("NaN height leaves the bottom")
        << entry("L1", "TLabel", {}, box("10", "NaN", "0", "30")) + ',' + entry("L2", "TLabel", {}, box("0", "4"))
        << true << 4.0 << 30.0 << names({"label:L1", "label:L2"});
    QTest::newRow("spaced and exponent numbers")
        << entry("L1", "TLabel", {}, box(" 1e1 ", "+5", "0", "2.5")) << true << 15.0 << 2.5 << names({"label:L1"});
    // These values lie below the smallest double, so each reads as zero: the bottom is 0 + 10 and
    // the right 0 + 0. They must not be refused as bad numbers.
    QTest::newRow("too small to tell from zero is zero")
        << entry("L1", "TLabel", {}, box("1e-400", "10", "-0.0001e-320", "12000e-999")) << true << 10.0 << 0.0
        << names({"label:L1"});
    // Labels are laid out before buttons, so L1 is already in the list when the empty Top of B1
    // ends the run.
    QTest::newRow("empty top fails, earlier widgets stay")
        << entry("L1", "TLabel") + ',' + entry("B1", "TButton", {}, box("", "10")) << false << 10.0 << 10.0
        << names({"label:L1"});
    // The shape comes first and stays. The label's Top and Height are readable, but its Width is
    // not, and no label may reach the list.
    QTest::newRow("word width fails before the widget")
        << entry("S1", "TShape", {}, box("0", "10", "3")) + ',' + entry("L1", "TLabel", {}, box("0", "1", "0", "wide"))
        << false << 10.0 << 13.0 << names({"shape:3"});
}

void TestLayout::extentAndFailures()
{
    QFETCH(QByteArray, entries);
    QFETCH(bool, ok);
    QFETCH(double, bottom);
    QFETCH(double, right);
    QFETCH(QStringList, made);
    EngineFixture f;
    const Laid laid = layOut(f, entries);
    QCOMPARE(laid.result.ok(), ok);
    // The error text is empty exactly when the run succeeded.
    QCOMPARE(laid.result.error().isEmpty(), ok);
    // A failed run reports why, not how far it reached; what it placed stays in the list.
    if (ok) {
        QCOMPARE(laid.result->bottom, bottom);
        QCOMPARE(laid.result->right, right);
    }
    QCOMPARE(namesOf(laid.list), made);
}

void TestLayout::popupMenus()
{
    EngineFixture f;
    const QByteArray menus = R"("M1":{"Type":"TPopupMenu","Name":"pm","Left":"1"},)"
                             R"("M2":{"Type":"TPopupMenu","Name":"pm","Left":"2"},)"
                             R"("M3":{"Type":"TPopupMenu","Left":"3"})";
    // The menus are recorded in layout order, not document order: L1, L2, then G1, and B1 last. So
    // the "popNull:" of B1 closes the list although B1 is written before G1.
    const Laid laid = layOut(f, menus + ',' + entry("L1", "TLabel", R"("NamePopupMenu":"pm")") + ',' +
                                    entry("L2", "TLabel") + ',' + entry("B1", "TButton", R"("NamePopupMenu":"other")") +
                                    ',' + entry("G1", "TGradientPanel", R"("BorderWidth":"0","NamePopupMenu":"pm")"));
    QVERIFY(laid.result.ok());
    // Same name twice: the later menu; no name: the menu without a name; unknown: popNull.
    QCOMPARE(f.factory->menus,
             (QStringList{u"TPopupMenu:pm"_qs, u"TPopupMenu:"_qs, u"TPopupMenu:pm"_qs, u"popNull:"_qs}));
}

void TestLayout::tabPagesSortedByIndex()
{
    EngineFixture f;
    // Each page holds one label with its own name, so the label shows which page a content list
    // belongs to.
    auto page = [](const QByteArray &key, const QByteArray &index, const QByteArray &label) {
        return '"' + key + R"(":{"Type":"TTabPagePanel","Index":")" + index + R"(",)" + entry(label, "TLabel") + '}';
    };
    // Sorted as numbers, the pages 2, 10, 1, 1 become C, D, A, B. Sorted as text, "10" would come
    // before "2".
    PAForm form = decoded(entry("T1", "TTabbedPages",
                                page("A", "2", "La") + ',' + page("B", "10", "Lb") + ',' + page("C", "1", "Lc") + ',' +
                                    page("D", "1", "Ld")));
    const Laid laid = layOut(f, form);
    QVERIFY(laid.result.ok());
    // Equal numbers keep their order; the record's list is sorted in place.
    QCOMPARE(namesOf(laid.list), names({"tabs:1,1,2,10"}));
    // Position 1 held page B with "10" before the run; "1" there shows that the form itself was
    // reordered.
    QCOMPARE(form.tabbedPages.at(0).tabPagePanel.at(1).index, u"1"_qs);
    QCOMPARE(f.factory->pageLists.size(), 1);
    QStringList pageContent;
    for (const WidgetListPtr &p : f.factory->pageLists.at(0))
        pageContent << namesOf(p);
    // The content lists must follow the sorted pages, with Lc before Ld since C and D share index
    // 1 and C was written first.
    QCOMPARE(pageContent, names({"label:Lc", "label:Ld", "label:La", "label:Lb"}));

    // A second fixture keeps this run's records apart from those of the first.
    EngineFixture g;
    // An index that is no number fails the whole form, unlike a bad element inside a category
    // panel. L0 stays because labels come before tabs.
    const Laid bad = layOut(g, entry("L0", "TLabel") + ',' + entry("T1", "TTabbedPages", page("A", "x", "La")));
    QVERIFY(!bad.result.ok());
    QVERIFY(bad.result.error().contains(u"x"));
    QCOMPARE(namesOf(bad.list), names({"label:L0"}));
}

void TestLayout::gradientContentHeight_data()
{
    QTest::addColumn<QByteArray>("contentTop");
    QTest::addColumn<bool>("onTabPage");
    QTest::addColumn<double>("height");
    // The panel is 300 high with a border of 5, and 300 - 2 * 5 = 290 is more than the content's
    // 100, so 290 is expected.
    QTest::newRow("content to 100") << QByteArray("90") << false << 290.0;
    // On a tab page the expected height is 25 more, here 290 + 25.
    QTest::newRow("content to 100 on a tab page") << QByteArray("90") << true << 315.0;
    // Content that ends at 490 + 10 = 500 goes past the 290 inside the borders, so the content
    // sets the height.
    QTest::newRow("content to 500") << QByteArray("490") << false << 500.0;
    QTest::newRow("content to 500 on a tab page") << QByteArray("490") << true << 525.0;
}

void TestLayout::gradientContentHeight()
{
    QFETCH(QByteArray, contentTop);
    QFETCH(bool, onTabPage);
    QFETCH(double, height);
    EngineFixture f;
    // The inner label is 10 high, so its bottom is `contentTop` + 10. It is passed as part of
    // `more`, which makes it a child of the panel.
    const QByteArray panel =
        entry("G1", "TGradientPanel",
              R"("BorderWidth":"5",)" + entry("Li", "TLabel", {}, box(contentTop, "10", "0", "70")), box("0", "300"));
    const QByteArray entries =
        onTabPage ? entry("T1", "TTabbedPages", R"("P":{"Type":"TTabPagePanel","Index":"0",)" + panel + '}') : panel;
    const Laid laid = layOut(f, entries);
    QVERIFY(laid.result.ok());
    // The whole list is compared, so a second recorded height would fail the test too.
    QCOMPARE(f.factory->contentHeights, QList<double>{height});
}

void TestLayout::valueMaps()
{
    EngineFixture f;
    FormModel &m = f.model();
    // These values are set before the run to show two rules: a panel's text does not replace a
    // value already held, so "Kept" stays "old", while a check box does take the form's state, so
    // "C" goes from "0" to "1".
    m.fields().editorValues.insert(u"Kept"_qs, u"old"_qs);
    m.fields().checkBoxValues.insert(u"C"_qs, u"0"_qs);
    // The run hands its values to the fields, which notify once for all of them.
    QSignalSpy fieldsChanged(&m.fields(), &FormFields::changed);
    // With the edit style "чек" the editor's value comes from Checked and its Tag is not stored;
    // the plain editor stores both Text and Tag. The check box is found under its entry key, "C",
    // the radio button under its Name.
    const Laid laid =
        layOut(f, entry("E1", "TSectionEditor", R"("Name":"Chk","EditStyle":"чек","Checked":"1","Tag":"7")") + ',' +
                      entry("E2", "TSectionEditor", R"("Name":"Txt","Text":"abc","Tag":"8")") + ',' +
                      entry("P1", "TSectionPanel", R"("Name":"Kept","Text":"new","Tag":"9")") + ',' +
                      entry("P2", "TSectionPanel", R"("Name":"Fresh","Text":"f","Tag":"10")") + ',' +
                      entry("C", "TSectionCheckBox", R"("Checked":"1")") + ',' +
                      entry("R1", "TRadioButton", R"("Name":"Rad","Checked":"1")"));
    QVERIFY(laid.result.ok());
    QCOMPARE(m.fields().editorValues.value(u"Chk"_qs), u"1"_qs);
    QVERIFY(!m.fields().editorTags.contains(u"Chk"_qs));
    QCOMPARE(m.fields().editorValues.value(u"Txt"_qs), u"abc"_qs);
    QCOMPARE(m.fields().editorTags.value(u"Txt"_qs), u"8"_qs);
    QCOMPARE(m.fields().editorValues.value(u"Kept"_qs), u"old"_qs);
    // The tag is stored even though the old value was kept.
    QCOMPARE(m.fields().editorTags.value(u"Kept"_qs), u"9"_qs);
    QCOMPARE(m.fields().editorValues.value(u"Fresh"_qs), u"f"_qs);
    QCOMPARE(m.fields().checkBoxValues.value(u"C"_qs), u"1"_qs);
    QCOMPARE(m.fields().radioValues.value(u"Rad"_qs), u"1"_qs);
    // Six elements fill several maps, yet one signal is expected.
    QCOMPARE(fieldsChanged.size(), 1);
}

void TestLayout::badCategoryPanelKeepsTheForm()
{
    EngineFixture f;
    // In K1 the label La is placed, Lb fails on its Top, and the button Ba, which would come after
    // the labels, is not reached. K2 is sound.
    const QByteArray panels = R"("K1":{"Type":"TCategoryPanel",)" + entry("La", "TLabel") + ',' +
                              entry("Lb", "TLabel", {}, box("bad", "1")) + ',' + entry("Ba", "TButton") + R"(},)" +
                              R"("K2":{"Type":"TCategoryPanel",)" + entry("Lc", "TLabel") + '}';
    // B1 comes after the category group in layout order, so finding it in the list proves that the
    // outer run went on.
    const Laid laid = layOut(f, entry("C1", "TCategoryPanelGroup", panels) + ',' + entry("B1", "TButton"));
    QVERIFY(laid.result.ok());
    QCOMPARE(namesOf(laid.list), names({"category:C1", "button:B1"}));
    QCOMPARE(f.factory->pageLists.size(), 1);
    const QList<WidgetListPtr> lists = f.factory->pageLists.at(0);
    // The broken panel keeps its place with what it had placed, so the lists still match the
    // panels by position.
    QCOMPARE(lists.size(), 2);
    QCOMPARE(namesOf(lists.at(0)), names({"label:La"}));
    QCOMPARE(namesOf(lists.at(1)), names({"label:Lc"}));
    QVERIFY(!f.logged.filter(u"category panel"_qs).isEmpty());
}

void TestLayout::kindWithoutWidgetIsSkipped()
{
    EngineFixture f;
    // This must be set before the layout runs, since the factory is asked for widgets during it.
    f.factory->noButtons = true;
    const Laid laid = layOut(f, entry("B1", "TButton") + ',' + entry("B2", "TButton") + ',' + entry("L1", "TLabel"));
    QVERIFY(laid.result.ok());
    QCOMPARE(namesOf(laid.list), names({"label:L1"}));
    QCOMPARE(laid.result->bottom, 10.0);
    // One line per kind and run.
    QCOMPARE(f.logged.filter(u"no widget for TButton"_qs).size(), 1);
}

void TestLayout::wholeNumbersReadAsToDouble_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"0",
                             "-0",
                             "+0",
                             "7",
                             "-7",
                             "+7",
                             "214",
                             "007",
                             "-007",
                             "1000000",
                             "1000001",
                             "-1000001",
                             "999999999",
                             "1234567890",
                             "999999999999999",
                             "9999999999999999",
                             "12345678901234567890",
                             "12.5",
                             "1e3",
                             " 12",
                             "12 ",
                             "-",
                             "+",
                             "",
                             "1 2",
                             "١٢"})
        QTest::newRow(text[0] ? text : "empty") << QString::fromUtf8(text);
}

// The coordinates' and the layout's quick reading of whole numbers gives
// what toDouble() gives, to the sign of zero, and refuses what it refuses.
void TestLayout::wholeNumbersReadAsToDouble()
{
    QFETCH(QString, text);
    bool ok = false;
    const double expected = text.toDouble(&ok);
    const auto coordinate = element_style::number(text);
    QCOMPARE(coordinate.has_value(), ok && std::isfinite(expected));
    if (coordinate) {
        // Coordinates are held within the limits, so a longer number is compared with the limit
        // and not with its own value.
        const double held = std::clamp(expected, -element_style::kMaxCoordinate, element_style::kMaxCoordinate);
        QCOMPARE(*coordinate, held);
        // -0.0 and 0.0 compare equal, so only the sign bit shows whether "-0" kept its sign.
        QCOMPARE(std::signbit(*coordinate), std::signbit(held));
    }
    const auto decimal = parseDecimal(text);
    // Values are compared only where both readers accept the text; which texts parseDecimal()
    // accepts is not checked here.
    if (decimal && ok) {
        QCOMPARE(*decimal, expected);
        QCOMPARE(std::signbit(*decimal), std::signbit(expected));
    }
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
