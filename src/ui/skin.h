#pragma once
class QApplication;
namespace ui {
// One look over every window: the program's style sheet and a CJK font.
void applySkin(QApplication& app);
} // namespace ui
