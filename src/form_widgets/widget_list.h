#pragma once

#include <QWidget>

#include "models/element_widget_factory.h"

// A plain area that shows one widget list: it holds the list's sheet while it
// shows it and parks it again when another list is set or the host goes away,
// so the widgets outlive the page.
class WidgetListHost final : public QWidget {
    Q_OBJECT
public:
    explicit WidgetListHost(QWidget *parent = nullptr);
    ~WidgetListHost() override;

    // Shows the list (nothing for null); the previous list's widgets are handed back.
    void setList(WidgetListPtr list);
    WidgetListPtr list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void release();
    WidgetListPtr m_list;
};
