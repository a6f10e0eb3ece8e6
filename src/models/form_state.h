#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include "models/element_widget_factory.h"

struct Item;
struct TreeItems;
class Certificate;
class Quorvit;

// The state of the form session, in small values. FormModel is made of them,
// so each field reads as a field of the model (form.progressLabel).

// The local certificates, the server's certificate table and the signing package.
struct FormCertificates {
    bool certificateMode = false; // the next data set is the certificate table
    bool certificatesLoaded = false;
    QList<Certificate> certificates; // local certificates matched to the server's table
    // The server's record index of each entry of certificates, in step with it.
    QList<int> certificateRecords;
    std::shared_ptr<Quorvit> crypt; // the signing package, once made
};

// The progress dialog.
struct FormProgress {
    double progressValue = 0; // fill of the progress bar
    QStringList progressSections;
    int progressSectionIndex = 0;
    QString progressLabel;
    QString lastProgressToken;
    bool showProgressBar = true;
};
