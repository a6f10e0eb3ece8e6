#pragma once

#include <QPointer>
#include <QWidget>

#include "app/form_data.h"

class AppContext;
class QLabel;

// The start screen: the first page and the one signing out returns to. It
// carries the deep-link request of its route. This first version shows the
// title bar; it tells the application when it has read the device
// information, so the splash can go.
class MyHomePage final : public QWidget {
    Q_OBJECT
public:
    explicit MyHomePage(AppContext *context, FormData formData = FormData::empty(), QWidget *parent = nullptr);

    FormData formData() const { return m_formData; }
    // A later deep link's request shown on this same start screen.
    void setFormData(const FormData &formData);

signals:
    void formDataChanged();
    // The device information has been read; the splash may go.
    void deviceInfoRead();

private:
    void rebuild();

    AppContext *m_context;
    FormData m_formData;
    QWidget *m_appBar;
    QLabel *m_title;
};
