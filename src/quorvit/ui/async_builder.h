#pragma once

#include <QCoroTask>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

#include "data_parsers/result.h"

// Holds the one view of an asynchronous step: loading, the error panel or the
// content. A step says in its result how it failed.
class AsyncViewFrame : public QWidget {
    Q_OBJECT
public:
    explicit AsyncViewFrame(QWidget *parent = nullptr);
    QWidget *view() const { return m_view; }
    bool isLoading() const;
    // Runs the step again: the loading view until it ends.
    virtual void repeat() = 0;

protected:
    void setView(QWidget *view);
    void showLoading();
    void showFailure(Failure error);
    // Runs a step and shows its outcome, unless another step was made current meanwhile.
    template <typename V>
    QCoro::Task<> runStep(quint64 generation, std::function<QCoro::Task<Result<V>>()> factory,
                          std::function<void(V)> show)
    {
        QPointer<AsyncViewFrame> self(this);
        Result<V> outcome = co_await factory();
        if (!self || generation != self->m_generation)
            co_return;
        if (outcome)
            show(std::move(outcome).value());
        else
            self->showFailure(outcome.failureOf());
    }
    quint64 m_generation = 0;

private:
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_view;
};

// Shows one value through a builder; the first step starts at once.
template <typename T>
class AsyncFutureBuilder final : public AsyncViewFrame {
public:
    using Factory = std::function<QCoro::Task<Result<T>>()>;
    using Builder = std::function<QWidget *(T)>;

    AsyncFutureBuilder(Factory futureFactory, Builder builder, QWidget *parent = nullptr)
        : AsyncViewFrame(parent), m_factory(std::move(futureFactory)), m_builder(std::move(builder))
    {
        repeat();
    }

    void repeat() override
    {
        const quint64 generation = ++m_generation;
        showLoading();
        runStep<T>(generation, m_factory, [this](T value) { setView(m_builder(std::move(value))); });
    }

private:
    Factory m_factory;
    Builder m_builder;
};

// The header shown while a list is pulled down.
class RefresherHeader final : public QWidget {
    Q_OBJECT
public:
    enum class Status { Idle, CanRefresh, Other };
    explicit RefresherHeader(QWidget *parent = nullptr);
    void setStatus(Status status);
    Status status() const { return m_status; }
    QString text() const;

private:
    QLabel *m_icon;
    QLabel *m_text;
    Status m_status = Status::Other;
};

// A scroll area that refreshes when pulled down past 60 pixels from its top
// and released there; thin always-shown scrollbar.
class RefreshScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kThreshold = 60;
    explicit RefreshScrollArea(QWidget *content, QWidget *parent = nullptr);
    ~RefreshScrollArea() override;
    RefresherHeader *header() const { return m_header; }
    // The pull as a finger would do it (tests, automation): pulled by dy, then released.
    void pull(int dy);
    void release();

signals:
    void refreshRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RefresherHeader *m_header;
    int m_pressY = -1;
    int m_pulled = 0;
};

// Shows a list as item views with pull-to-refresh; reads again when the
// owner's entities go from a list to none.
template <typename T>
class AsyncFutureBuilderList final : public AsyncViewFrame {
public:
    using Factory = std::function<QCoro::Task<Result<QList<T>>>()>;
    using ItemBuilder = std::function<QWidget *(T)>;

    AsyncFutureBuilderList(Factory futureFactory, ItemBuilder itemBuilder, QString emptyText,
                           std::optional<QList<T>> entities, QWidget *parent = nullptr)
        : AsyncViewFrame(parent), m_factory(std::move(futureFactory)), m_itemBuilder(std::move(itemBuilder)),
          m_emptyText(std::move(emptyText)), m_entities(std::move(entities))
    {
        repeat();
    }

    // A new configuration from the owner.
    void setEntities(std::optional<QList<T>> entities)
    {
        const bool hadList = m_entities.has_value();
        m_entities = std::move(entities);
        if (!m_entities && hadList)
            repeat();
    }

    void repeat() override
    {
        if (auto *area = qobject_cast<QScrollArea *>(view()))
            m_offset = area->verticalScrollBar()->value();
        const quint64 generation = ++m_generation;
        showLoading();
        runStep<QList<T>>(generation, m_factory, [this](QList<T> list) { buildList(list); });
    }

    RefreshScrollArea *scrollArea() const { return qobject_cast<RefreshScrollArea *>(view()); }

private:
    void buildList(const QList<T> &list)
    {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("listContent"));
        if (list.isEmpty()) {
            content->setLayout(emptyListLayout(m_emptyText));
        } else {
            QVBoxLayout *column = itemColumn();
            for (const T &item : list)
                column->addWidget(m_itemBuilder(item));
            column->addStretch(1);
            content->setLayout(column);
        }
        auto *area = new RefreshScrollArea(content);
        QPointer<AsyncFutureBuilderList> self(this);
        QObject::connect(area, &RefreshScrollArea::refreshRequested, this, [self] {
            if (self)
                self->repeat();
        });
        setView(area);
        area->verticalScrollBar()->setValue(m_offset);
    }

    static QVBoxLayout *emptyListLayout(const QString &text);
    static QVBoxLayout *itemColumn();

    Factory m_factory;
    ItemBuilder m_itemBuilder;
    QString m_emptyText;
    std::optional<QList<T>> m_entities;
    int m_offset = 0; // kept across reads, as the list's stored scroll position
};

namespace async_builder_detail {
QVBoxLayout *emptyListLayout(const QString &text);
QVBoxLayout *itemColumn();
} // namespace async_builder_detail

template <typename T>
QVBoxLayout *AsyncFutureBuilderList<T>::emptyListLayout(const QString &text)
{
    return async_builder_detail::emptyListLayout(text);
}

template <typename T>
QVBoxLayout *AsyncFutureBuilderList<T>::itemColumn()
{
    return async_builder_detail::itemColumn();
}
