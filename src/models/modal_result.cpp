/*
 * Looks a button index up in a fixed table: 2 gives "6".
 */
#include "models/modal_result.h"

QString modalResultCode(int index)
{
    static const char *const codes[] = {"1", "2", "6", "7", "3", "4", "5", "12", "13", "14"};
    return index >= 0 && index < 10 ? QString::fromLatin1(codes[index]) : QString();
}
