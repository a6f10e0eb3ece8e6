#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "data_parsers/result.h"

class QVBoxLayout;

// The trace of a failure: collapsed to "Подробнее"; open, "Скрыть",
// "Скопировать" and the trace in a scrolling box of at most a quarter of the window.
class ErrorDetailsView final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorDetailsView(QString stackTrace, QWidget *parent = nullptr);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool on);
    QString stackTrace() const { return m_stackTrace; }

private:
    void rebuild();

    QString m_stackTrace;
    bool m_expanded = false;
    QVBoxLayout *m_column;
};

// The error panel: picture, the failure's text, its trace and the repeat button.
class ErrorViewWidget final : public QWidget {
    Q_OBJECT
public:
    // stackTrace: the trace that came with the failure (C++ keeps none: the
    // failure's technical text stands for it).
    ErrorViewWidget(Failure error, QString stackTrace, std::function<void()> onRepeat,
                    QString repeatText = QStringLiteral("Повторить попытку"), QWidget *parent = nullptr);

    // What the panel shows of a failure.
    static QString _resolveError(const Failure &error);
    // The technical text of a failure (its trace here).
    static QString traceOf(const Failure &error);
    void onRepeatButtonTap();

private:
    std::function<void()> m_onRepeat;
};
