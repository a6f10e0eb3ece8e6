#pragma once

class Navigator;

// "Внимание" / "Редактирование в мобильной версии запрещено!" with "ОК"; closes on a tap beside it.
void mobileNotEdit(Navigator *navigator);
