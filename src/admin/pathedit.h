#pragma once
// The read-only path box of the backup and restore windows. A path longer than the
// box shows its beginning and its end with "…" between them (the folder's drive or
// root and the file's name both stay readable); the tooltip and the text the box
// holds (what screen readers and the window read) are the whole path. Given the
// focus by the user (a click, Tab, its label's key), the box shows the whole path,
// to be scrolled and copied; the focus a window gives its first box on opening
// leaves it elided.
#include <QLineEdit>

namespace admin {

class PathEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PathEdit(QWidget* parent = nullptr);

    // What the box paints when it has no focus.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QRect textRect() const;

    bool m_whole = false; // the user is in the box
};

} // namespace admin
