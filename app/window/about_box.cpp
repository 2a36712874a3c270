/*
 * Turns the text of a meminfo file into two percentages and a megabyte count, and shows them with
 * the title and version in a modal dialog. readMemoryFigures loads the file and hands its text to
 * memoryFiguresFromMeminfo, which does the parsing and arithmetic and so works on text from
 * elsewhere too. The dialog reads no file itself: its caller passes in the figures, or an empty
 * optional, which leaves both gauges unset and puts a message in the free memory label. The
 * accessors read back from the widgets, so they return what is displayed.
 */
#include "app/window/about_box.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace vl::window {

std::optional<MemoryFigures> memoryFiguresFromMeminfo(const QString& text) {
    // -1 marks a physical memory line that was not seen. The swap values start at 0, so a text
    // without swap lines counts as a machine without swap.
    qint64 memTotal = -1, memAvailable = -1, memFree = -1, swapTotal = 0, swapFree = 0;
    for (const QString& line : text.split('\n')) {
        const int colon = line.indexOf(':');
        // Lines without a colon, such as the empty piece after the last line break, carry no
        // figure.
        if (colon < 0) continue;
        const QString key = line.left(colon).trimmed();
        // The value is the first word after the colon: "MemTotal:   16000000 kB" gives 16000000.
        // toLongLong yields 0 for a word that is not a number.
        const qint64 kb = line.mid(colon + 1).trimmed().section(' ', 0, 0).toLongLong();
        if (key == "MemTotal")
            memTotal = kb;
        else if (key == "MemAvailable")
            memAvailable = kb;
        else if (key == "MemFree")
            memFree = kb;
        else if (key == "SwapTotal")
            swapTotal = kb;
        else if (key == "SwapFree")
            swapFree = kb;
    }
    // memTotal divides below, so the missing (-1) and zero cases must leave here.
    if (memTotal <= 0) return std::nullopt;
    // Without a MemAvailable line the free memory stands in for it; if that is missing too, 0 is
    // used and the load becomes 100 percent.
    if (memAvailable < 0) memAvailable = std::max<qint64>(memFree, 0);
    // With 16000000 kB in total and 4000000 kB available the load is 1 - 0.25, shown as 75, and
    // mbFree is 4000000 * 1024 / 1000000 = 4096.
    MemoryFigures f;
    f.memoryLoadPercent =
        static_cast<int>(std::lround((1.0 - double(memAvailable) / double(memTotal)) * 100.0));
    if (swapTotal > 0)
        f.pageFileUsePercent =
            static_cast<int>(std::lround((1.0 - double(swapFree) / double(swapTotal)) * 100.0));
    // What a program can still get: available memory (a machine without swap has plenty).
    f.mbFree = (memAvailable * 1024) / 1000000;
    return f;
}

std::optional<MemoryFigures> readMemoryFigures(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    // /proc files report size 0: read to the end.
    return memoryFiguresFromMeminfo(QString::fromLatin1(file.readAll()));
}

QString versionLabelText(const QString& version) { return "Version " + version; }

AboutBox::AboutBox(const QString& applicationTitle, const QString& version,
                   const std::optional<MemoryFigures>& memory, QWidget* parent)
    : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle("About...");
    setModal(true);
    auto* grid = new QGridLayout(this);
    title_ = new QLabel(applicationTitle, this);
    title_->setObjectName("lblTitle");
    QFont big = title_->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title_->setFont(big);
    version_ = new QLabel(versionLabelText(version), this);
    version_->setObjectName("lblVersion");
    pageFile_ = new QProgressBar(this);
    pageFile_->setObjectName("gaugePageFile");
    memoryLoad_ = new QProgressBar(this);
    memoryLoad_->setObjectName("gaugeMemoryLoad");
    for (QProgressBar* g : {pageFile_, memoryLoad_}) g->setRange(0, 100);
    free_ = new QLabel(this);
    free_->setObjectName("lblFree");
    if (memory) {
        pageFile_->setValue(memory->pageFileUsePercent);
        memoryLoad_->setValue(memory->memoryLoadPercent);
        free_->setText(QString::number(memory->mbFree) + " Mb Free");
    } else {
        free_->setText("Memory figures are not available on this system.");
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("cmdOK");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(title_, 0, 0, 1, 2);
    grid->addWidget(version_, 1, 0, 1, 2);
    grid->addWidget(new QLabel("Page file use:", this), 2, 0);
    grid->addWidget(pageFile_, 2, 1);
    grid->addWidget(new QLabel("Memory load:", this), 3, 0);
    grid->addWidget(memoryLoad_, 3, 1);
    grid->addWidget(free_, 4, 0, 1, 2);
    grid->addWidget(buttons, 5, 0, 1, 2);
    // The size has to be settled before the centring below, which uses width() and height().
    adjustSize();
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        // The area's own origin is added because it need not be 0,0. A 400 x 240 box in a 1920 x
        // 1040 area at 0,0 goes to 760,400.
        const QRect r = s->availableGeometry();
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }
}

QString AboutBox::titleText() const { return title_->text(); }
QString AboutBox::versionText() const { return version_->text(); }
int AboutBox::pageFileGauge() const { return pageFile_->value(); }
int AboutBox::memoryLoadGauge() const { return memoryLoad_->value(); }
QString AboutBox::freeText() const { return free_->text(); }

}  // namespace vl::window
