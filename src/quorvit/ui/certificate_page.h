#pragma once

#include <QCoroTask>

class Navigator;

// "Мои сертификаты" of the drawers: the certificate page over a sign request
// of a fixed test message; the signature made there goes to the debug output.
QCoro::Task<> openCertificatePage(Navigator *navigator);
