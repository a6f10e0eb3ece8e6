#pragma once

#include <QString>

// Result codes of the ten modal result buttons (index 0 to 9); "" for any other index.
QString modalResultCode(int index);
