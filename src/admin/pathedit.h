#pragma once
// The read-only path box of the backup and restore windows. A path longer than the
// box shows its beginning and its end with "…" between them (the folder's drive or
// root and the file's name both stay readable); the tooltip and the text the box
// holds (what screen readers and the window read) are the whole path. With the
// focus the box shows the whole path, to be scrolled and copied.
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

private:
    QRect textRect() const;
};

} // namespace admin
