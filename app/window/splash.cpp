/*
 * Paints a picture in memory and shows it in a frameless modal dialog that a timer ends. The
 * constructor takes the window's size from the picture, and showFor uses that size to place the
 * window before it blocks in a nested event loop.
 */
#include "app/window/splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vl::window {

namespace {

// The product picture: the name over a small star of one fact and four dimensions.
QPixmap productPicture() {
    QPixmap pm(420, 240);
    pm.fill(QColor(0, 0, 128));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(224, 194, 163), 3));
    const QPointF centre(210, 150);
    const QPointF corners[] = {{90, 110}, {330, 110}, {90, 200}, {330, 200}};
    for (const QPointF& c : corners) p.drawLine(centre, c);
    // The lines are drawn first, so the filled box and circles painted after them cover their
    // ends.
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(QRectF(centre - QPointF(30, 18), QSizeF(60, 36)));
    for (const QPointF& c : corners) p.drawEllipse(c, 14, 14);
    QFont f = p.font();
    f.setPointSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 16, 420, 60), Qt::AlignCenter, "Velmora");
    return pm;
}

}  // namespace

QPoint centredTopLeft(const QSize& screen, const QSize& window) {
    // Dividing by 2.0 keeps the half pixel, and lround rounds it away from zero: 1025 - 420 = 605
    // gives 303. A window wider than the screen gives a negative offset.
    return QPoint(static_cast<int>(std::lround((screen.width() - window.width()) / 2.0)),
                  static_cast<int>(std::lround((screen.height() - window.height()) / 2.0)));
}

SplashWindow::SplashWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSplash");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new QLabel(this);
    picture->setPixmap(productPicture());
    layout->addWidget(picture);
    adjustSize();
}

void SplashWindow::showFor(int milliseconds) {
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->geometry();
        // The primary screen need not start at (0, 0) of the desktop, so its own corner is added.
        move(r.topLeft() + centredTopLeft(r.size(), size()));
    }
    // Set before exec(), which does not return until the dialog is closed.
    QTimer::singleShot(milliseconds, this, &QDialog::accept);
    exec();
}

}  // namespace vl::window
