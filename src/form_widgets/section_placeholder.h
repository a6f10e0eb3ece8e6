#pragma once

class QWidget;

// "Секция отсутствует": what a section with an empty form shows (no parent).
QWidget *newSectionPlaceholder();
