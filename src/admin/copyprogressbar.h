#pragma once
// A progress bar driven by a copy: one step per block, and the window keeps
// painting while the copy runs on the window's own thread.
#include "backup.h"

#include <QElapsedTimer>

class QProgressBar;
class QStatusBar;

namespace admin {

class CopyProgressBar : public CopyProgress {
public:
    CopyProgressBar(QProgressBar* bar, QStatusBar* status);
    void begin(const QString& what, qint64 bytes) override;
    void step() override;
    // The copy is over: the bar full, the status line empty.
    void finish();

private:
    void paint();

    QProgressBar* m_bar;
    QStatusBar* m_status;
    QElapsedTimer m_sincePaint;
};

} // namespace admin
