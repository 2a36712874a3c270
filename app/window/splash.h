#pragma once
// The splash window: borderless, centred on the screen, showing the product picture; it
// closes itself after the given time. show() returns once it has closed.
#include <QDialog>
#include <QPoint>
#include <QSize>

namespace vl::window {

// Top-left corner that centres a window on a screen: half the difference, rounded.
QPoint centredTopLeft(const QSize& screen, const QSize& window);

class SplashWindow : public QDialog {
  public:
    explicit SplashWindow(QWidget* parent = nullptr);
    // Shows the window modally for `milliseconds`, then closes it.
    void showFor(int milliseconds);
};

}  // namespace vl::window
