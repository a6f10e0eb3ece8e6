#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class AppContext;
class AppBarButton;
class FormDrawer;
class ProgressCircle;
class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The page of a server's parameter dialog: it has the parameter model load
// the description, shows one editor row per parameter and the buttons
// "Выбрать" and "Отмена", which answer the server's waiting request. Closing
// the page any other way answers "Отмена" (the parameter model sees to it).
class ParamDialog final : public QWidget {
    Q_OBJECT
public:
    ParamDialog(AppContext *context, QString sectionID, QString path, QString requestID, QWidget *parent = nullptr);

    QString sectionID() const { return m_sectionID; }
    QString path() const { return m_path; }
    QString requestID() const { return m_requestID; }

    QLabel *titleLabel() const { return m_title; }
    AppBarButton *backButton() const { return m_back; }
    QAbstractButton *drawerButton() const { return m_menu; }
    QLabel *emptyLabel() const { return m_empty; }
    ProgressCircle *loadingIndicator() const { return m_loading; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The editor rows, in display order.
    QList<QWidget *> editorRows() const { return m_editors; }
    FormDrawer *drawer() const { return m_drawer; }

    void rebuild();

protected:
    void keyPressEvent(QKeyEvent *) override;

private:
    // Which control of the rows had the keys before they were built anew.
    struct FocusKey {
        QByteArray className;
        QString id;
        QString name;
        int index = -1; // among the rows' focusable controls
    };
    static QList<QWidget *> focusables(QWidget *rows);
    void refocus(const FocusKey &key);
    void buildRows();
    void close();

    AppContext *m_context;
    QString m_sectionID;
    QString m_path;
    QString m_requestID;
    int m_builtVersion = -1;
    QFrame *m_appBar;
    AppBarButton *m_back;
    QLabel *m_title;
    QAbstractButton *m_menu = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_rows;
    QLabel *m_empty;
    ProgressCircle *m_loading;
    QWidget *m_loadingBox = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_cancel = nullptr;
    QList<QWidget *> m_editors;
    FormDrawer *m_drawer;
};
