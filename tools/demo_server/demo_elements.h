#pragma once

#include <QByteArray>

// The section form that shows every kind of form element (section "301").
QByteArray demoElementsSection();
