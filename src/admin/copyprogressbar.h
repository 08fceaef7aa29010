#pragma once
// A progress bar driven by a copy: one step per block, and the window keeps
// painting while the copy runs on the window's own thread.
#include "backup.h"

#include <QElapsedTimer>
#include <QStyle>

class QFrame;
class QHBoxLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace admin {

class CopyProgressBar : public CopyProgress {
public:
    CopyProgressBar(QProgressBar* bar, QStatusBar* status);
    void begin(const QString& what, qint64 bytes) override;
    void step() override;
    // The copy is over: the bar full, the status line empty.
    void finish();
    // The copy failed: the bar empty again, the status line empty.
    void clear();

private:
    void paint();

    QProgressBar* m_bar;
    QStatusBar* m_status;
    QElapsedTimer m_sincePaint;
};

// What the backup and the restore window share: a sunken panel filling the window
// over an empty status bar, the read-only path box (a PathEdit) with its chooser button, the
// action button and "关闭 Esc" in a row, and the progress bar. The window lays out
// the rows in its panel.
struct CopyWindowFrame {
    QFrame* panel = nullptr;
    QLineEdit* pathEdit = nullptr;
    QToolButton* chooseButton = nullptr;
    QPushButton* actionButton = nullptr;
    QPushButton* closeButton = nullptr;
    QProgressBar* progressBar = nullptr;
    QStatusBar* statusBar = nullptr;
    QHBoxLayout* pathRow = nullptr; // the path box and its button
    QHBoxLayout* buttonRow = nullptr; // the two buttons, centred

    struct Names {
        QString path; // object name of the path box
        int pathWidth;
        QStyle::StandardPixmap chooseIcon;
        QString chooseTip;
        QString action; // caption and object name of the action button
        QString actionName;
        int barWidth;
    };
    static CopyWindowFrame make(QWidget* window, const Names& names);
    // The buttons do nothing while a copy runs.
    void setBusy(bool busy) const;
};

} // namespace admin
